#include "activityconnectstate.h"
#include "discovery.h"
#include "adboutput.h"
#include "apkmanifest.h"
#include "errors.h"
#include "lines.h"
#include "validation.h"
#include "versioncode.h"
#include "adbversion.h"
#include "testsupport.h"

#include <QCoroSignal>

using namespace brindle;

// A discovery facility the test drives: it records requests, can hold a
// start until released, and can refuse.
class FakeDiscovery : public Discovery {
    Q_OBJECT
public:
    FakeDiscovery() { Discovery::setInstance(this); }
    ~FakeDiscovery() override { Discovery::setInstance(nullptr); }
    QStringList calls;
    bool holdStart = false;
    bool refuseStart = false;
    // The browses started and not stopped, by id: their types.
    QMap<BrowseId, QString> running;

    QCoro::Task<BrowseId> startBrowse(QString type) override
    {
        calls.append("start " + type);
        const BrowseId id = ++m_lastId;
        m_lastType = canonicalType(type);
        QPointer self(this);
        if (holdStart)
            co_await qCoro(this, &FakeDiscovery::released);
        if (!self)
            co_return BrowseId(0);
        if (refuseStart)
            throw Failure("browse refused");
        running.insert(id, canonicalType(type));
        co_return id;
    }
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
        Q_EMIT serviceResolved(
            ResolvedService{type.isEmpty() ? m_lastType : canonicalType(type), name, port, std::move(addresses)});
    }

Q_SIGNALS:
    void released();

private:
    BrowseId m_lastId = 0;
    QString m_lastType;
};

class TestConnect : public QObject {
    Q_OBJECT

private Q_SLOTS:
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

private:
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<FakeDiscovery> m_discovery;
    std::unique_ptr<AppUnderTest> m_app;
    QObject *openScreen();
    QStringList rows() const;
    void tapRow(const QString &endpoint);
};

void TestConnect::init()
{
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
    m_fakes->write("adb",
                   "case \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\n';; "
                   "kill-server) printf 'killed\\n';; esac");
    m_fakes->write("x-terminal-emulator", "exit 0");
    m_discovery = std::make_unique<FakeDiscovery>();
    forgetAdbVersion();
}

void TestConnect::cleanup()
{
    m_app.reset();
    m_discovery.reset();
    m_fakes.reset();
}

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

QStringList TestConnect::rows() const
{
    auto *state =
        qobject_cast<ActivityConnectState *>(m_app->find("connectPage")->property("pageState").value<QObject *>());
    return state->serviceTiles()->stringList();
}

void TestConnect::tapRow(const QString &endpoint)
{
    QQuickItem *row = m_app->waitForItem("endpointRow", "endpoint", endpoint);
    if (!row)
        QFAIL(qPrintable("no row " + endpoint));
    m_app->click(row);
}

void TestConnect::services_data()
{
    QTest::addColumn<QList<std::optional<QStringList>>>("services");
    QTest::addColumn<QStringList>("endpoints");
    using Services = QList<std::optional<QStringList>>;
    QTest::newRow("IPv4 beside IPv6") << Services{QStringList{"192.168.1.20", "fe80::1"}}
                                      << QStringList{"192.168.1.20:37215"};
    QTest::newRow("two IPv4 addresses in order")
        << Services{QStringList{"10.0.0.2", "10.0.0.1"}} << QStringList{"10.0.0.2:37215", "10.0.0.1:37215"};
    QTest::newRow("the same service twice")
        << Services{QStringList{"10.0.0.2"}, QStringList{"10.0.0.2"}} << QStringList{"10.0.0.2:37215"};
    QTest::newRow("only IPv6") << Services{QStringList{"fe80::1", "2001:db8::7"}} << QStringList{};
    QTest::newRow("no addresses") << Services{std::nullopt} << QStringList{};
}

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
    QCOMPARE(state.serviceTiles()->stringList(), endpoints);
}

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

void TestConnect::rowAddedDuringSwitchActsInTheModeOfTheTap()
{
    QObject *state = openScreen();
    QVERIFY(state);
    m_discovery->holdStart = true;
    m_app->click("modeButton");
    QTRY_COMPARE(m_discovery->calls.last(), QStringLiteral("start _adb-tls-pairing._tcp."));
    m_discovery->publish(41000, QStringList{"10.1.2.3"});
    QTRY_COMPARE(rows(), QStringList{"10.1.2.3:41000"});
    tapRow("10.1.2.3:41000");
    QTRY_COMPARE(m_fakes->runs("x-terminal-emulator").size(), 1);
    QCOMPARE(m_fakes->runs("x-terminal-emulator")[0], (QStringList{"-e", "adb", "connect", "10.1.2.3:41000"}));

    Q_EMIT m_discovery->released();
    QTRY_VERIFY(state->property("pairingMode").toBool());
    QCOMPARE(rows(), QStringList{"10.1.2.3:41000"});
    tapRow("10.1.2.3:41000");
    QTRY_COMPARE(m_fakes->runs("x-terminal-emulator").size(), 2);
    QCOMPARE(m_fakes->runs("x-terminal-emulator")[1], (QStringList{"-e", "adb", "pair", "10.1.2.3:41000"}));
}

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

