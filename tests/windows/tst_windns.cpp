// SPDX-License-Identifier: Apache-2.0
// Windows' own DNS-SD backend, against a stand-in for dnsapi.dll
// (fakednsapi.cpp) whose callbacks come on a thread of its own as Windows'
// do; and what discovery says when the functions or Bonjour are missing.
#include "activityconnectstate.h"
#include "tools/console.h"
#include "wireless/discovery.h"
#include "tools/errors.h"
#include "fakedns.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>

using namespace brindle;

namespace {

// The full instance name, as Windows' functions pass it: instance, service type and domain in one
// string. The backend has to take it apart; the cases expect the name "Phone" and the type
// "_adb-tls-connect._tcp" from it.
const wchar_t *const phone = L"Phone._adb-tls-connect._tcp.local";

// How long a wait may take before it counts as failed, under a busy Wine.
// Only a limit: every wait ends at its event.
constexpr int wineLimit = 60000;

} // namespace

class TestWinDns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void rowPerAddressOfTheHost_data();
    void rowPerAddressOfTheHost();
    void serviceThatGoesAwayIsResolvedWhenItReturns();
    void callbackDueAfterTheBrowseEnded_data();
    void callbackDueAfterTheBrowseEnded();
    void refusedBrowseIsAnError();
    void bonjourWhenWindowsHasNone();
    void saysWhatIsMissing_data();
    void saysWhatIsMissing();

private:
    std::unique_ptr<Discovery> makeDiscovery() const;
    FakeDns m_fake;
    std::unique_ptr<Discovery> m_discovery;
};

void TestWinDns::initTestCase() { QVERIFY2(m_fake.ok, qPrintable(FakeDns::path())); }

void TestWinDns::init()
{
    failOnWarnings();
    m_fake.reset();
    m_fake.holdAfter(-1);
}

// Runs after a failed case too, so the order matters. The hold is lifted first, as a case may have
// stopped with a callback still held. The shared instance is cleared before the backend it points
// to is deleted. Only after settle() does the count of open requests mean anything.
void TestWinDns::cleanup()
{
    m_fake.holdAfter(-1);
    Discovery::setInstance(nullptr);
    m_discovery.reset();
    m_fake.settle();
    // Whatever the case did, nothing is left running in the DLL.
    QCOMPARE(m_fake.openRequests(), 0);
}

std::unique_ptr<Discovery> TestWinDns::makeDiscovery() const
{
    return makeWindowsDiscovery(nullptr, {FakeDns::path(), FakeDns::absentPath()});
}

void TestWinDns::rowPerAddressOfTheHost_data()
{
    QTest::addColumn<QByteArray>("addresses");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("one address") << QByteArray("192.168.1.20") << QStringList{"192.168.1.20:37215"};
    QTest::newRow("two addresses, in their order")
        << QByteArray("192.168.1.20,10.0.0.7") << QStringList{"192.168.1.20:37215", "10.0.0.7:37215"};
    QTest::newRow("no address") << QByteArray() << QStringList{};
}

void TestWinDns::rowPerAddressOfTheHost()
{
    QFETCH(QByteArray, addresses);
    QFETCH(QStringList, rows);
    m_fake.setHost(L"phone-7.local", addresses.constData());
    m_fake.announce(phone, L"phone-7.local", 37215);
    m_discovery = makeDiscovery();
    // Set before the state is made, which is not handed a backend and has to find this one by
    // itself.
    Discovery::setInstance(m_discovery.get());
    QSignalSpy resolved(m_discovery.get(), &Discovery::serviceResolved);
    ActivityConnectState state;
    QCOMPARE(state.discoveryText(), QStringLiteral("Finding devices with Windows\u2019 own DNS-SD (fakednsapi.dll)"));
    awaitTask(state.initMDNS());
    QTRY_COMPARE_WITH_TIMEOUT(resolved.size(), 1, wineLimit);
    const auto service = resolved[0][0].value<ResolvedService>();
    QCOMPARE(service.serviceType, QStringLiteral("_adb-tls-connect._tcp"));
    QCOMPARE(service.name, QStringLiteral("Phone"));
    QCOMPARE(service.port, 37215);
    if (rows.isEmpty())
        QVERIFY(!service.addresses); // absent, not an empty list
    QCOMPARE(state.knownEndpoints(), rows);
}

