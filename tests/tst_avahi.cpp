#include "activityconnectstate.h"
#include "discovery.h"
#include "testsupport.h"

#include <QProcess>

using namespace brindle;

// The Avahi backend against a real, private daemon (tests/avahi-env.sh).
class TestAvahi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void resolvesAPublishedService();
    void onlyTheIPv4AddressBecomesARow();
    void pairingModeListsPairingServices();
    void survivesADaemonRestart();

private:
    QString m_state;
    std::unique_ptr<Discovery> m_discovery;
    QList<QProcess *> m_publishers;
    bool publish(const QStringList &args);
    void stopPublishers();
};

void TestAvahi::initTestCase()
{
    m_state = qEnvironmentVariable("BRINDLE_AVAHI_STATE");
    if (m_state.isEmpty())
        QSKIP("no test Avahi daemon (scripts/test starts one when run as root)");
}

void TestAvahi::cleanup()
{
    stopPublishers();
    Discovery::setInstance(nullptr);
    m_discovery.reset();
}

bool TestAvahi::publish(const QStringList &args)
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start("avahi-publish", args);
    m_publishers.append(process);
    QByteArray output;
    const bool established = QTest::qWaitFor(
        [process, &output] {
            output += process->readAll();
            return output.contains("Established under name") || process->state() == QProcess::NotRunning;
        },
        10000);
    if (!established || process->state() != QProcess::Running)
        qWarning("avahi-publish %s: %s", qPrintable(args.join(' ')), output.constData());
    return established && process->state() == QProcess::Running;
}

void TestAvahi::stopPublishers()
{
    for (QProcess *process : std::as_const(m_publishers)) {
        process->terminate();
        process->waitForFinished(3000);
        delete process;
    }
    m_publishers.clear();
}

void TestAvahi::resolvesAPublishedService()
{
    m_discovery = makeAvahiDiscovery();
    QVERIFY(m_discovery);
    QVERIFY(publish({"-s", "brindle-dev-1", "_adb-tls-connect._tcp", "37215"}));
    QList<ResolvedService> found;
    connect(m_discovery.get(), &Discovery::serviceResolved, this,
            [&found](const ResolvedService &s) { found.append(s); });
    awaitTask(m_discovery->startBrowse("_adb-tls-connect._tcp."));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(found.cbegin(), found.cend(),
                                         [](const ResolvedService &s) {
                                             return s.name == "brindle-dev-1" && s.port == 37215 && s.addresses
                                                 && s.addresses->contains("127.0.0.1");
                                         }),
                             10000);
    awaitTask(m_discovery->stopBrowse());
}

void TestAvahi::onlyTheIPv4AddressBecomesARow()
{
    m_discovery = makeAvahiDiscovery();
    Discovery::setInstance(m_discovery.get());
    QVERIFY(publish({"-a", "-R", "fake-dev.local", "198.51.100.7"}));
    QVERIFY(publish({"-a", "-R", "fake-dev.local", "2001:db8::7"}));
    QVERIFY(publish({"-s", "-H", "fake-dev.local", "dev-1", "_adb-tls-connect._tcp", "40001"}));
    ActivityConnectState state;
    awaitTask(state.initMDNS());
    QTRY_VERIFY_WITH_TIMEOUT(state.knownEndpoints().contains("198.51.100.7:40001"), 10000);
    QTest::qWait(1000); // every (interface, protocol) item has been resolved by now
    QCOMPARE(state.knownEndpoints().filter(":40001"), QStringList{"198.51.100.7:40001"});
}

void TestAvahi::pairingModeListsPairingServices()
{
    m_discovery = makeAvahiDiscovery();
    Discovery::setInstance(m_discovery.get());
    QVERIFY(publish({"-s", "brindle-pair", "_adb-tls-pairing._tcp", "41234"}));
    ActivityConnectState state;
    awaitTask(state.initMDNS());
    awaitTask(state.switchMode());
    QVERIFY(state.pairingMode());
    QTRY_VERIFY_WITH_TIMEOUT(state.knownEndpoints().contains("127.0.0.1:41234"), 10000);
}

void TestAvahi::survivesADaemonRestart()
{
    m_discovery = makeAvahiDiscovery();
    Discovery::setInstance(m_discovery.get());
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    QVERIFY(publish({"-s", "brindle-before", "_adb-tls-connect._tcp", "37998"}));
    awaitTask(state.initMDNS());
    QTRY_VERIFY_WITH_TIMEOUT(state.knownEndpoints().contains("127.0.0.1:37998"), 10000);

    const QString script = QFINDTESTDATA("avahi-env.sh");
    QFile pidFile(m_state + "/avahi.pid");
    if (!pidFile.open(QIODevice::ReadOnly))
        QSKIP("the daemon was not started by the tests");
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QCOMPARE(QProcess::execute("kill", {QString::number(pid)}), 0);
    // The screen says what happened...
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
    QVERIFY2(messages.first().first().toString().startsWith("Error: "),
             qPrintable(messages.first().first().toString()));
    stopPublishers();

    QCOMPARE(QProcess::execute("bash", {script, "start", m_state}), 0);
    QVERIFY(publish({"-s", "brindle-after", "_adb-tls-connect._tcp", "37999"}));
    // ...and lists services again once the daemon is back, without being told.
    QTRY_VERIFY_WITH_TIMEOUT(state.knownEndpoints().contains("127.0.0.1:37999"), 15000);
}

QTEST_GUILESS_MAIN(TestAvahi)
#include "tst_avahi.moc"
