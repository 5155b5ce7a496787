// SPDX-License-Identifier: Apache-2.0
#include "activityconnectstate.h"
#include "wireless/discovery.h"
#include "tools/adboutput.h"
#include "install/apkmanifest.h"
#include "tools/errors.h"
#include "tools/lines.h"
#include "tools/validation.h"
#include "install/versioncode.h"
#include "devices/adbversion.h"
#include "testsupport.h"
#include "tools/consolelog.h"
#include "wireless/pairing.h"
#include "pairqrstate.h"
#include "theme.h"

#include <QClipboard>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QCoroSignal>

using namespace brindle;

// A discovery facility the test drives: it records requests, can hold a
// start until released, and can refuse.
class FakeDiscovery : public Discovery {
    Q_OBJECT
public:
    // Construction installs the fake as the shared Discovery and destruction clears it. Keep one
    // fake at a time: destroying an older one would also unset a newer one.
    FakeDiscovery() { Discovery::setInstance(this); }
    ~FakeDiscovery() override { Discovery::setInstance(nullptr); }
    // Requests in the order they came, with the type spelled as the caller wrote it. The map of
    // running browses holds the canonical form, which is why tests compare
    // "_adb-tls-pairing._tcp." with the final dot here and without it there.
    QStringList calls;
    // Read once per start, before the wait. Clearing it does not free a start that is already
    // held; only released() does that.
    bool holdStart = false;
    // Read after the wait, so a start that is being held can still be made to fail.
    bool refuseStart = false;
    // The browses started and not stopped, by id: their types.
    QMap<BrowseId, QString> running;

    // Records the request first and registers the browse last. A start that is held or refused
    // therefore shows up in the calls but not among the running browses, and a test can tell a
    // start under way from a finished one.
    QCoro::Task<BrowseId> startBrowse(QString type) override
    {
        calls.append("start " + type);
        // The id and the type are taken before the wait. Overlapping starts get different ids, and
        // a service published while a start is held already has the new type.
        const BrowseId id = ++m_lastId;
        m_lastType = canonicalType(type);
        // The fake can be destroyed while the coroutine is suspended, and no member may be touched
        // after that.
        QPointer self(this);
        if (holdStart)
            co_await qCoro(this, &FakeDiscovery::released);
        // Ids begin at 1, so the 0 returned here can't be mistaken for the id of a running browse.
        if (!self)
            co_return BrowseId(0);
        if (refuseStart)
            throw Failure("browse refused");
        running.insert(id, canonicalType(type));
        co_return id;
    }
    // Finishes without suspending. Stopping an id that is not running is still recorded and
    // removes nothing.
    QCoro::Task<> stopBrowse(BrowseId browse) override
    {
        calls.append("stop " + QString::number(browse));
        running.remove(browse);
        co_return;
    }
    // A service of `type`, by default the type started last.
    void publish(int port, std::optional<QStringList> addresses, const QString &name = "dev",
                 const QString &type = QString())
    {
        // The signal goes out whether or not a browse of this type is running. Telling the types
        // apart is left to the receivers, and a test can let a service arrive after its browse was
        // stopped.
        Q_EMIT serviceResolved(
            ResolvedService{type.isEmpty() ? m_lastType : canonicalType(type), name, port, std::move(addresses)});
    }

Q_SIGNALS:
    // One emission resumes the starts that are waiting at that moment, however many there are.
    void released();

private:
    BrowseId m_lastId = 0;
    // Canonical type of the latest request, even when that start is still held or was refused.
    QString m_lastType;
};

// Tests the connect screen and the pairing dialogs at two levels: some tests drive an
// ActivityConnectState or a PairQrState directly, others click through the whole app. Both kinds
// stand on the same fakes, command line tools on PATH and FakeDiscovery, and judge by what adb was
// run with, which browses were asked for and what the user was told.
class TestConnect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before and cleanup after each data row as well as each plain test, so rows
    // do not inherit tools, browses or windows from one another.
    void init();
    void cleanup();
    void services_data();
    void services();
    void modeSwitch();
    void rowAddedDuringSwitchActsInTheModeOfTheTap();
    void refusedStartLeavesTheMode();
    void twoQuickPressesSwitchOnce();
    void eachScreenTakesItsOwnType();
    void rowShowsTheServiceName();
    void tapOpensATerminal_data();
    void tapOpensATerminal();
    void restartAdbAndRescanOnReturn();
    void lateEventsAfterClose();
    void noTerminal();
    void oldAdbCannotPair_data();
    void oldAdbCannotPair();
    void buildWithoutBackend();
    void pairWithCodeFromRow();
    void codeDialogInputRules_data();
    void codeDialogInputRules();
    void pairFailuresShownAsErrors_data();
    void pairFailuresShownAsErrors();
    void connectAnswers_data();
    void connectAnswers();
    void rowButtonFollowsModeAndConnection();
    void enterAddressByHand_data();
    void enterAddressByHand();
    void qrWaitTimesOutAndTriesAgain();
    void qrDialogScansBackAndEndsItsBrowse();
    void qrDialogPairsAndTheRowShowsConnected();
    void pairAndConnectLeaveLogLines_data();
    void pairAndConnectLeaveLogLines();
    void pairingDialogsCheckAdbWhenTheyOpen_data();
    void pairingDialogsCheckAdbWhenTheyOpen();
    void qrDialogOffersConnectingAfterAPairing();
    void pastedCodeAndAddressAreTaken_data();
    void pastedCodeAndAddressAreTaken();
    void saysWhatItLooksFor();

private:
    // Built in this order and released in reverse, because the app uses the discovery and the
    // tools while it lives. The app pointer stays null in tests that need no more than a state
    // object.
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<FakeDiscovery> m_discovery;
    std::unique_ptr<AppUnderTest> m_app;
    // These helpers build on each other: openPairingRow starts from openScreen, and rows and
    // tapRow need the page that openScreen opened.
    QObject *openScreen();
    QStringList rows() const;
    void tapRow(const QString &endpoint);
    void writePairingAdb(const QString &pairAnswer, int pairExit = 0, const QString &connectAnswer = QString());
    QObject *openPairingRow(const QString &endpoint);
    void typeInto(const QString &objectName, const QString &text);
};

// Everything the console printed in this run, as one text.
static QString consoleText()
{
    QStringList lines;
    for (qsizetype i = 0; i < ConsoleLog::instance()->size(); ++i)
        lines.append(ConsoleLog::instance()->at(i));
    return lines.join('\n');
}

void TestConnect::init()
{
    failOnWarnings();
    m_fakes = std::make_unique<FakeTools>();
    // This comes before anything can start adb, so that the fake is found ahead of an installed
    // one.
    m_fakes->putFirstOnPath();
    // This default adb answers "devices" and "kill-server" and prints nothing for other
    // subcommands. Its version therefore stays unread, which does not stop pairing. Tests that
    // need a version, a pairing or a connection write their own script over it.
    m_fakes->write("adb",
                   "case \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\n';; "
                   "kill-server) printf 'killed\\n';; esac");
    m_fakes->write("x-terminal-emulator", "exit 0");
    m_discovery = std::make_unique<FakeDiscovery>();
    // The version is asked once and then remembered for the process. Without this call, a row with
    // adb 29 would decide the outcome of the row after it.
    forgetAdbVersion();
}

// The app has to be gone before the Discovery instance it browses through is cleared and before
// its tools are removed.
void TestConnect::cleanup()
{
    m_app.reset();
    m_discovery.reset();
    m_fakes.reset();
}

// Starts the app, opens the connect page and returns its state object, or null when a step fails.
// It also waits for the first discovery call: from then on the page has asked for its connect
// browse, and a publish without a type means a connect service.
QObject *TestConnect::openScreen()
{
    m_app = std::make_unique<AppUnderTest>();
    m_app->click("connectAction");
    if (!m_app->waitStackIdle())
        return nullptr;
    QObject *page = m_app->find("connectPage");
    if (!page || !QTest::qWaitFor([this] { return !m_discovery->calls.isEmpty(); }))
        return nullptr;
    return page->property("pageState").value<QObject *>();
}

// Reads the endpoints from the page's state rather than from the drawn rows, so a test that clicks
// a row must still wait for the item. It needs the connect page to be open.
QStringList TestConnect::rows() const
{
    auto *state =
        qobject_cast<ActivityConnectState *>(m_app->find("connectPage")->property("pageState").value<QObject *>());
    return state->knownEndpoints();
}