void TestWinDns::serviceThatGoesAwayIsResolvedWhenItReturns()
{
    m_fake.setHost(L"phone-7.local", "192.168.1.20");
    m_discovery = makeDiscovery();
    QSignalSpy resolved(m_discovery.get(), &Discovery::serviceResolved);
    QSignalSpy errors(m_discovery.get(), &Discovery::errorOccurred);
    const Discovery::BrowseId browse = awaitTask(m_discovery->startBrowse("_adb-tls-connect._tcp."));
    m_fake.announce(phone, L"phone-7.local", 37215);
    QTRY_COMPARE_WITH_TIMEOUT(resolved.size(), 1, wineLimit);

    // Announced again while it is there: not resolved again.
    m_fake.announce(phone, L"phone-7.local", 37215);
    // That nothing happens has no event to wait for. settle() lets the repeated announcement come
    // through first; without it the count could still be 1 merely because it was read too early.
    m_fake.settle();
    QCOMPARE(m_fake.resolveCalls(), 1);

    // Gone: no event; back on another port: resolved anew.
    m_fake.withdraw(phone);
    m_fake.settle();
    QCOMPARE(resolved.size(), 1);
    // Another port than the first time, so that an old answer given again would not pass for a new
    // resolve.
    m_fake.announce(phone, L"phone-7.local", 40001);
    QTRY_COMPARE_WITH_TIMEOUT(resolved.size(), 2, wineLimit);
    QCOMPARE(resolved[1][0].value<ResolvedService>().port, 40001);
    // Two for three announcements: the first and the one after the withdrawal.
    QCOMPARE(m_fake.resolveCalls(), 2);
    QVERIFY(errors.isEmpty());
    awaitTask(m_discovery->stopBrowse(browse));
}

void TestWinDns::callbackDueAfterTheBrowseEnded_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("deleteBackend");
    // 0: the browse's announcement is due; 1: it came, and the resolve's answer is due.
    QTest::newRow("announcement due, browse stopped") << 0 << false;
    QTest::newRow("resolve answer due, browse stopped") << 1 << false;
    QTest::newRow("announcement due, backend deleted") << 0 << true;
    QTest::newRow("resolve answer due, backend deleted") << 1 << true;
}

void TestWinDns::callbackDueAfterTheBrowseEnded()
{
    QFETCH(int, passes);
    QFETCH(bool, deleteBackend);
    m_fake.setHost(L"phone-7.local", "192.168.1.20");
    m_discovery = makeDiscovery();
    QSignalSpy resolved(m_discovery.get(), &Discovery::serviceResolved);
    QSignalSpy errors(m_discovery.get(), &Discovery::errorOccurred);
    const Discovery::BrowseId browse = awaitTask(m_discovery->startBrowse("_adb-tls-connect._tcp."));
    // Set after the browse has started and before the announcement, so that the announcement is
    // the first callback counted.
    m_fake.holdAfter(passes);
    m_fake.announce(phone, L"phone-7.local", 37215);
    // Spins the event loop, which takes the announcement and starts the resolve.
    QTRY_VERIFY_WITH_TIMEOUT(m_fake.waiting(), wineLimit);
    QCOMPARE(m_fake.resolveCalls(), passes);

    // Both ways of ending must cancel what is open: stopBrowse() for a backend that lives on, the
    // destructor for one that does not.
    if (deleteBackend)
        m_discovery.reset();
    else
        awaitTask(m_discovery->stopBrowse(browse));
    // Checked while the callback is still held: the requests must be closed without waiting for
    // it.
    QCOMPARE(m_fake.openRequests(), 0);
    // Now the held callback runs, after its browse has ended and, in half of the rows, after the
    // backend itself is gone.
    m_fake.holdAfter(-1);
    m_fake.settle();
    // The late callback reached nobody: nothing arrived, nothing was started.
    QCOMPARE(m_fake.resolveCalls(), passes);
    // The spies keep their own lists, so they can be read even when the backend they watched is
    // deleted.
    QVERIFY(resolved.isEmpty());
    QVERIFY(errors.isEmpty());
}

void TestWinDns::refusedBrowseIsAnError()
{
    m_discovery = makeDiscovery();
    Discovery::setInstance(m_discovery.get());
    m_fake.refuseBrowse(ERROR_ACCESS_DENIED);
    ActivityConnectState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    QCOMPARE(messages.size(), 1);
    const QString message = messages[0][0].toString();
    // Only the start and the end are compared, which leaves the text between them open.
    // ERROR_ACCESS_DENIED is 5, hence the " (5)".
    QVERIFY2(message.startsWith(errorText("cannot browse _adb-tls-connect._tcp: ")), qPrintable(message));
    QVERIFY2(message.endsWith(" (5)"), qPrintable(message));
}

