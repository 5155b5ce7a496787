#include "activityconnectstate.h"

#include "adbversion.h"
#include "commands.h"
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
    // nothing reaches a closed screen.
    connect(m_discovery, &Discovery::serviceResolved, this, &ActivityConnectState::handleService);
    connect(m_discovery, &Discovery::errorOccurred, this, [this](const QString &message) { reportError(message); });
    co_await orReport(m_discovery->startBrowse(QString::fromLatin1(connectType)));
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
        const int row = m_serviceTiles.rowCount();
        m_serviceTiles.insertRows(row, 1);
        m_serviceTiles.setData(m_serviceTiles.index(row), endpoint);
    }
    if (known.size() != before)
        Q_EMIT knownEndpointsChanged();
}

void ActivityConnectState::clearLists()
{
    m_serviceTiles.setStringList({});
    Q_EMIT knownEndpointsChanged();
}

QCoro::Task<> ActivityConnectState::switchMode()
{
    QPointer self(this);
    if (!m_discovery)
        co_return;
    const bool newMode = !m_pairingMode;
    if (!co_await orReport(m_discovery->stopBrowse()) || !self || !m_discovery)
        co_return;
    clearLists();
    if (!co_await orReport(m_discovery->startBrowse(QString::fromLatin1(newMode ? pairingType : connectType))) || !self)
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
    if (!isValidEndpoint(endpoint)) {
        reportError(QStringLiteral("refused \"%1\": not an IPv4 address and port").arg(endpoint));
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
    const auto run = co_await orReport(runTool(commands::killServer()));
    if (!self || !run)
        co_return;
    const ToolResult &result = *run;
    if (result.failed())
        reportError(result.failureText(QStringLiteral("adb kill-server")));
    else
        Q_EMIT transientMessage(result.combinedOutput());
}