// QFAIL leaves just this helper. The test is marked as failed, but its caller goes on with the
// next line.
void TestConnect::tapRow(const QString &endpoint)
{
    QQuickItem *row = m_app->waitForItem("endpointRow", "endpoint", endpoint);
    if (!row)
        QFAIL(qPrintable("no row " + endpoint));
    m_app->click(row);
}

// Each list entry is one resolved service, given by its addresses and later published on port
// 37215. The nullopt entry is a service that came without an address list.
void TestConnect::services_data()
{
    QTest::addColumn<QList<std::optional<QStringList>>>("services");
    QTest::addColumn<QStringList>("endpoints");
    using Services = QList<std::optional<QStringList>>;
    QTest::newRow("IPv4 beside IPv6") << Services{QStringList{"192.168.1.20", "fe80::1"}}
                                      << QStringList{"192.168.1.20:37215"};
    // Rows keep the order of the announcement and are not sorted: the address ending in 2 stays
    // before the one ending in 1.
    QTest::newRow("two IPv4 addresses in order")
        << Services{QStringList{"10.0.0.2", "10.0.0.1"}} << QStringList{"10.0.0.2:37215", "10.0.0.1:37215"};
    // An endpoint that is announced again must not get a second row.
    QTest::newRow("the same service twice")
        << Services{QStringList{"10.0.0.2"}, QStringList{"10.0.0.2"}} << QStringList{"10.0.0.2:37215"};
    // Two addresses arrive and no row may come of them, as IPv6 addresses are left out.
    QTest::newRow("only IPv6") << Services{QStringList{"fe80::1", "2001:db8::7"}} << QStringList{};
    QTest::newRow("no addresses") << Services{std::nullopt} << QStringList{};
}

// Works on a bare state without the app. The results are compared right after publishing, so the
// state has to take a service in while the signal is being delivered, not in a later turn of the
// event loop.
void TestConnect::services()
{
    QFETCH(QList<std::optional<QStringList>>, services);
    QFETCH(QStringList, endpoints);
    ActivityConnectState state;
    awaitTask(state.initMDNS());
    QCOMPARE(m_discovery->calls, QStringList{"start _adb-tls-connect._tcp."});
    for (const auto &addresses : services)
        m_discovery->publish(37215, addresses);
    QCOMPARE(state.knownEndpoints(), endpoints);
    // The model behind the list must agree with the endpoints; a skipped or repeated address may
    // not leave a tile behind.
    QCOMPARE(state.serviceTiles()->rowCount(), endpoints.size());
}

// Goes to pairing mode and back. The rows must vanish with the switch, because a port found by the
// connect browse is of no use to adb pair.
void TestConnect::modeSwitch()
{
    QObject *state = openScreen();
    QVERIFY(state);
    QCOMPARE(m_app->find("appBarTitle")->property("text").toString(), QStringLiteral("Connect or Pairing"));
    QCOMPARE(m_app->find("modeButton")->property("tip").toString(), QStringLiteral("Connect"));
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    QTRY_COMPARE(rows(), QStringList{"192.168.1.20:37215"});

    m_app->click("modeButton");
    QTRY_VERIFY(state->property("pairingMode").toBool());
    // Browse 1 has to be stopped before the next one is started; the order in this list is part of
    // the check.
    QCOMPARE(m_discovery->calls,
             (QStringList{"start _adb-tls-connect._tcp.", "stop 1", "start _adb-tls-pairing._tcp."}));
    QVERIFY(rows().isEmpty());
    QCOMPARE(m_app->snackbarText(), QStringLiteral("Paring mode, please open developer menu > paring new device?"));
    QCOMPARE(m_app->find("modeButton")->property("tip").toString(), QStringLiteral("Paring"));
    QCOMPARE(m_app->find("modeButton")->property("text").toString(), QStringLiteral("\ue881"));

    m_app->click("modeButton");
    QTRY_VERIFY(!state->property("pairingMode").toBool());
    QCOMPARE(m_discovery->calls.last(), QStringLiteral("start _adb-tls-connect._tcp."));
    QCOMPARE(m_app->snackbarText(), QStringLiteral("Connect mode!"));
    QCOMPARE(m_app->find("modeButton")->property("tip").toString(), QStringLiteral("Connect"));
    QCOMPARE(m_app->find("modeButton")->property("text").toString(), QStringLiteral("\ue63e"));
}

// While the start of the new browse is held, the mode has not changed yet. A row that arrives then
// runs adb connect when tapped, and the same row runs adb pair once the start has finished. The
// mode is thus read at the moment of the tap and not stored with the row.
void TestConnect::rowAddedDuringSwitchActsInTheModeOfTheTap()
{
    QObject *state = openScreen();
    QVERIFY(state);
    m_discovery->holdStart = true;
    m_app->click("modeButton");
    // From here on the pairing start is recorded but held, so the service published next is a
    // pairing service although the screen is still in connect mode.
    QTRY_COMPARE(m_discovery->calls.last(), QStringLiteral("start _adb-tls-pairing._tcp."));
    m_discovery->publish(41000, QStringList{"10.1.2.3"});
    QTRY_COMPARE(rows(), QStringList{"10.1.2.3:41000"});
    tapRow("10.1.2.3:41000");
    QTRY_COMPARE(m_fakes->runs("x-terminal-emulator").size(), 1);
    QCOMPARE(m_fakes->runs("x-terminal-emulator")[0], (QStringList{"-e", "adb", "connect", "10.1.2.3:41000"}));

    Q_EMIT m_discovery->released();
    QTRY_VERIFY(state->property("pairingMode").toBool());
    // Completing the switch keeps rows that arrived while it was under way; the list is emptied at
    // its beginning, not at its end.
    QCOMPARE(rows(), QStringList{"10.1.2.3:41000"});
    tapRow("10.1.2.3:41000");
    QTRY_COMPARE(m_fakes->runs("x-terminal-emulator").size(), 2);
    QCOMPARE(m_fakes->runs("x-terminal-emulator")[1], (QStringList{"-e", "adb", "pair", "10.1.2.3:41000"}));
}

// A refused start leaves the mode and the button as they were, but the rows are gone already, as
// the list is emptied before the new browse is known to work.
void TestConnect::refusedStartLeavesTheMode()
{
    QObject *state = openScreen();
    QVERIFY(state);
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    QTRY_COMPARE(rows().size(), 1);
    m_discovery->refuseStart = true;
    m_app->click("modeButton");
    QTRY_VERIFY(m_app->snackbarText().startsWith("Error: "));
    QVERIFY(m_app->snackbarText().contains("browse refused"));
    QVERIFY(!state->property("pairingMode").toBool());
    QVERIFY(rows().isEmpty());
    QCOMPARE(m_app->find("modeButton")->property("tip").toString(), QStringLiteral("Connect"));
    // The next press tries the same switch again.
    m_discovery->refuseStart = false;
    m_app->click("modeButton");
    QTRY_VERIFY(state->property("pairingMode").toBool());
}

// Both presses come before the mode has changed, so both ask for pairing instead of going there
// and back. Each reports its message, yet the browse that is one too many must be stopped again.
void TestConnect::twoQuickPressesSwitchOnce()
{
    QObject *state = openScreen();
    QVERIFY(state);
    // The string form of the signal is needed because the state is known here only as a QObject
    // pointer.
    QSignalSpy messages(state, SIGNAL(transientMessage(QString)));
    m_discovery->holdStart = true;
    m_app->click("modeButton");
    m_app->click("modeButton");
    // Both starts must be waiting before the release below. One that came later would be held with
    // nothing left to free it.
    QTRY_COMPARE(m_discovery->calls.count("start _adb-tls-pairing._tcp."), 2);
    Q_EMIT m_discovery->released();
    QTRY_COMPARE(messages.size(), 2);
    QVERIFY(state->property("pairingMode").toBool());
    // The screen keeps one browse, of the type it asked for last.
    QCOMPARE(m_discovery->running.values(), QStringList{"_adb-tls-pairing._tcp"});
}