// Bonjour's dnssd.dll, loaded at run time, with a socket per reference
// that the Qt event loop watches (fakednssd.cpp).
void TestWinDns::bonjourWhenWindowsHasNone()
{
    const QString bonjour = QCoreApplication::applicationDirPath() + QStringLiteral("/fakednssd.dll");
    // Windows keeps one copy of a DLL per process and path, so the host and service set through
    // this handle are what the backend finds when it loads the same file.
    const HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(bonjour).utf16()));
    QVERIFY(module);
    const auto function = [module](const char *name) { return reinterpret_cast<void *>(GetProcAddress(module, name)); };
    const auto setHost = reinterpret_cast<void(WINAPI *)(const char *, const char *)>(function("FakeBonjourSetHost"));
    const auto announce = reinterpret_cast<void(WINAPI *)(const char *, const char *, const char *, uint16_t)>(
        function("FakeBonjourAnnounce"));
    QVERIFY(setHost && announce);
    setHost("phone-7.local.", "192.168.1.20,10.0.0.7");
    announce("Phone", "_adb-tls-connect._tcp", "phone-7.local.", 37215);

    // The first DLL loads but has none of the DnsService functions, so the choice falls to
    // Bonjour.
    m_discovery = makeWindowsDiscovery(nullptr, {FakeDns::oldPath(), bonjour});
    Discovery::setInstance(m_discovery.get());
    ActivityConnectState state;
    QCOMPARE(state.discoveryText(), QStringLiteral("Finding devices with Bonjour (fakednssd.dll)"));
    awaitTask(state.initMDNS());
    QTRY_COMPARE_WITH_TIMEOUT(state.knownEndpoints(), (QStringList{"192.168.1.20:37215", "10.0.0.7:37215"}), wineLimit);
}

void TestWinDns::saysWhatIsMissing_data()
{
    QTest::addColumn<QString>("dnsapi");
    QTest::addColumn<QString>("bonjour");
    QTest::addColumn<QStringList>("named");
    const QString functions = "DnsServiceBrowse, DnsServiceBrowseCancel, DnsServiceResolve, DnsServiceResolveCancel, "
                              "DnsServiceFreeInstance";
    QTest::newRow("Windows before 1809, no Bonjour")
        << FakeDns::oldPath() << FakeDns::absentPath()
        << QStringList{"Windows\u2019 own needs Windows 10 1809 or later (fakednsapi_old.dll has no " + functions + ")",
                       "Bonjour is not installed (no-such-dnssd.dll cannot be loaded)"};
    QTest::newRow("no dnsapi.dll, a dnssd.dll without Bonjour's functions")
        << FakeDns::absentPath() << FakeDns::oldPath()
        << QStringList{"Windows\u2019 own needs Windows 10 1809 or later (no-such-dnssd.dll cannot be loaded)",
                       "Bonjour is not installed (fakednsapi_old.dll has no DNSServiceBrowse, DNSServiceResolve, "
                       "DNSServiceQueryRecord, DNSServiceProcessResult, DNSServiceRefSockFD, "
                       "DNSServiceRefDeallocate)"};
}

void TestWinDns::saysWhatIsMissing()
{
    QFETCH(QString, dnsapi);
    QFETCH(QString, bonjour);
    QFETCH(QStringList, named);
    m_discovery = makeWindowsDiscovery(nullptr, {dnsapi, bonjour});
    Discovery::setInstance(m_discovery.get());
    ActivityConnectState state;
    const QString reason = state.discoveryText();
    QVERIFY2(reason.startsWith("No DNS-SD to find devices on the network with: "), qPrintable(reason));
    for (const QString &part : named)
        QVERIFY2(reason.contains(part), qPrintable(reason));
    QVERIFY2(reason.endsWith("use \u201cEnter address\u201d with the address and port that the phone shows"),
             qPrintable(reason));
    // The screen says it too, through the one error path.
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.initMDNS());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString(), errorText(reason));
}

BRINDLE_GUI_TEST_MAIN(TestWinDns)
#include "tst_windns.moc"