void TestConnect::twoQuickPressesSwitchOnce()
{
    QObject *state = openScreen();
    QVERIFY(state);
    QSignalSpy messages(state, SIGNAL(transientMessage(QString)));
    m_discovery->holdStart = true;
    m_app->click("modeButton");
    m_app->click("modeButton");
    QTRY_COMPARE(m_discovery->calls.count("start _adb-tls-pairing._tcp."), 2);
    Q_EMIT m_discovery->released();
    QTRY_COMPARE(messages.size(), 2);
    QVERIFY(state->property("pairingMode").toBool());
    // The screen keeps one browse, of the type it asked for last.
    QCOMPARE(m_discovery->running.values(), QStringList{"_adb-tls-pairing._tcp"});
}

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
    pairingMessages.clear();
    QCOMPARE(m_discovery->running.size(), 2);

    m_discovery->publish(37215, QStringList{"192.168.1.20"}, "tv", "_adb-tls-connect._tcp.");
    m_discovery->publish(41000, QStringList{"192.168.1.30"}, "phone", "_adb-tls-pairing._tcp");
    QCOMPARE(connecting.knownEndpoints(), QStringList{"192.168.1.20:37215"});
    QCOMPARE(connecting.serviceNames(), QStringList{"tv"});
    QCOMPARE(pairing.knownEndpoints(), QStringList{"192.168.1.30:41000"});
    QCOMPARE(pairing.serviceNames(), QStringList{"phone"});

    // A failure of one browse goes to its screen; one of the whole facility to both.
    Q_EMIT m_discovery->errorOccurred({"_adb-tls-pairing._tcp", "phone", "cannot resolve phone: Timeout reached"});
    Q_EMIT m_discovery->errorOccurred({{}, {}, "DNS-SD failed: Daemon connection failed"});
    const auto texts = [](const QSignalSpy &spy) {
        QStringList all;
        for (const QList<QVariant> &args : spy)
            all.append(args[0].toString());
        return all;
    };
    QCOMPARE(texts(connectingMessages), QStringList{"Error: DNS-SD failed: Daemon connection failed"});
    QCOMPARE(texts(pairingMessages),
             (QStringList{"Error: cannot resolve phone: Timeout reached",
                          "Error: DNS-SD failed: Daemon connection failed"}));
}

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
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    QTRY_COMPARE(rows().size(), 1);
    tapRow("192.168.1.20:37215");
    QTRY_COMPARE(m_fakes->runs("x-terminal-emulator").size(), 1);
    QCOMPARE(m_fakes->runs("x-terminal-emulator")[0], (QStringList{"-e", "adb", verb, "192.168.1.20:37215"}));
}

void TestConnect::restartAdbAndRescanOnReturn()
{
    QVERIFY(openScreen());
    m_app->click("restartAdbAction");
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("killed\n"));
    QVERIFY(m_fakes->runs("adb").contains(QStringList{"kill-server"}));
    const int scans = m_fakes->runs("adb").count(QStringList{"devices"});
    m_app->click("backButton");
    QVERIFY(m_app->waitStackIdle());
    QTRY_COMPARE(m_fakes->runs("adb").count(QStringList{"devices"}), scans + 1);
    QVERIFY(m_app->shown("homePage"));
}

void TestConnect::lateEventsAfterClose()
{
    QVERIFY(openScreen());
    m_discovery->holdStart = true;
    m_app->click("modeButton");
    QTRY_COMPARE(m_discovery->calls.size(), 3);
    m_app->click("backButton");
    QVERIFY(m_app->waitStackIdle());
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
    qunsetenv("TERMINAL");
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    m_discovery->publish(37215, QStringList{"192.168.1.20"});
    awaitTask(state.tapEndpoint("192.168.1.20:37215"));
    awaitTask(state.tapEndpoint("1.2.3.4:5;reboot"));
    m_fakes->putFirstOnPath();
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[0][0].toString().startsWith("Error: no terminal program found"));
    QVERIFY(messages[1][0].toString().contains("not an IPv4 address and port"));
}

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
    m_fakes->write("adb",
                   "[ \"$1\" = version ] && printf 'Android Debug Bridge version 1.0.41\\nVersion %s\\n' "
                       + shellQuote(version));
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    if (pairing)
        awaitTask(state.switchMode());
    messages.clear();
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
    QCOMPARE(m_fakes->runs("adb").count(QStringList{"version"}), pairing ? 1 : 0);
}

void TestConnect::buildWithoutBackend()
{
    const std::unique_ptr<Discovery> none = makeUnavailableDiscovery();
    Discovery::setInstance(none.get());
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    Discovery::setInstance(m_discovery.get());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString(), QStringLiteral("Error: DNS-SD is not available on this platform"));
    // The screen stays usable: the mode still switches.
    awaitTask(state.switchMode());
    QVERIFY(state.pairingMode());
}

BRINDLE_GUI_TEST_MAIN(TestConnect)
#include "tst_connect.moc"