// Two states listen to one shared discovery whose signals reach both. Each has to pick out the
// services of the type it browses, and the errors that carry its type or no type.
void TestConnect::eachScreenTakesItsOwnType()
{
    ActivityConnectState connecting;
    ActivityConnectState pairing;
    QSignalSpy connectingMessages(&connecting, &StateBase::transientMessage);
    QSignalSpy pairingMessages(&pairing, &StateBase::transientMessage);
    awaitTask(connecting.initMDNS());
    awaitTask(pairing.initMDNS());
    awaitTask(pairing.switchMode());
    QVERIFY(pairing.pairingMode());
    // Drops the message of the mode switch, so that the comparison at the end sees nothing but
    // errors.
    pairingMessages.clear();
    QCOMPARE(m_discovery->running.size(), 2);

    // The types are written once with and once without the final dot; publish turns both into the
    // canonical form before the states see them.
    m_discovery->publish(37215, QStringList{"192.168.1.20"}, "tv", "_adb-tls-connect._tcp.");
    m_discovery->publish(41000, QStringList{"192.168.1.30"}, "phone", "_adb-tls-pairing._tcp");
    QCOMPARE(connecting.knownEndpoints(), QStringList{"192.168.1.20:37215"});
    QCOMPARE(connecting.serviceTiles()->serviceNames(), QStringList{"tv"});
    QCOMPARE(pairing.knownEndpoints(), QStringList{"192.168.1.30:41000"});
    QCOMPARE(pairing.serviceTiles()->serviceNames(), QStringList{"phone"});

    // A failure of one browse goes to its screen; one of the whole facility to both.
    Q_EMIT m_discovery->errorOccurred({"_adb-tls-pairing._tcp", "phone", "cannot resolve phone: Timeout reached"});
    Q_EMIT m_discovery->errorOccurred({{}, {}, "DNS-SD failed: Daemon connection failed"});
    const auto texts = [](const QSignalSpy &spy) {
        QStringList all;
        for (const QList<QVariant> &args : spy)
            all.append(args[0].toString());
        return all;
    };
    // One message and not two: the failed resolve belongs to the pairing browse and must not show
    // up on the connect screen.
    QCOMPARE(texts(connectingMessages), QStringList{"Error: DNS-SD failed: Daemon connection failed"});
    QCOMPARE(texts(pairingMessages),
             (QStringList{"Error: cannot resolve phone: Timeout reached",
                          "Error: DNS-SD failed: Daemon connection failed"}));
}

// The name comes from the network, so markup in it has to be shown as typed: the label must be
// plain text, or the b tags would turn into bold type. A service with two addresses repeats its
// name on both rows, and an empty name hides the label.
void TestConnect::rowShowsTheServiceName()
{
    QVERIFY(openScreen());
    m_discovery->publish(37215, QStringList{"192.168.1.20", "192.168.1.21"}, "<b>Pixel</b> 7");
    m_discovery->publish(40000, QStringList{"10.0.0.9"}, "");
    const QList<std::pair<QString, QString>> expected{
        {"192.168.1.20:37215", "<b>Pixel</b> 7"}, {"192.168.1.21:37215", "<b>Pixel</b> 7"}, {"10.0.0.9:40000", ""}};
    for (const auto &[endpoint, name] : expected) {
        QQuickItem *row = m_app->waitForItem("endpointRow", "endpoint", endpoint);
        QVERIFY2(row, qPrintable(endpoint));
        const QList<QObject *> labels = findAll(row, "serviceName");
        // Each row must hold exactly one such label, otherwise the checks on the first one would
        // say nothing about the rest.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->property("text").toString(), name);
        QCOMPARE(labels[0]->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(labels[0]->property("visible").toBool(), !name.isEmpty());
    }
}

void TestConnect::tapOpensATerminal_data()
{
    QTest::addColumn<bool>("pairing");
    QTest::addColumn<QString>("verb");
    QTest::newRow("connect mode") << false << "connect";
    QTest::newRow("pairing mode") << true << "pair";
}

// Tapping a row hands the adb command to a terminal window. This differs from the button inside
// the row, which runs adb without one.
void TestConnect::tapOpensATerminal()
{
    QFETCH(bool, pairing);
    QFETCH(QString, verb);
    QObject *state = openScreen();
    QVERIFY(state);
    if (pairing) {
        m_app->click("modeButton");
        QTRY_VERIFY(state->property("pairingMode").toBool());
    }
    // Published after the switch, because changing the mode empties the list.
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    QTRY_COMPARE(rows().size(), 1);
    tapRow("192.168.1.20:37215");
    QTRY_COMPARE(m_fakes->runs("x-terminal-emulator").size(), 1);
    QCOMPARE(m_fakes->runs("x-terminal-emulator")[0], (QStringList{"-e", "adb", verb, "192.168.1.20:37215"}));
}

void TestConnect::restartAdbAndRescanOnReturn()
{
    QVERIFY(openScreen());
    // Asked first: Cancel leaves the server alone.
    m_app->click("restartAdbAction");
    // The answer is the text of the question, so this line also checks what the user was asked.
    QVERIFY(m_app->answerConfirmation(false).startsWith("Restart the adb server on this computer?"));
    QVERIFY(!m_fakes->runs("adb").contains(QStringList{"kill-server"}));
    m_app->click("restartAdbAction");
    QVERIFY(!m_app->answerConfirmation(true).isEmpty());
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("killed"));
    QVERIFY(m_fakes->runs("adb").contains(QStringList{"kill-server"}));
    // Scans have been made since the app started. Counting just before leaving lets "scans + 1"
    // show that the return itself caused a new one.
    const int scans = m_fakes->runs("adb").count(QStringList{"devices"});
    m_app->click("backButton");
    QVERIFY(m_app->waitStackIdle());
    QTRY_COMPARE(m_fakes->runs("adb").count(QStringList{"devices"}), scans + 1);
    QVERIFY(m_app->shown("homePage"));
}

// Closes the page while the mode switch is still suspended in the held start. When the start is
// released, the rest of the switch must neither use the state that is gone nor show its message on
// the main screen.
void TestConnect::lateEventsAfterClose()
{
    QVERIFY(openScreen());
    m_discovery->holdStart = true;
    m_app->click("modeButton");
    // The three calls are the first connect start, its stop and the held pairing start.
    QTRY_COMPARE(m_discovery->calls.size(), 3);
    m_app->click("backButton");
    QVERIFY(m_app->waitStackIdle());
    // The page can outlive the end of the stack's transition by a moment. Without this wait, the
    // events below could still meet a live screen and would prove nothing.
    QTRY_VERIFY(!m_app->find("connectPage"));
    // The switch's browse ends and a service arrives after the screen is gone.
    Q_EMIT m_discovery->released();
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    QVERIFY(!m_app->snackbarText().contains("Paring mode"));
    QVERIFY(m_app->shown("homePage"));
}

void TestConnect::noTerminal()
{
    // Nothing but the fake folder on PATH, and no terminal in it.
    QFile::remove(m_fakes->dir() + "/x-terminal-emulator");
    m_fakes->makeOnlyPath();
    // A terminal named by the environment of whoever runs the tests must not be picked up.
    qunsetenv("TERMINAL");
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    awaitTask(state.tapEndpoint("192.168.1.20:37215"));
    // The endpoint is judged before a terminal is looked for. No terminal exists for this tap
    // either, yet its message must be about the endpoint.
    awaitTask(state.tapEndpoint("1.2.3.4:5;reboot"));
    // PATH is set again before the checks, as a failed check leaves the function at once.
    m_fakes->putFirstOnPath();
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[0][0].toString().startsWith("Error: no terminal program found"));
    QVERIFY(messages[1][0].toString().contains("not an IPv4 address and port"));
}

// The last column says whether the tap may open a terminal. Version 29 is refused for pairing
// alone; connecting works with it.
void TestConnect::oldAdbCannotPair_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("pairing");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("29 pairing") << "29.0.6-debian" << true << false;
    QTest::newRow("29 connecting") << "29.0.6-debian" << false << true;
    QTest::newRow("34 pairing") << "34.0.5-debian" << true << true;
}

