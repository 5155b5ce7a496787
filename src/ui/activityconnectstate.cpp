// SPDX-License-Identifier: Apache-2.0
#include "activityconnectstate.h"

#include "devices/adbversion.h"
#include "tools/commands.h"
#include "apps/packages.h"
#include "wireless/pairing.h"
#include "tools/platform.h"
#include "tools/validation.h"

using namespace brindle;

// The discovery is shared between screens and may be absent, so the methods that browse test the
// pointer first.
ActivityConnectState::ActivityConnectState(QObject *parent)
    : StateBase(parent)
    , m_discovery(Discovery::instance())
{ }

// Meant to be called once per state: each further call would add a second pair of connections, and
// every service would be handled twice.
QCoro::Task<> ActivityConnectState::initMDNS()
{
    QPointer self(this);
    if (!m_discovery)
        co_return;
    // Subscribe first, then browse. The connections end with this state, so
    // nothing reaches a closed screen. Other screens may browse other types
    // at the same time: take only this screen's.
    connect(m_discovery, &Discovery::serviceResolved, this, [this](const ResolvedService &service) {
        if (service.serviceType == m_browseType)
            handleService(service);
    });
    connect(m_discovery, &Discovery::errorOccurred, this, [this](const DiscoveryError &error) {
        // An error without a service type concerns no single browse, so it is shown here as well.
        if (error.serviceType.isEmpty() || error.serviceType == m_browseType)
            reportError(error.message);
    });
    if (co_await browse(false) && self)
        co_await readConnected();
}

// Starts the new browse before it stops one still held, and returns true only if the start
// succeeded and the state is still alive. A failed stop is reported but does not keep the new
// browse from being stored.
QCoro::Task<bool> ActivityConnectState::browse(bool pairing)
{
    QPointer self(this);
    const QString type = QString::fromLatin1(pairing ? pairingServiceType : connectServiceType);
    // Services of the new type count from now, also while the start is awaited.
    m_browseType = Discovery::canonicalType(type);
    const auto started = co_await orReport(m_discovery->startBrowse(type));
    if (!self || !started)
        co_return false;
    // Two quick switches both start a browse; keep the last one only.
    if (m_browse && m_discovery)
        co_await orReport(m_discovery->stopBrowse(*m_browse));
    if (!self)
        co_return false;
    m_browse = *started;
    co_return true;
}

// Turns one resolved service into a row per IPv4 address: two addresses on port 37000 give two
// endpoints with the same name and port. A service without addresses is ignored.
void ActivityConnectState::handleService(const ResolvedService &service)
{
    if (!service.addresses)
        return;
    // A row's mode is its service's type: rows of the old type are gone by
    // the time m_pairingMode follows a switch.
    const bool pairing = m_browseType == Discovery::canonicalType(QString::fromLatin1(pairingServiceType));
    bool added = false;
    for (const QString &address : *service.addresses) {
        if (address.contains(QLatin1Char(':')))
            continue; // IPv6
        const QString endpoint = address + QLatin1Char(':') + QString::number(service.port);
        // append stands on the left of || so that it runs for each address; the other way round,
        // the first added row would keep the rest from being appended.
        added = m_serviceTiles.append(endpoint, service.name, pairing) || added;
    }
    if (added)
        Q_EMIT knownEndpointsChanged();
}

void ActivityConnectState::clearLists()
{
    m_serviceTiles.clear();
    Q_EMIT knownEndpointsChanged();
}

// Stops the old browse, clears the rows, starts the new browse and only then changes
// m_pairingMode. If the stop fails, rows and mode stay as they were; if the start fails, the rows
// are gone but the mode is unchanged.
QCoro::Task<> ActivityConnectState::switchMode()
{
    QPointer self(this);
    if (!m_discovery)
        co_return;
    const bool newMode = !m_pairingMode;
    if (m_browse) {
        const Discovery::BrowseId old = *m_browse;
        if (!co_await orReport(m_discovery->stopBrowse(old)) || !self || !m_discovery)
            co_return;
        // An overlapping switch may have stored a newer browse during the wait, and that one must
        // not be forgotten.
        if (m_browse == old)
            m_browse.reset();
    }
    clearLists();
    if (!co_await browse(newMode) || !self)
        co_return;
    // Two quick switches both work out newMode from the same old value, so the second finds the
    // mode already set and sends no second signal.
    if (m_pairingMode != newMode) {
        m_pairingMode = newMode;
        Q_EMIT pairingModeChanged();
    }
    showMessage(newMode ? QStringLiteral("Paring mode, please open developer menu > paring new device?")
                        : QStringLiteral("Connect mode!"));
}

