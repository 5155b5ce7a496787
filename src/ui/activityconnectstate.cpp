#include "activityconnectstate.h"

#include "adbversion.h"
#include "commands.h"
#include "packages.h"
#include "platform.h"
#include "validation.h"

using namespace brindle;

ActivityConnectState::ActivityConnectState(QObject *parent)
    : StateBase(parent)
    , m_discovery(Discovery::instance())
{ }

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
        if (error.serviceType.isEmpty() || error.serviceType == m_browseType)
            reportError(error.message);
    });
    co_await browse(false);
}

QCoro::Task<bool> ActivityConnectState::browse(bool pairing)
{
    QPointer self(this);
    const QString type = QString::fromLatin1(pairing ? pairingType : connectType);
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

void ActivityConnectState::handleService(const ResolvedService &service)
{
    if (!service.addresses)
        return;
    QStringList known = knownEndpoints();
    const qsizetype before = known.size();
    for (const QString &address : *service.addresses) {
        if (address.contains(QLatin1Char(':')))
            continue; // IPv6
        const QString endpoint = address + QLatin1Char(':') + QString::number(service.port);
        if (known.contains(endpoint))
            continue;
        known.append(endpoint);
        // The name first: the new row reads it when it is made.
        m_serviceNames.append(service.name);
        const int row = m_serviceTiles.rowCount();
        m_serviceTiles.insertRows(row, 1);
        m_serviceTiles.setData(m_serviceTiles.index(row), endpoint);
    }
    if (known.size() != before)
        Q_EMIT knownEndpointsChanged();
}

void ActivityConnectState::clearLists()
{
    m_serviceNames.clear();
    m_serviceTiles.setStringList({});
    Q_EMIT knownEndpointsChanged();
}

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
        if (m_browse == old)
            m_browse.reset();
    }
    clearLists();
    if (!co_await browse(newMode) || !self)
        co_return;
    if (m_pairingMode != newMode) {
        m_pairingMode = newMode;
        Q_EMIT pairingModeChanged();
    }
    Q_EMIT transientMessage(newMode ? QStringLiteral("Paring mode, please open developer menu > paring new device?")
                                    : QStringLiteral("Connect mode!"));
}

QCoro::Task<> ActivityConnectState::tapEndpoint(QString endpoint)
{
    QPointer self(this);
    const bool pairing = m_pairingMode;
    // The endpoint came off the network and goes into a command line.
    if (const auto problem = endpointProblem(endpoint)) {
        reportError(refusedEndpoint(endpoint, *problem));
        co_return;
    }
    if (pairing) {
        // A terminal that can only say "unknown command pair" would look like it worked.
        const std::optional<QString> refusal = co_await pairingRefusal();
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
        Q_EMIT transientMessage(result.combinedOutput());
}