void TestConnect::oldAdbCannotPair()
{
    QFETCH(QString, version);
    QFETCH(bool, pairing);
    QFETCH(bool, terminal);
    // The version is passed to printf as an argument for %s and not put into the format, so its
    // characters are printed as they are.
    m_fakes->write("adb",
                   "[ \"$1\" = version ] && printf 'Android Debug Bridge version 1.0.41\\nVersion %s\\n' "
                       + shellQuote(version));
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    if (pairing)
        awaitTask(state.switchMode());
    // Switching the mode has a message of its own; after this line the spy counts just what the
    // tap says.
    messages.clear();
    // Nothing was published: tapEndpoint works from the endpoint's text and does not need a row.
    awaitTask(state.tapEndpoint("192.168.1.20:37215"));
    if (terminal) {
        QTRY_COMPARE(m_fakes->runs("x-terminal-emulator").size(), 1);
        QVERIFY(messages.isEmpty());
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(
            messages[0][0].toString().startsWith("Error: adb 29.0.6 cannot pair devices; adb 30 or newer is needed"),
            qPrintable(messages[0][0].toString()));
        QVERIFY(m_fakes->runs("x-terminal-emulator").isEmpty());
    }
    // Asked once per run, however often the user taps.
    awaitTask(state.tapEndpoint("192.168.1.20:37215"));
    // Two taps make one version query in pairing mode and none in connect mode, where the version
    // does not matter.
    QCOMPARE(m_fakes->runs("adb").count(QStringList{"version"}), pairing ? 1 : 0);
}

void TestConnect::buildWithoutBackend()
{
    // Declared before the state, so it is destroyed after it and outlives the browse attempt made
    // through it.
    const std::unique_ptr<Discovery> none = makeUnavailableDiscovery();
    Discovery::setInstance(none.get());
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    // The working fake returns before the mode is switched, which shows that a failed first browse
    // does not stand in the way of a later one.
    Discovery::setInstance(m_discovery.get());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString(), QStringLiteral("Error: DNS-SD is not available on this platform"));
    // The screen stays usable: the mode still switches.
    awaitTask(state.switchMode());
    QVERIFY(state.pairingMode());
}

// A fake adb 34 that pairs and connects with the given answers; a connected
// endpoint is listed by `adb devices` until it is disconnected.
void TestConnect::writePairingAdb(const QString &pairAnswer, int pairExit, const QString &connectAnswer)
{
    // Each adb run is a new process, so the connection has to be remembered in a file: "connect"
    // writes the endpoint there, "devices" lists it and "disconnect" deletes it.
    const QString connected = m_fakes->dir() + "/connected";
    // An empty connect answer stands for a connection that works and is recorded. Any other answer
    // is just printed, with exit code 0 and nothing recorded. The pair exit code applies to "pair"
    // alone. The answers go through shellQuote, so quotes and brackets in them cannot break the
    // script.
    m_fakes->write("adb",
                   "CONNECTED=" + shellQuote(connected) + "\n" + R"SH(
case "$1" in
  version) printf 'Android Debug Bridge version 1.0.41\nVersion 34.0.5-debian\n';;
  devices) printf 'List of devices attached\nSER1\tdevice\n'; [ -f "$CONNECTED" ] && printf '%s\tdevice\n' "$(cat "$CONNECTED")";;
  pair) printf '%s\n' )SH"
                       + shellQuote(pairAnswer) + "; exit " + QString::number(pairExit) + R"SH(;;
  connect) if [ -n )SH" + shellQuote(connectAnswer)
                       + R"SH( ]; then printf '%s\n' )SH" + shellQuote(connectAnswer)
                       + R"SH(; else printf 'connected to %s\n' "$2"; printf '%s' "$2" > "$CONNECTED"; fi;;
  disconnect) rm -f "$CONNECTED"; printf 'disconnected %s\n' "$2";;
esac
exit 0
)SH");
}

// Opens the screen, switches to pairing mode, publishes one service and waits for its row; null
// means that one of these steps failed. The switch has to come first because it empties the list.
QObject *TestConnect::openPairingRow(const QString &endpoint)
{
    QObject *state = openScreen();
    if (!state)
        return nullptr;
    m_app->click("modeButton");
    if (!QTest::qWaitFor([state] { return state->property("pairingMode").toBool(); }))
        return nullptr;
    const QString host = endpointHost(endpoint);
    // The port is the part after the colon: an endpoint ending in ":37215" publishes port 37215.
    m_discovery->publish(endpoint.section(':', 1).toInt(), QStringList{host}, "adb-R58M123ABC-pair");
    return m_app->waitForItem("endpointRow", "endpoint", endpoint) ? state : nullptr;
}

// Presses one key per character instead of setting the text, so the field's input rules see each
// character as they would with a user. Characters must fit in Latin-1.
void TestConnect::typeInto(const QString &objectName, const QString &text)
{
    QQuickItem *field = m_app->item(objectName);
    QVERIFY2(field, qPrintable("no " + objectName));
    m_app->click(field);
    // Key events go to the window, which passes them to the focused item. Without this wait, the
    // first characters could be lost.
    QTRY_VERIFY(field->hasActiveFocus());
    for (QChar c : text)
        QTest::keyClick(m_app->window(), c.toLatin1());
}

// Pairing from a row: the code goes to adb and nowhere else, the device's
// connect service is connected, and the main screen scans again.
void TestConnect::pairWithCodeFromRow()
{
    // The answer has to begin like a real success, because the text is judged as well as the exit
    // code.
    writePairingAdb("Successfully paired to 192.168.1.20:37215 [guid=adb-R58M123ABC-x7Yz]");
    QObject *state = openPairingRow("192.168.1.20:37215");
    QVERIFY(state);
    QQuickItem *button = m_app->waitForItem("rowAction", "tip", QStringLiteral("Pair with code"));
    QVERIFY(button);
    QCOMPARE(button->property("glyph").toString(), QStringLiteral("\uf045"));
    m_app->click(button);
    // The dialog may not exist on the first tries, so the pointer is tested before its property is
    // read.
    QTRY_VERIFY(m_app->find("pairCodeDialog") && m_app->find("pairCodeDialog")->property("opened").toBool());
    typeInto("pairingCodeField", "482913");
    // Counted before the code is submitted, so that the higher count checked at the end belongs to
    // the pairing and the connection.
    const int scans = int(m_fakes->runs("adb").count(QStringList{"devices"}));
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QTRY_VERIFY(!m_app->find("pairCodeDialog"));
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Paired with 192.168.1.20:37215"));
    // Collects the pair runs instead of searching for one, so that a second attempt or a
    // differently written command would fail the comparison too.
    QList<QStringList> pairs;
    for (const QStringList &run : m_fakes->runs("adb"))
        if (run.value(0) == "pair")
            pairs.append(run);
    QCOMPARE(pairs, (QList<QStringList>{{"pair", "192.168.1.20:37215", "482913"}}));
    // The connect service of that host, browsed beside the screen's own browse.
    QTRY_VERIFY(m_discovery->running.values().contains("_adb-tls-connect._tcp"));
    // The extra browse must run beside the screen's own and not replace it.
    QVERIFY(m_discovery->running.values().contains("_adb-tls-pairing._tcp"));
    // A connect service of another host comes first and must be passed over. Taking the first
    // arrival would connect port 41000 of the wrong device.
    m_discovery->publish(41000, QStringList{"192.168.1.99"}, "other", "_adb-tls-connect._tcp.");
    m_discovery->publish(41005, QStringList{"192.168.1.20"}, "adb-R58M123ABC", "_adb-tls-connect._tcp.");
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Connected to 192.168.1.20:41005"));
    QVERIFY(m_fakes->runs("adb").contains(QStringList{"connect", "192.168.1.20:41005"}));
    QCOMPARE(m_fakes->runs("adb").count(QStringList{"connect", "192.168.1.99:41000"}), 0);
    // The extra browse has done its work once the device is connected and must not stay running.
    QVERIFY(!m_discovery->running.values().contains("_adb-tls-connect._tcp"));
    QTRY_VERIFY(m_fakes->runs("adb").count(QStringList{"devices"}) > scans);
    // The code was an argument of adb pair, and commands are written to the console, so this is
    // where it would show.
    QVERIFY2(!consoleText().contains("482913"), qPrintable(consoleText()));
}

