// SPDX-License-Identifier: Apache-2.0
#include "activityconnectstate.h"
#include "wireless/discovery.h"
#include "devices/adbversion.h"
#include "tools/consolelog.h"
#include "pairqrstate.h"
#include "testsupport.h"

#include <QProcess>

using namespace brindle;

// The system's DNS-SD backend (Avahi's client library, or dns_sd.h over
// Avahi's compatibility library) against a real, private Avahi daemon
// (tests/avahi-env.sh).
class TestAvahi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void resolvesEveryIPv4Address_data();
    void resolvesEveryIPv4Address();
    void pairingModeListsPairingServices();
    void browsesOfTwoTypesAtOnce();
    void qrCodePairsThePublishedService();
    void survivesADaemonRestart();
    void reopeningWhileTheDaemonIsDownSaysSo();

private:
    // Folder named by BRINDLE_AVAHI_STATE. The restart tests read the daemon's pid from avahi.pid
    // in it and hand the same folder to avahi-env.sh.
    QString m_state;
    // Owns the backend, while Discovery::setInstance is given only the raw pointer; the instance
    // therefore has to be cleared before this is reset.
    std::unique_ptr<Discovery> m_discovery;
    // The connect screen asks adb which devices are connected: a fake one
    // answers, so no real adb server is started.
    std::unique_ptr<FakeTools> m_fakes;
    // One avahi-publish process per published record. A record lasts only as long as its process,
    // so these stay running until stopPublishers.
    QList<QProcess *> m_publishers;
    bool publish(const QStringList &args);
    static int browseItems(const QString &type, const QString &name);
    void stopPublishers();
};

void TestAvahi::initTestCase()
{
    m_state = qEnvironmentVariable("BRINDLE_AVAHI_STATE");
    // A skip in initTestCase skips the whole suite, so a machine without the private daemon or
    // without a backend reports no failures.
    if (m_state.isEmpty())
        QSKIP("no test Avahi daemon (scripts/test starts one when run as root)");
    if (!makeSystemDiscovery())
        QSKIP("this build has no DNS-SD backend");
}

void TestAvahi::init()
{
    failOnWarnings();
    m_fakes = std::make_unique<FakeTools>();
    // The fake folder is put before the rest of PATH, so adb is the fake one while the avahi-*
    // tools are still found in their usual place.
    m_fakes->putFirstOnPath();
    // The script answers by its first argument, and any other command prints nothing and succeeds.
    // The guid printed for pair is the name under which qrCodePairsThePublishedService publishes
    // its connect service.
    m_fakes->write("adb", R"SH(
case "$1" in
  devices) printf 'List of devices attached\n';;
  version) printf 'Android Debug Bridge version 1.0.41\nVersion 34.0.5-debian\n';;
  pair) printf 'Successfully paired to %s [guid=adb-R58M123ABC-x7Yz]\n' "$2";;
  connect) printf 'connected to %s\n' "$2";;
esac
)SH");
}

void TestAvahi::cleanup()
{
    stopPublishers();
    // Cleared before m_discovery is reset, or the global instance would point at a destroyed
    // object.
    Discovery::setInstance(nullptr);
    m_discovery.reset();
    m_fakes.reset();
}

bool TestAvahi::publish(const QStringList &args)
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start("avahi-publish", args);
    m_publishers.append(process);
    QByteArray output;
    // The wait ends on success or as soon as the process stops, so a refused record does not cost
    // the full ten seconds. Output is accumulated because the message can arrive in several
    // pieces.
    const bool established = QTest::qWaitFor(
        [process, &output] {
            output += process->readAll();
            return output.contains("Established under name") || process->state() == QProcess::NotRunning;
        },
        10000);
    // Having printed the success line is not enough: a process that has since exited no longer
    // holds its record. The warning carries the tool's own output into the test log.
    if (!established || process->state() != QProcess::Running)
        qWarning("avahi-publish %s: %s", qPrintable(args.join(' ')), output.constData());
    return established && process->state() == QProcess::Running;
}