QCoro::Task<> ActivityConnectState::tapEndpoint(QString endpoint)
{
    QPointer self(this);
    // Read once at the start: a mode switch during the pairing check must not turn this tap into
    // the other command.
    const bool pairing = m_pairingMode;
    // The endpoint came off the network and goes into a command line.
    if (const auto problem = endpointProblem(endpoint)) {
        reportError(refusedEndpoint(endpoint, *problem));
        co_return;
    }
    if (pairing) {
        // A terminal that can only say "unknown command pair" would look like it worked.
        const std::optional<QString> refusal = co_await brindle::pairingRefusal();
        if (!self)
            co_return;
        if (refusal) {
            reportError(*refusal);
            co_return;
        }
    }
    const Command command = pairing ? commands::pair(endpoint) : commands::connect(endpoint);
    co_await orReport(platform::startAdbInConsole(command.arguments));
}

// Only stops the server; adb starts a new one by itself with the next command that needs it.
QCoro::Task<> ActivityConnectState::restartAdb()
{
    QPointer self(this);
    const auto run = co_await orReport(killAdbServer());
    if (!self || !run)
        co_return;
    const ToolResult &result = *run;
    if (result.failed())
        reportError(result.failureText(QStringLiteral("adb kill-server")));
    else
        showMessage(result.combinedOutput());
}

// Counts one run for as long as the object lives. Only the steps from 0 to 1 and from 1 to 0 send
// workingChanged, so overlapping runs do not make the buttons flicker.
ActivityConnectState::Working::Working(ActivityConnectState *s)
    : state(s)
{
    if (++state->m_working == 1)
        Q_EMIT state->workingChanged();
}

ActivityConnectState::Working::~Working()
{
    // The coroutine holding this object can outlast the screen, hence the QPointer test.
    if (state && --state->m_working == 0)
        Q_EMIT state->workingChanged();
}

// Blank fields get their own hints before the joined text goes to endpointProblem. Trimming serves
// the check only: the caller's strings keep their spaces.
QString ActivityConnectState::typedAddressProblem(const QString &address, const QString &port) const
{
    if (address.trimmed().isEmpty())
        return QStringLiteral("Enter the address that Wireless debugging shows.");
    if (port.trimmed().isEmpty())
        return QStringLiteral("Enter the port that Wireless debugging shows.");
    return endpointProblem(QString(address.trimmed() + QLatin1Char(':') + port.trimmed())).value_or(QString());
}

QCoro::Task<> ActivityConnectState::readConnected()
{
    QPointer self(this);
    // Only to label the rows' buttons: a failed scan leaves them as they are.
    DeviceScan scan;
    try {
        scan = co_await scanDevices();
    } catch (const Failure &) {
        co_return;
    }
    // The lists are compared in order, so the same serials in another order count as a change and
    // reach the model again.
    if (!self || scan.serials == m_connected)
        co_return;
    m_connected = scan.serials;
    m_serviceTiles.setConnected(m_connected);
}

QCoro::Task<> ActivityConnectState::checkPairing()
{
    QPointer self(this);
    const std::optional<QString> refusal = co_await brindle::pairingRefusal();
    // No refusal and an empty text are treated as the same, so an adb that can pair sends no
    // signal on the first check.
    if (!self || refusal.value_or(QString()) == m_pairingRefusal)
        co_return;
    m_pairingRefusal = refusal.value_or(QString());
    Q_EMIT pairingRefusalChanged();
}

// Pairs, then waits for the device's connect service and connects. The steps are reported
// separately: if connecting fails, the pairing stands and devicesChanged has already been sent for
// it.
QCoro::Task<> ActivityConnectState::pairWithCode(QString endpoint, QString code)
{
    QPointer self(this);
    if (!isPairingCode(code)) {
        reportError(QStringLiteral("the pairing code is the six digits that Wireless debugging shows"));
        co_return;
    }
    // The buttons wait for the pairing only, not for the device's connect service.
    auto working = std::make_optional<Working>(this);
    const auto paired = co_await orReport(pairDevice(endpoint, code));
    working.reset();
    if (!self || !paired)
        co_return;
    showMessage(QStringLiteral("Paired with ") + endpoint);
    Q_EMIT devicesChanged();
    const auto connected =
        co_await orReport(connectPairedDevice(m_discovery, endpointHost(endpoint), connectServiceWait, this));
    if (!self || !connected)
        co_return;
    showMessage(QStringLiteral("Connected to ") + *connected);
    Q_EMIT devicesChanged();
    co_await readConnected();
}

QCoro::Task<> ActivityConnectState::connectEndpoint(QString endpoint)
{
    QPointer self(this);
    // Lives to the end of the coroutine, so `working` also covers the scan that updates the row's
    // button.
    const Working working(this);
    const auto answer = co_await orReport(connectDevice(endpoint));
    if (!self || !answer)
        co_return;
    showMessage(*answer);
    Q_EMIT devicesChanged();
    co_await readConnected();
}

QCoro::Task<> ActivityConnectState::disconnectEndpoint(QString endpoint)
{
    QPointer self(this);
    const Working working(this);
    const auto answer = co_await orReport(disconnectDevice(endpoint));
    // After a failed run the rows keep their labels, as no new scan is made.
    if (!self || !answer)
        co_return;
    showMessage(*answer);
    Q_EMIT devicesChanged();
    co_await readConnected();
}