// One column is the text the field keeps, another is whether that is enough to pair. Characters
// are refused one at a time: "12a 3b456" still ends as six digits, and "1234567" stops after the
// sixth.
void TestConnect::codeDialogInputRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("pairs");
    QTest::newRow("six digits") << "123456"
                                << "123456" << true;
    QTest::newRow("five digits") << "12345"
                                 << "12345" << false;
    QTest::newRow("letters and spaces refused") << "12a 3b456"
                                                << "123456" << true;
    QTest::newRow("a seventh digit refused") << "1234567"
                                             << "123456" << true;
    // The field takes digits and not numbers: of "-1.2e3" only 1, 2 and 3 remain.
    QTest::newRow("signs refused") << "-1.2e3"
                                   << "123" << false;
    QTest::newRow("nothing") << ""
                             << "" << false;
}

void TestConnect::codeDialogInputRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, pairs);
    writePairingAdb("Successfully paired to 10.0.0.5:37000 [guid=adb-1]");
    QVERIFY(openPairingRow("10.0.0.5:37000"));
    m_app->click(m_app->waitForItem("rowAction", "tip", QStringLiteral("Pair with code")));
    QTRY_VERIFY(m_app->find("pairCodeDialog") && m_app->find("pairCodeDialog")->property("opened").toBool());
    if (!typed.isEmpty())
        typeInto("pairingCodeField", typed);
    QCOMPARE(m_app->find("pairingCodeField")->property("text").toString(), kept);
    QCOMPARE(m_app->find("pairCodeSubmit")->property("enabled").toBool(), pairs);
    // Enter must follow the same rule as the button, so it is pressed in both cases and just the
    // outcome differs.
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    if (pairs) {
        QTRY_VERIFY(!m_app->find("pairCodeDialog"));
        QTRY_VERIFY(m_fakes->runs("adb").contains(QStringList{"pair", "10.0.0.5:37000", kept}));
    } else {
        // Enter does nothing with an incomplete code; Esc cancels.
        QVERIFY(m_app->find("pairCodeDialog")->property("opened").toBool());
        QTest::keyClick(m_app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_app->find("pairCodeDialog"));
        // Waits until the adb runs that were started have ended, so that the loop below looks at a
        // settled list.
        QTRY_COMPARE(m_fakes->finishedRuns("adb"), int(m_fakes->runs("adb").size()));
        for (const QStringList &run : m_fakes->runs("adb"))
            QVERIFY(run.value(0) != "pair");
    }
}

// Neither the exit code nor the text is enough for a success. The first row fails with code 0
// because of what adb says, and the third fails in spite of the success text because of code 1.
void TestConnect::pairFailuresShownAsErrors_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shown");
    QTest::newRow("wrong code, exit 0")
        << "Failed: Wrong password or connection was dropped." << 0
        << "Error: adb pair 192.168.1.20:37215: Failed: Wrong password or connection was dropped.";
    QTest::newRow("non-zero exit") << "error: protocol fault" << 1
                                   << "Error: adb pair 192.168.1.20:37215 failed (exit code 1): error: protocol fault";
    QTest::newRow("success text, non-zero exit")
        << "Successfully paired to 192.168.1.20:37215" << 1
        << "Error: adb pair 192.168.1.20:37215 failed (exit code 1): Successfully paired to 192.168.1.20:37215";
    // The code is masked wherever adb repeats it, six digits becoming six asterisks, while the
    // rest of the answer stays readable.
    QTest::newRow("an answer that repeats the code")
        << "Failed: 482913 is not the code" << 0
        << "Error: adb pair 192.168.1.20:37215: Failed: ****** is not the code";
    // Silence with exit code 0 is a failure as well, since a pairing counts only when adb says so.
    QTest::newRow("nothing said") << "" << 0 << "Error: adb pair 192.168.1.20:37215: adb printed nothing";
}

void TestConnect::pairFailuresShownAsErrors()
{
    QFETCH(QString, answer);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);
    writePairingAdb(answer, exitCode);
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    QSignalSpy devices(&state, &ActivityConnectState::devicesChanged);
    awaitTask(state.initMDNS());
    awaitTask(state.pairWithCode("192.168.1.20:37215", "482913"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString().trimmed(), shown);
    // A failed pairing changes nothing in the list of devices, so nobody may be told to look
    // again.
    QCOMPARE(devices.size(), 0);
    // No connect browse after a failed pairing.
    QCOMPARE(m_discovery->calls.filter("start").size(), 1);
    // The busy flag has to be taken back when a command fails, not just when it succeeds.
    QVERIFY(!state.working());
    QVERIFY(!consoleText().contains("482913"));
}

// The exit code is 0 in each row, so the answer's text has to decide. An empty answer lets the
// fake make the connection and print its own success line. "already connected" counts as a success
// too.
void TestConnect::connectAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("connected") << ""
                               << "connected to 192.168.1.20:41005";
    QTest::newRow("already connected") << "already connected to 192.168.1.20:41005"
                                       << "already connected to 192.168.1.20:41005";
    QTest::newRow("failed to connect, exit 0")
        << "failed to connect to '192.168.1.20:41005': Connection refused"
        << "Error: adb connect 192.168.1.20:41005: failed to connect to '192.168.1.20:41005': Connection refused";
    QTest::newRow("cannot connect, exit 0")
        << "cannot connect to 192.168.1.20:41005: No route to host (113)"
        << "Error: adb connect 192.168.1.20:41005: cannot connect to 192.168.1.20:41005: No route to host (113)";
}

void TestConnect::connectAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    // The pair answer is left empty because nothing is paired here; only the connect answer
    // matters.
    writePairingAdb("", 0, answer);
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    QSignalSpy devices(&state, &ActivityConnectState::devicesChanged);
    awaitTask(state.initMDNS());
    awaitTask(state.connectEndpoint("192.168.1.20:41005"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString().trimmed(), shown);
    // The expected count comes from the expected message: one signal for a success, including
    // "already connected", and none for an error.
    QCOMPARE(devices.size(), shown.startsWith("Error: ") ? 0 : 1);
}

// The row's button: Pair with code in pairing mode; Connect, then
// Disconnect once adb lists the endpoint, in connect mode.
void TestConnect::rowButtonFollowsModeAndConnection()
{
    // With no connect answer given, the fake remembers the connection. That is what makes
    // "devices" list the endpoint after Connect and leave it out after Disconnect.
    writePairingAdb("");
    QObject *state = openScreen();
    QVERIFY(state);
    m_discovery->publish(41005, QStringList{"192.168.1.20"});
    QQuickItem *button = m_app->waitForItem("rowAction", "tip", QStringLiteral("Connect"));
    QVERIFY(button);
    QCOMPARE(button->property("glyph").toString(), QStringLiteral("\ue157"));
    m_app->click(button);
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("connected to 192.168.1.20:41005"));
    // The label follows what adb lists and not the click, so it can change some time after the
    // message. The same button item is read again, so the row must not be built anew in between.
    QTRY_COMPARE(button->property("tip").toString(), QStringLiteral("Disconnect"));
    QCOMPARE(button->property("glyph").toString(), QStringLiteral("\ue16f"));
    // The button can be disabled while a command is running, and a click during that time would
    // have no effect.
    QTRY_VERIFY(button->isEnabled());
    m_app->click(button);
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("disconnected 192.168.1.20:41005"));
    QTRY_COMPARE(button->property("tip").toString(), QStringLiteral("Connect"));
    QVERIFY(m_fakes->runs("adb").contains(QStringList{"disconnect", "192.168.1.20:41005"}));
    // No terminal for any of it.
    QVERIFY(m_fakes->runs("x-terminal-emulator").isEmpty());
    m_app->click("modeButton");
    QTRY_VERIFY(state->property("pairingMode").toBool());
    // The switch emptied the list, so a service has to arrive again before there is a row whose
    // button can be checked.
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    QVERIFY(m_app->waitForItem("rowAction", "tip", QStringLiteral("Pair with code")));
}