void TestAvahi::stopPublishers()
{
    for (QProcess *process : std::as_const(m_publishers)) {
        // A polite termination lets the tool leave the daemon in order; deleting a QProcess that
        // is still running after three seconds kills it.
        process->terminate();
        process->waitForFinished(3000);
        delete process;
    }
    m_publishers.clear();
}

int TestAvahi::browseItems(const QString &type, const QString &name)
{
    // What another client of the daemon sees: one item per (interface, protocol).
    QProcess browse;
    // With -t the tool exits after listing what is known, and with -p it prints fields separated
    // by semicolons.
    browse.start("avahi-browse", {"-t", "-p", type});
    // A tool that fails to start or to finish gives -1, which callers reject together with 0 by
    // asking for more than zero.
    if (!browse.waitForFinished(10000))
        return -1;
    int items = 0;
    for (const QByteArray &line : browse.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(';');
        // Only "+" lines announce an item, and the name is the fourth field. For example,
        // "+;lo;IPv4;dev-1;_adb-tls-connect._tcp;local" adds one for dev-1; the same service seen
        // over IPv6 adds another.
        if (fields.size() > 3 && fields[0] == "+" && QString::fromUtf8(fields[3]) == name)
            ++items;
    }
    return items;
}

void TestAvahi::resolvesEveryIPv4Address_data()
{
    // Each entry of hostRecords is one avahi-publish call that gives a host an address. An empty
    // list means that the service sits on the daemon's own host. The addresses must be written in
    // sorted order, because the test compares them with a sorted list.
    QTest::addColumn<QList<QStringList>>("hostRecords");
    QTest::addColumn<QStringList>("service");
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("the daemon's own host, 127.0.0.1 and ::1")
        << QList<QStringList>{} << QStringList{"-s", "brindle-own", "_adb-tls-connect._tcp", "37215"}
        << QStringList{"127.0.0.1"};
    QTest::newRow("a host with two IPv4 addresses")
        << QList<QStringList>{{"-a", "-R", "fake-dev.local", "198.51.100.7"},
                              {"-a", "-R", "fake-dev.local", "198.51.100.8"}}
        << QStringList{"-s", "-H", "fake-dev.local", "dev-1", "_adb-tls-connect._tcp", "40001"}
        << QStringList{"198.51.100.7", "198.51.100.8"};
    // The IPv6 address is published but not expected: answers may name IPv4 addresses only.
    QTest::newRow("a host with IPv6 and IPv4 addresses")
        << QList<QStringList>{{"-a", "-R", "fake-six.local", "2001:db8::9"},
                              {"-a", "-R", "fake-six.local", "198.51.100.9"}}
        << QStringList{"-s", "-H", "fake-six.local", "dev-6", "_adb-tls-connect._tcp", "40006"}
        << QStringList{"198.51.100.9"};
}