// "problem" is a part of the hint to expect, empty when the row checks none. "run" is the adb
// command to expect; an empty list means that the dialog must not submit.
void TestConnect::enterAddressByHand_data()
{
    QTest::addColumn<bool>("pairing");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("run");
    QTest::newRow("connect") << false << "192.168.1.20"
                             << "41005"
                             << ""
                             << "" << QStringList{"connect", "192.168.1.20:41005"};
    QTest::newRow("pair") << true << "10.0.0.5"
                          << "37000"
                          << "123456"
                          << "" << QStringList{"pair", "10.0.0.5:37000", "123456"};
    // The address and port are fine here, so no hint is expected: the short code alone must keep
    // the dialog from submitting.
    QTest::newRow("pair without a full code") << true << "10.0.0.5"
                                              << "37000"
                                              << "1234"
                                              << "" << QStringList{};
    QTest::newRow("a host name") << false << "phone.local"
                                 << "41005"
                                 << ""
                                 << "not an IPv4 address and port" << QStringList{};
    // Port 0 and the 70000 of the next row lie outside the range 1 to 65535. Both are numbers, so
    // the hint must speak of the port.
    QTest::newRow("port 0") << false << "192.168.1.20"
                            << "0"
                            << ""
                            << "port" << QStringList{};
    QTest::newRow("port over 65535") << false << "192.168.1.20"
                                     << "70000"
                                     << ""
                                     << "port" << QStringList{};
    // The text after the semicolon would be a second command to a shell, so the address must be
    // refused before it gets near a command line.
    QTest::newRow("a shell word") << false << "1.2.3.4;reboot"
                                  << "5555"
                                  << ""
                                  << "not an IPv4" << QStringList{};
}

void TestConnect::enterAddressByHand()
{
    QFETCH(bool, pairing);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, code);
    QFETCH(QString, problem);
    QFETCH(QStringList, run);
    writePairingAdb("Successfully paired to " + address + ":" + port + " [guid=adb-1]");
    QObject *state = openScreen();
    QVERIFY(state);
    if (pairing) {
        m_app->click("modeButton");
        QTRY_VERIFY(state->property("pairingMode").toBool());
    }
    m_app->click("enterAddressAction");
    QTRY_VERIFY(m_app->find("enterAddressDialog") && m_app->find("enterAddressDialog")->property("opened").toBool());
    // The code field belongs to pairing mode alone; connecting needs no code.
    QCOMPARE(m_app->shown("manualCodeField"), pairing);
    typeInto("addressField", address);
    typeInto("portField", port);
    if (pairing)
        typeInto("manualCodeField", code);
    if (!problem.isEmpty()) {
        QVERIFY(m_app->shown("addressProblem"));
        const QString said = m_app->find("addressProblem")->property("text").toString();
        QVERIFY2(said.contains(problem), qPrintable(said));
    }
    // The expected command doubles as the verdict: a non-empty list means that the button must be
    // enabled.
    QCOMPARE(m_app->find("addressSubmit")->property("enabled").toBool(), !run.isEmpty());
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    if (run.isEmpty()) {
        // Enter must not have closed the dialog. Escape has to, without running anything.
        QVERIFY(m_app->find("enterAddressDialog"));
        QTest::keyClick(m_app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_app->find("enterAddressDialog"));
        for (const QStringList &r : m_fakes->runs("adb"))
            QVERIFY(r.value(0) != "pair" && r.value(0) != "connect");
    } else {
        QTRY_VERIFY(!m_app->find("enterAddressDialog"));
        QTRY_VERIFY(m_fakes->runs("adb").contains(run));
    }
}

// Without a phone the wait ends and says so; "Try again" gives a new name
// and password, and the old browse is gone.
void TestConnect::qrWaitTimesOutAndTriesAgain()
{
    // This adb would accept a pairing, so the loop at the end finds no pair run because none was
    // asked for and not because adb refused.
    writePairingAdb("Successfully paired");
    PairQrState state;
    // Shortened so that the wait runs out during the test. It has to be set before start, which
    // begins the wait.
    state.deviceWait = std::chrono::milliseconds(300);
    // The first group captures the name, a fixed prefix with eight letters or digits, and the
    // second the password of twelve. The retry below compares both.
    const QRegularExpression form("^WIFI:T:ADB;S:(brindle-[A-Za-z0-9]{8});P:([A-Za-z0-9]{12});;$");
    state.start();
    const QRegularExpressionMatch first = form.match(state.payload());
    QVERIFY2(first.hasMatch(), qPrintable(state.payload()));
    QCOMPARE(state.status(), QStringLiteral("Scan with Wireless debugging \u203a Pair device with QR code"));
    QTRY_COMPARE(m_discovery->running.values(), QStringList{"_adb-tls-pairing._tcp"});
    QTRY_VERIFY(state.failed());
    QVERIFY2(state.status().startsWith("No phone asked to pair within"), qPrintable(state.status()));
    // The expired code is no longer drawn: a phone would scan it in vain.
    QCOMPARE(state.payload(), QString());
    // Running out of time must also stop the browse, or the retry would add a second one beside
    // it.
    QTRY_VERIFY(m_discovery->running.isEmpty());
    // A late service of the old name pairs nothing.
    m_discovery->publish(37100, QStringList{"192.168.1.20"}, first.captured(1), "_adb-tls-pairing._tcp.");

    state.start();
    QVERIFY(!state.failed());
    const QRegularExpressionMatch second = form.match(state.payload());
    QVERIFY(second.hasMatch());
    // The name and the password must both be new. With either unchanged, part of the expired code
    // would still fit the new attempt.
    QVERIFY(second.captured(1) != first.captured(1));
    QVERIFY(second.captured(2) != first.captured(2));
    // Waiting for the second timeout also gives the late service from above time to cause a pair
    // run, if it were going to.
    QTRY_VERIFY(state.failed());
    for (const QStringList &run : m_fakes->runs("adb"))
        QVERIFY(run.value(0) != "pair");
}

// What the dialog draws scans back to the payload it holds; closing it ends
// its browse, and a phone that answers afterwards is not paired.
void TestConnect::qrDialogScansBackAndEndsItsBrowse()
{
    // The drawing has to be read by a program of its own. Without that reader there is nothing to
    // compare with, so the test is skipped and not failed.
    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed");
    writePairingAdb("Successfully paired");
    QVERIFY(openScreen());
    // The screen already has its own browse, so the one of the dialog is counted relative to that.
    const int browses = int(m_discovery->running.size());
    m_app->click("pairQrAction");
    QTRY_VERIFY(m_app->find("pairQrDialog") && m_app->find("pairQrDialog")->property("opened").toBool());
    auto *state = qobject_cast<PairQrState *>(m_app->find("pairQrState"));
    QVERIFY(state);
    QCOMPARE(m_app->find("qrStatus")->property("text").toString(), state->status());
    QTRY_COMPARE(int(m_discovery->running.size()), browses + 1);
    auto *code = m_app->item("qrCode");
    // The number of cells along one side. The check below asks for at least 4 pixels each: a code
    // of 33 cells has to be 132 pixels wide or more.
    const int modules = code->property("modules").toInt();
    QVERIFY(modules > 8);
    QVERIFY2(code->width() >= modules * 4, "under 4 px per module");
    QTemporaryDir dir;
    const QString shot = dir.filePath("qr.png");
    // The whole window is captured, so the code is read with the colours and the margin that a
    // phone's camera would see.
    QVERIFY(m_app->window()->grabWindow().save(shot));
    QProcess zbar;
    // With --raw, zbarimg prints the content without the name of the code type in front, so it can
    // be compared with the payload directly.
    zbar.start("zbarimg", {"--quiet", "--raw", shot});
    QVERIFY(zbar.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), state->payload());
    // Split at the semicolons, part 0 is "WIFI:T:ADB" and part 1 is "S:" with the name; mid(2)
    // drops the "S:".
    const QString name = state->payload().section(';', 1, 1).mid(2);
    QVERIFY(name.startsWith("brindle-"));

    m_app->click("qrClose");
    QTRY_VERIFY(!m_app->find("pairQrDialog"));
    QTRY_COMPARE(int(m_discovery->running.size()), browses);
    // The name is the very one the closed dialog was waiting for, so only its being closed can
    // keep adb from pairing.
    m_discovery->publish(37100, QStringList{"192.168.1.20"}, name, "_adb-tls-pairing._tcp.");
    QTRY_COMPARE(m_fakes->finishedRuns("adb"), int(m_fakes->runs("adb").size()));
    for (const QStringList &run : m_fakes->runs("adb"))
        QVERIFY(run.value(0) != "pair");
}

// Through the screen: the phone that scanned the code is paired and
// connected, its row then offers Disconnect, and the main screen scans again.
void TestConnect::qrDialogPairsAndTheRowShowsConnected()
{
    writePairingAdb("Successfully paired to 192.168.1.20:37100 [guid=adb-R58M123ABC-x7Yz]");
    QVERIFY(openScreen());
    // The connect service is announced before the pairing, so that the row is already there and
    // its button can be seen to change from Connect to Disconnect.
    m_discovery->publish(41005, QStringList{"192.168.1.20"}, "adb-R58M123ABC-x7Yz");
    QVERIFY(m_app->waitForItem("rowAction", "tip", QStringLiteral("Connect")));
    m_app->click("pairQrAction");
    QTRY_VERIFY(m_app->find("pairQrDialog") && m_app->find("pairQrDialog")->property("opened").toBool());
    auto *state = qobject_cast<PairQrState *>(m_app->find("pairQrState"));
    QVERIFY(state);
    const QString name = state->payload().section(';', 1, 1).mid(2);
    // Part 2 of the payload is "P:" with the password, which adb pair has to receive as its code.
    const QString password = state->payload().section(';', 2, 2).mid(2);
    const int scans = int(m_fakes->runs("adb").count(QStringList{"devices"}));
    // Host and port are the same as in the next line, but the name differs. The name from the code
    // is the one thing that tells which phone scanned it.
    m_discovery->publish(37100, QStringList{"192.168.1.20"}, "brindle-other000", "_adb-tls-pairing._tcp.");
    m_discovery->publish(37100, QStringList{"192.168.1.20"}, name, "_adb-tls-pairing._tcp.");
    // By this status, adb pair has succeeded and the dialog needs a connect service to go on. The
    // one announced earlier for the row does not complete it; the next line does.
    QTRY_COMPARE(state->status(), QStringLiteral("Paired. Connecting \u2026"));
    m_discovery->publish(41005, QStringList{"192.168.1.20"}, "adb-R58M123ABC-x7Yz", "_adb-tls-connect._tcp.");
    QTRY_COMPARE(m_app->find("qrStatus")->property("text").toString(),
                 QStringLiteral("Connected to 192.168.1.20:41005"));
    QCOMPARE(m_app->find("qrClose")->property("text").toString(), QStringLiteral("Done"));
    QVERIFY(!m_app->shown("qrTryAgain"));
    // Exactly one run is allowed: the service with the other name must not have caused a pairing
    // as well.
    QCOMPARE(m_fakes->runs("adb").count(QStringList{"pair", "192.168.1.20:37100", password}), 1);
    m_app->click("qrClose");
    QTRY_VERIFY(!m_app->find("pairQrDialog"));
    QVERIFY(m_app->waitForItem("rowAction", "tip", QStringLiteral("Disconnect")));
    // More than "scans + 1" asks for at least two new scans since the count was taken.
    QTRY_VERIFY(m_fakes->runs("adb").count(QStringList{"devices"}) > scans + 1);
}

// The lines are expected exactly as the console shows them. The logged pair command leaves out the
// code, and a code that adb repeats is masked in the answer.
void TestConnect::pairAndConnectLeaveLogLines_data()
{
    QTest::addColumn<bool>("pairing");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("connect") << false << ""
                             << QStringList{"adb connect 192.168.1.20:41005", "connected to 192.168.1.20:41005"};
    QTest::newRow("pair, the code masked")
        << true << "Successfully paired to 192.168.1.20:37215 [guid=adb-1] code 482913"
        << QStringList{"adb pair 192.168.1.20:37215",
                       "Successfully paired to 192.168.1.20:37215 [guid=adb-1] code ******"};
    QTest::newRow("pair refused") << true << "Failed: Wrong password or connection was dropped."
                                  << QStringList{"adb pair 192.168.1.20:37215",
                                                 "Failed: Wrong password or connection was dropped."};
}

void TestConnect::pairAndConnectLeaveLogLines()
{
    QFETCH(bool, pairing);
    QFETCH(QString, answer);
    QFETCH(QStringList, lines);
    writePairingAdb(answer);
    ActivityConnectState state;
    // No connect service is published here. Without the zero, the pair rows would sit through the
    // normal wait for one.
    state.connectServiceWait = std::chrono::milliseconds(0);
    awaitTask(state.initMDNS());
    // A sequence number is used and not the size, because the log drops old lines and its size
    // does not tell how many were added.
    const qsizetype before = ConsoleLog::instance()->lastSequence();
    if (pairing)
        awaitTask(state.pairWithCode("192.168.1.20:37215", "482913"));
    else
        awaitTask(state.connectEndpoint("192.168.1.20:41005"));
    QStringList logged;
    // A line's index is its sequence number less the count of dropped lines. With 120 as the last
    // sequence and 20 lines dropped, reading starts at 121 - 20 = 101, the first line logged after
    // the mark.
    for (qsizetype i = before + 1 - ConsoleLog::instance()->dropped(); i < ConsoleLog::instance()->size(); ++i)
        logged.append(ConsoleLog::instance()->at(i));
    // The command, then adb's answer, in that order and next to each other.
    const qsizetype at = logged.indexOf(lines.first());
    QVERIFY2(at >= 0, qPrintable(logged.join('\n')));
    // The slice has the length of the expected list, so the two lines must be neighbours; a line
    // logged between them fails the check.
    QCOMPARE(logged.mid(at, lines.size()), lines);
    QVERIFY2(!logged.join('\n').contains("482913"), qPrintable(logged.join('\n')));
}

// Three dialogs with two adb versions each give six rows. The refused column holds for the rest of
// the test whatever the dialog is.
void TestConnect::pairingDialogsCheckAdbWhenTheyOpen_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("refused");
    for (const char *dialog : {"code", "address", "qr"}) {
        QTest::addRow("%s dialog, adb 29", dialog) << dialog << "29.0.6-debian" << true;
        QTest::addRow("%s dialog, adb 34", dialog) << dialog << "34.0.5-debian" << false;
    }
}

void TestConnect::pairingDialogsCheckAdbWhenTheyOpen()
{
    QFETCH(QString, dialog);
    QFETCH(QString, version);
    QFETCH(bool, refused);
    // Unlike the script of writePairingAdb, this one takes its version from the row and lists no
    // device. No pairing is carried out here, so it does not answer "pair".
    m_fakes->write("adb",
                   "case \"$1\" in devices) printf 'List of devices attached\\n';; version) "
                   "printf 'Android Debug Bridge version 1.0.41\\nVersion %s\\n' "
                       + shellQuote(version) + ";; esac");
    const QString refusal = QStringLiteral("Error: adb 29.0.6 cannot pair devices; adb 30 or newer is needed");
    if (dialog == "code") {
        QVERIFY(openPairingRow("192.168.1.20:37215"));
        m_app->click(m_app->waitForItem("rowAction", "tip", QStringLiteral("Pair with code")));
    } else if (dialog == "address") {
        QObject *state = openScreen();
        QVERIFY(state);
        m_app->click("modeButton");
        QTRY_VERIFY(state->property("pairingMode").toBool());
        m_app->click("enterAddressAction");
    } else {
        QVERIFY(openScreen());
        m_app->click("pairQrAction");
    }
    // Nothing typed, nothing scanned: adb is asked as the dialog opens.
    QTRY_COMPARE(m_fakes->runs("adb").count(QStringList{"version"}), 1);
    // The script has to have ended before the dialog is judged. Otherwise, a check that no refusal
    // is shown could pass just because the answer was not there yet.
    QTRY_COMPARE(m_fakes->finishedRuns("adb"), int(m_fakes->runs("adb").size()));
    if (dialog == "qr") {
        auto *state = qobject_cast<PairQrState *>(m_app->find("pairQrState"));
        QVERIFY(state);
        // With an adb that is too old, the QR state fails at once and no code is drawn, so no
        // phone can scan one that leads nowhere.
        QTRY_COMPARE(state->failed(), refused);
        QCOMPARE(m_app->find("qrStatus")->property("text").toString().startsWith(refusal), refused);
        QCOMPARE(m_app->shown("qrCode"), !refused);
        // The QR dialog has no field to type into, so the rest does not apply to it.
        return;
    }
    if (refused) {
        QTRY_VERIFY(m_app->shown("pairingRefusal"));
        QVERIFY2(m_app->find("pairingRefusal")->property("text").toString().startsWith(refusal),
                 qPrintable(m_app->find("pairingRefusal")->property("text").toString()));
    } else {
        QVERIFY(!m_app->shown("pairingRefusal"));
    }
    // A complete code pairs only with an adb that can.
    if (dialog == "address") {
        typeInto("addressField", "192.168.1.20");
        typeInto("portField", "37215");
    }
    // The code is the last entry the dialog needs, so from here on the button depends on the adb
    // version alone.
    typeInto(dialog == "code" ? "pairingCodeField" : "manualCodeField", "482913");
    QCOMPARE(m_app->find(dialog == "code" ? "pairCodeSubmit" : "addressSubmit")->property("enabled").toBool(),
             !refused);
}