void TestAvahi::resolvesEveryIPv4Address()
{
    QFETCH(QList<QStringList>, hostRecords);
    QFETCH(QStringList, service);
    QFETCH(QStringList, addresses);
    // Name, type and port are the last three arguments, whatever options precede them. With six
    // arguments the name is at index 3 (dev-1), with four it is at index 1 (brindle-own).
    const QString name = service[service.size() - 3];
    const QString port = service.last();
    // The address records go first, since a service published with -H refers to a host that should
    // already resolve.
    for (const QStringList &record : hostRecords)
        QVERIFY(publish(record));
    QVERIFY(publish(service));
    // Counted before the backend browses, to serve below as the least number of answers to wait
    // for.
    const int items = browseItems("_adb-tls-connect._tcp", name);
    QVERIFY(items > 0);

    m_discovery = makeSystemDiscovery();
    QVERIFY(m_discovery);
    Discovery::setInstance(m_discovery.get());
    QList<ResolvedService> found;
    // Connected before initMDNS starts browsing, so that the first answers are not missed. The
    // filter on the name ignores other services of the same type.
    connect(m_discovery.get(), &Discovery::serviceResolved, this, [&found, name](const ResolvedService &s) {
        if (s.name == name)
            found.append(s);
    });
    ActivityConnectState state;
    awaitTask(state.initMDNS());
    // Between them the answers name every IPv4 address of the host (a
    // backend may report them as they come), every item is answered...
    const auto reported = [&found] {
        QStringList all;
        for (const ResolvedService &s : std::as_const(found)) {
            for (const QString &address : s.addresses.value_or(QStringList{})) {
                if (!all.contains(address))
                    all.append(address);
            }
        }
        all.sort();
        return all;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reported(), addresses, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(found.size() >= items, 10000);
    // ...and no answer names anything else.
    for (const ResolvedService &s : std::as_const(found)) {
        QCOMPARE(s.serviceType, QStringLiteral("_adb-tls-connect._tcp"));
        QCOMPARE(s.port, port.toInt());
        QVERIFY(s.addresses);
        for (const QString &address : *s.addresses)
            QVERIFY2(addresses.contains(address), qPrintable(address));
    }
    QStringList endpoints;
    for (const QString &address : addresses)
        endpoints.append(address + ":" + port);
    // The port picks out this service's rows. They are kept in the screen's order until the check
    // of the first row is done.
    QStringList rows = state.knownEndpoints().filter(":" + port);
    // The address that the daemon serves first comes first (the native
    // client's order; the dns_sd.h layer reports addresses as they come).
#ifndef BRINDLE_HAVE_DNSSD
    if (!hostRecords.isEmpty()) {
        // The daemon is asked which address it gives first for the host, whose name is the third
        // argument of the record. Its reply is the name, a tab and the address, so the part after
        // the tab is compared with the first row.
        QProcess resolve;
        resolve.start("avahi-resolve", {"-4", "-n", hostRecords.first().value(2)});
        QVERIFY(resolve.waitForFinished(10000));
        const QString first = QString::fromUtf8(resolve.readAllStandardOutput()).section('\t', 1).trimmed();
        QCOMPARE(rows.value(0), first + ":" + port);
    }
#endif
    // Sorting comes only now, because the check above depends on the order. The comparison is
    // exact, so an endpoint listed twice fails as well as a missing one.
    rows.sort();
    QCOMPARE(rows, endpoints);
}

void TestAvahi::pairingModeListsPairingServices()
{
    m_discovery = makeSystemDiscovery();
    Discovery::setInstance(m_discovery.get());
    QVERIFY(publish({"-s", "brindle-pair", "_adb-tls-pairing._tcp", "41234"}));
    ActivityConnectState state;
    awaitTask(state.initMDNS());
    // The screen starts out listing connect services, so one switch brings it to pairing mode; the
    // next line makes sure of that before the rows are judged.
    awaitTask(state.switchMode());
    QVERIFY(state.pairingMode());
    QTRY_VERIFY_WITH_TIMEOUT(state.knownEndpoints().contains("127.0.0.1:41234"), 10000);
}

void TestAvahi::browsesOfTwoTypesAtOnce()
{
    m_discovery = makeSystemDiscovery();
    QVERIFY(m_discovery);
    QVERIFY(publish({"-s", "brindle-both-c", "_adb-tls-connect._tcp", "37301"}));
    QVERIFY(publish({"-s", "brindle-both-p", "_adb-tls-pairing._tcp", "37302"}));
    QList<ResolvedService> found;
    // Both browses report through this one signal, so only the service type in an answer tells
    // them apart.
    connect(m_discovery.get(), &Discovery::serviceResolved, this,
            [&found](const ResolvedService &s) { found.append(s); });
    // The types under which each service arrived.
    const auto typesOf = [&found](const QString &name) {
        QSet<QString> types;
        for (const ResolvedService &s : std::as_const(found)) {
            if (s.name == name)
                types.insert(s.serviceType);
        }
        return types;
    };
    // The types are asked for with a trailing dot, while the answers are expected without it.
    const Discovery::BrowseId connectBrowse = awaitTask(m_discovery->startBrowse("_adb-tls-connect._tcp."));
    const Discovery::BrowseId pairingBrowse = awaitTask(m_discovery->startBrowse("_adb-tls-pairing._tcp."));
    QVERIFY(connectBrowse != pairingBrowse);
    QTRY_VERIFY_WITH_TIMEOUT(!typesOf("brindle-both-c").isEmpty() && !typesOf("brindle-both-p").isEmpty(), 10000);
    // Compared as whole sets: a service also delivered under the other type would give two entries
    // and fail.
    QCOMPARE(typesOf("brindle-both-c"), QSet<QString>{"_adb-tls-connect._tcp"});
    QCOMPARE(typesOf("brindle-both-p"), QSet<QString>{"_adb-tls-pairing._tcp"});

    // Ending one browse leaves the other delivering.
    awaitTask(m_discovery->stopBrowse(connectBrowse));
    // Published after the connect browse has ended, so its arrival shows that the pairing browse
    // is still live and not merely that an old answer was kept.
    QVERIFY(publish({"-s", "brindle-both-p2", "_adb-tls-pairing._tcp", "37303"}));
    QTRY_COMPARE_WITH_TIMEOUT(typesOf("brindle-both-p2"), QSet<QString>{"_adb-tls-pairing._tcp"}, 10000);
    awaitTask(m_discovery->stopBrowse(pairingBrowse));
}

// The QR dialog's wait, through the real daemon: a pairing service of
// another name is passed over; the one named in the code is paired with the
// code's password, then the same host's connect service is connected.
void TestAvahi::qrCodePairsThePublishedService()
{
    forgetAdbVersion();
    m_discovery = makeSystemDiscovery();
    Discovery::setInstance(m_discovery.get());
    PairQrState state;
    QSignalSpy devices(&state, &PairQrState::devicesChanged);
    state.start();
    // The payload is split at semicolons: the second field holds the name and the third the
    // password, each behind a two-character prefix that mid(2) drops. The check below also catches
    // a payload of another shape.
    const QString name = state.payload().section(';', 1, 1).mid(2);
    const QString password = state.payload().section(';', 2, 2).mid(2);
    QVERIFY2(name.startsWith("brindle-") && password.size() == 12, qPrintable(state.payload()));

    QVERIFY(publish({"-s", "brindle-someone-else", "_adb-tls-pairing._tcp", "37401"}));
    // Makes sure that the daemon already offers the wrong service before the right one appears, so
    // passing it over is really put to the test.
    QCOMPARE(browseItems("_adb-tls-pairing._tcp", "brindle-someone-else") > 0, true);
    // Published before the named pairing service, so that there is something to connect to as soon
    // as pairing succeeds.
    QVERIFY(publish({"-s", "adb-R58M123ABC-x7Yz", "_adb-tls-connect._tcp", "37403"}));
    QVERIFY(publish({"-s", name, "_adb-tls-pairing._tcp", "37402"}));
    // Stopping on failure too lets the next check print the status at once instead of running into
    // the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(state.done() || state.failed(), 20000);
    QVERIFY2(state.done(), qPrintable(state.status()));
    QCOMPARE(state.status(), QStringLiteral("Connected to 127.0.0.1:37403"));
    QList<QStringList> pairsAndConnects;
    // The fake adb records its other calls as well, so only pair and connect are kept. The exact
    // comparison then shows that port 37401 was never tried and that pairing came before
    // connecting.
    for (const QStringList &run : m_fakes->runs("adb")) {
        if (run.value(0) == "pair" || run.value(0) == "connect")
            pairsAndConnects.append(run);
    }
    QCOMPARE(pairsAndConnects,
             (QList<QStringList>{{"pair", "127.0.0.1:37402", password}, {"connect", "127.0.0.1:37403"}}));
    QCOMPARE(devices.size(), 2);
    // The password is passed to adb as an argument, yet it must not show up in any console log
    // entry.
    for (qsizetype i = 0; i < ConsoleLog::instance()->size(); ++i)
        QVERIFY(!ConsoleLog::instance()->at(i).contains(password));
    Discovery::setInstance(nullptr);
}

void TestAvahi::survivesADaemonRestart()
{
#ifdef BRINDLE_HAVE_DNSSD
    QSKIP("Avahi's dns_sd.h compatibility library cannot follow a daemon restart");
#endif
    m_discovery = makeSystemDiscovery();
    Discovery::setInstance(m_discovery.get());
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    QVERIFY(publish({"-s", "brindle-before", "_adb-tls-connect._tcp", "37998"}));
    awaitTask(state.initMDNS());
    QTRY_VERIFY_WITH_TIMEOUT(state.knownEndpoints().contains("127.0.0.1:37998"), 10000);

    const QString script = QFINDTESTDATA("avahi-env.sh");
    QFile pidFile(m_state + "/avahi.pid");
    // Without a pid file the daemon belongs to someone else, so it is left alone and the test is
    // skipped.
    if (!pidFile.open(QIODevice::ReadOnly))
        QSKIP("the daemon was not started by the tests");
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QCOMPARE(QProcess::execute("kill", {QString::number(pid)}), 0);
    // The screen says what happened...
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
    QVERIFY2(messages.first().first().toString().startsWith("Error: "),
             qPrintable(messages.first().first().toString()));
    // These processes were registered with the daemon that was just killed; they are cleared away
    // before new ones are started.
    stopPublishers();

    QCOMPARE(QProcess::execute("bash", {script, "start", m_state}), 0);
    // A new name and port are used, so a leftover row for 37998 cannot satisfy the wait below.
    QVERIFY(publish({"-s", "brindle-after", "_adb-tls-connect._tcp", "37999"}));
    // ...and lists services again once the daemon is back, without being told.
    QTRY_VERIFY_WITH_TIMEOUT(state.knownEndpoints().contains("127.0.0.1:37999"), 15000);
}

// The first opening hears that the daemon went away; one opened afterwards,
// and the QR code's wait, must hear it too rather than wait in silence.
void TestAvahi::reopeningWhileTheDaemonIsDownSaysSo()
{
#ifdef BRINDLE_HAVE_DNSSD
    QSKIP("Avahi's dns_sd.h compatibility library cannot follow a daemon restart");
#endif
    m_discovery = makeSystemDiscovery();
    Discovery::setInstance(m_discovery.get());
    // Held by pointer so that this screen can be closed halfway, before the second one opens.
    auto first = std::make_unique<ActivityConnectState>();
    QSignalSpy firstMessages(first.get(), &StateBase::transientMessage);
    awaitTask(first->initMDNS());

    const QString script = QFINDTESTDATA("avahi-env.sh");
    QFile pidFile(m_state + "/avahi.pid");
    if (!pidFile.open(QIODevice::ReadOnly))
        QSKIP("the daemon was not started by the tests");
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QCOMPARE(QProcess::execute("kill", {QString::number(pid)}), 0);
    // The new client waits for a daemon (the first screen is told so).
    const auto waiting = [&firstMessages] {
        // All messages are searched, since the notice about waiting need not be the first one.
        for (const QList<QVariant> &message : std::as_const(firstMessages)) {
            if (message.first().toString().contains("waiting for it"))
                return true;
        }
        return false;
    };
    // The daemon must be known to be gone before the second screen opens; otherwise that screen
    // could hear of the loss as it happens, which is the case already covered by the first.
    QTRY_VERIFY_WITH_TIMEOUT(waiting(), 10000);
    first.reset();

    ActivityConnectState again;
    QSignalSpy messages(&again, &StateBase::transientMessage);
    awaitTask(again.initMDNS());
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
    QVERIFY2(messages.first().first().toString().startsWith("Error: "),
             qPrintable(messages.first().first().toString()));
    QVERIFY2(messages.first().first().toString().contains("Avahi daemon is not running"),
             qPrintable(messages.first().first().toString()));

    QObject owner;
    QString failure;
    try {
        // The filter accepts any service, so nothing but a failure should end this wait. The text
        // is checked afterwards because running out of the thirty seconds is a failure as well,
        // and a different one.
        awaitTask(waitForService(
            m_discovery.get(), QString::fromLatin1(pairingServiceType), [](const ResolvedService &) { return true; },
            std::chrono::seconds(30), &owner));
    } catch (const Failure &error) {
        failure = error.message();
    }
    QVERIFY2(failure.contains("Avahi daemon is not running"), qPrintable(failure));

    // The daemon is brought back so that whatever uses it next finds it running.
    QCOMPARE(QProcess::execute("bash", {script, "start", m_state}), 0);
}

// A core application without a GUI is enough: the processes, signals and timed waits need an event
// loop but no window.
QTEST_GUILESS_MAIN(TestAvahi)
#include "tst_avahi.moc"