// A pairing whose phone announced no connect service: the phone is paired,
// so the dialog offers to connect it, not to pair it once more.
void TestConnect::qrDialogOffersConnectingAfterAPairing()
{
    writePairingAdb("Successfully paired to 192.168.1.20:37100 [guid=adb-R58M123ABC-x7Yz]");
    QVERIFY(openScreen());
    m_app->click("pairQrAction");
    QTRY_VERIFY(m_app->find("pairQrDialog") && m_app->find("pairQrDialog")->property("opened").toBool());
    // Guarded: a click that missed could close the dialog and its state.
    QPointer<PairQrState> state = qobject_cast<PairQrState *>(m_app->find("pairQrState"));
    QVERIFY(state);
    // Pairing still succeeds, but the search for the connect service ends at once. That gives the
    // state this test is about: failed and paired together.
    state->connectServiceWait = std::chrono::milliseconds(0);
    const QString name = state->payload().section(';', 1, 1).mid(2);
    // The pairing service is published once the browse for it runs, which is the order a real
    // phone would keep.
    QTRY_VERIFY(m_discovery->running.values().contains("_adb-tls-pairing._tcp"));
    m_discovery->publish(37100, QStringList{"192.168.1.20"}, name, "_adb-tls-pairing._tcp.");
    QTRY_VERIFY(state->failed());
    QVERIFY(state->property("paired").toBool());
    QVERIFY2(state->status().contains("announced no connect service"), qPrintable(state->status()));
    // Being paired decides which button a failure offers: Connect and not Try again, with the used
    // code no longer drawn.
    QVERIFY(!m_app->shown("qrTryAgain"));
    QVERIFY(m_app->shown("qrConnect"));
    QVERIFY(!m_app->shown("qrCode"));

    // The click below starts a new attempt with this value, so it has to be raised first. With
    // zero, the second attempt would end like the first.
    state->connectServiceWait = std::chrono::minutes(1);
    m_app->click("qrConnect");
    // The first attempt's browse may still be listed: wait for the new one's words.
    QTRY_VERIFY(state && state->status() == QStringLiteral("Paired. Connecting \u2026"));
    QTRY_VERIFY(m_discovery->running.values().contains("_adb-tls-connect._tcp"));
    m_discovery->publish(41005, QStringList{"192.168.1.20"}, "adb-R58M123ABC-x7Yz", "_adb-tls-connect._tcp.");
    QTRY_COMPARE(m_app->find("qrStatus")->property("text").toString(),
                 QStringLiteral("Connected to 192.168.1.20:41005"));
    QVERIFY(state->done());
    int pairs = 0;
    for (const QStringList &run : m_fakes->runs("adb"))
        pairs += run.value(0) == "pair" ? 1 : 0;
    // Still a single pair run: the second attempt must go straight to connecting.
    QCOMPARE(pairs, 1);
}

// A text that starts with "typed " is entered key by key and the others are pasted. The last
// column matters for the address field alone.
void TestConnect::pastedCodeAndAddressAreTaken_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("port"); // what the port field then holds, for the address
    QTest::newRow("code dialog, the code in pairs") << "pairingCodeField"
                                                    << "12 34 56"
                                                    << "123456"
                                                    << "";
    QTest::newRow("code dialog, blanks around") << "pairingCodeField"
                                                << " 482913 "
                                                << "482913"
                                                << "";
    // Blanks are taken out before counting, so "123 4567" is seven digits. A paste that does not
    // fit is refused whole, whereas typing seven digits keeps the first six.
    QTest::newRow("code dialog, seven digits refused") << "pairingCodeField"
                                                       << "123 4567"
                                                       << ""
                                                       << "";
    QTest::newRow("address dialog, the code in pairs") << "manualCodeField"
                                                       << "12 34 56"
                                                       << "123456"
                                                       << "";
    // A pasted address is split at the colon at once: the port moves to its own field and the host
    // stays.
    QTest::newRow("address and port") << "addressField"
                                      << "192.168.1.20:37215"
                                      << "192.168.1.20"
                                      << "37215";
    QTest::newRow("address alone") << "addressField"
                                   << "192.168.1.20"
                                   << "192.168.1.20"
                                   << "";
    // Typed by hand: left as typed (not split while the port is half typed), split on Enter.
    QTest::newRow("address and port, typed") << "addressField"
                                             << "typed 192.168.1.20:37215"
                                             << "192.168.1.20"
                                             << "37215";
}

void TestConnect::pastedCodeAndAddressAreTaken()
{
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    QFETCH(QString, port);
    writePairingAdb("Successfully paired");
    if (field == "pairingCodeField") {
        QVERIFY(openPairingRow("192.168.1.20:37215"));
        m_app->click(m_app->waitForItem("rowAction", "tip", QStringLiteral("Pair with code")));
        QTRY_VERIFY(m_app->find("pairCodeDialog") && m_app->find("pairCodeDialog")->property("opened").toBool());
    } else {
        QObject *state = openScreen();
        QVERIFY(state);
        m_app->click("modeButton");
        QTRY_VERIFY(state->property("pairingMode").toBool());
        m_app->click("enterAddressAction");
        QTRY_VERIFY(m_app->find("enterAddressDialog")
                    && m_app->find("enterAddressDialog")->property("opened").toBool());
    }
    QQuickItem *input = m_app->item(field);
    QVERIFY(input);
    // Its hint is readable on the dialog.
    const double ratio =
        contrastRatio(input->property("placeholderTextColor").value<QColor>(), Theme().surfaceContainerHigh());
    // 4.5 to 1 is the WCAG minimum for normal text at level AA.
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    m_app->click(input);
    QTRY_VERIFY(input->hasActiveFocus());
    // The marker tells the test how to enter the text and is not part of it; mid(6) cuts off its
    // six characters.
    if (pasted.startsWith("typed ")) {
        const QString typed = pasted.mid(6);
        for (QChar c : typed)
            QTest::keyClick(m_app->window(), c.toLatin1());
        QCOMPARE(input->property("text").toString(), typed);
        // The port field must still be empty at this point. A split after the first digit would
        // already have moved a 3 of 37215 there.
        QCOMPARE(m_app->find("portField")->property("text").toString(), QString());
        QTest::keyClick(m_app->window(), Qt::Key_Return);
    } else {
        QGuiApplication::clipboard()->setText(pasted);
        // Called by name because the field is known here only as a QQuickItem, which has no paste
        // of its own in C++.
        QVERIFY(QMetaObject::invokeMethod(input, "paste"));
    }
    QCOMPARE(input->property("text").toString(), kept);
    if (field == "addressField")
        QCOMPARE(m_app->find("portField")->property("text").toString(), port);
}

// The line is there only while the list has no rows. It goes when a service arrives and returns
// when the mode switch empties the list, now with the words for pairing.
void TestConnect::saysWhatItLooksFor()
{
    QObject *state = openScreen();
    QVERIFY(state);
    QTRY_VERIFY(m_app->shown("lookingForLine"));
    QCOMPARE(m_app->find("lookingForLine")->property("text").toString(),
             QStringLiteral("Looking for phones on this network with Wireless debugging on\u2026"));
    m_discovery->publish(41005, QStringList{"192.168.1.20"});
    QTRY_VERIFY(!m_app->shown("lookingForLine"));
    m_app->click("modeButton");
    QTRY_VERIFY(state->property("pairingMode").toBool());
    QTRY_VERIFY(m_app->shown("lookingForLine"));
    QCOMPARE(m_app->find("lookingForLine")->property("text").toString(),
             QStringLiteral("Looking for phones on this network that show Wireless debugging \u203a Pair device with "
                            "pairing code\u2026"));
}

BRINDLE_GUI_TEST_MAIN(TestConnect)
#include "tst_connect.moc"
