// SPDX-License-Identifier: Apache-2.0
#include "wireless/pairing.h"

#include "devices/adbversion.h"
#include "tools/commands.h"
#include "tools/console.h"
#include "tools/lines.h"
#include "tools/validation.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QCoroSignal>

namespace brindle {

namespace {

// Drives adb's pair, connect and disconnect commands as coroutines and waits for DNS-SD
// announcements that tell which port to use. Endpoints are checked before adb runs, and adb's
// printed words, not just its exit state, decide between a returned first line and a thrown
// Failure. After pairing, connectPairedDevice waits for the host's connect service, builds an
// endpoint from the announced port and hands it to connectDevice. During a wait, a stack-held
// ServiceWatch is shared by the discovery slots, the timer and the suspended coroutine, so its
// connections must exist before browsing starts.
QString randomText(int length)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    text.reserve(length);
    // sizeof counts the terminating NUL too, hence the minus one: 62 characters give indexes 0 to
    // 61.
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]));
    return text;
}

// What adb said, for an error: after `what`, or "adb printed nothing".
QString refusalText(const QString &what, const ToolResult &result)
{
    // Callers also get here when the run did not fail but the success words were absent; that text
    // then needs `what` put in front.
    const QString said = commands::adbFailureText(result, what);
    if (result.failed())
        return said;
    return what + QStringLiteral(": ") + (said.isEmpty() ? QStringLiteral("adb printed nothing") : said);
}

// What adb answered, for the console and the Log; a refusal is reported
// as an error by the caller.
void logAnswer(const ToolResult &result, const QString &secret = QString())
{
    const QString said = result.combinedOutput().trimmed();
    if (!said.isEmpty())
        printLine(maskSecret(said, secret));
}

void checkEndpoint(const QString &endpoint)
{
    if (const auto problem = endpointProblem(endpoint))
        throw Failure(refusedEndpoint(endpoint, *problem));
}

// One wait for a service; ends once, by a match, a failure, the time-out or
// the owner going away.
class ServiceWatch : public QObject {
    Q_OBJECT
public:
    std::optional<ResolvedService> found;
    std::optional<QString> error;
    bool done = false;
    QTimer timer;

    ServiceWatch()
    {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &ServiceWatch::finish);
    }
    void finish()
    {
        // Match, error, timer and owner can all call this; the flag lets the first one through, so
        // ended() is queued once.
        if (done)
            return;
        done = true;
        // Resumed from the event loop, never from inside the owner's
        // destructor or the timer's own signal.
        QMetaObject::invokeMethod(this, &ServiceWatch::ended, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void ended();
};

} // namespace

bool isPairingCode(QStringView code)
{
    if (code.size() != 6)
        return false;
    // A range test rather than QChar::isDigit, which would also take digits of other scripts.
    for (QChar c : code) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString QrPairingSecret::payload() const
{
    // Semicolons separate the fields and nothing is escaped here, so neither name nor password may
    // contain one.
    return QStringLiteral("WIFI:T:ADB;S:") + name + QStringLiteral(";P:") + password + QStringLiteral(";;");
}

QrPairingSecret QrPairingSecret::generate() { return {QStringLiteral("brindle-") + randomText(8), randomText(12)}; }

QString maskSecret(QString text, const QString &secret)
{
    // QString::replace with an empty search text would insert the stars between all characters,
    // and logAnswer passes an empty secret by default.
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("******"));
    return text;
}

bool pairSucceeded(const ToolResult &result)
{
    return !result.failed() && result.standardOutput.trimmed().startsWith(u"Successfully paired");
}

bool connectSucceeded(const ToolResult &result)
{
    const QString line = firstLine(result.standardOutput);
    // "already connected to " counts as success, so connecting twice does no harm. An exit code of
    // 0 with other words is still a refusal.
    return !result.failed() && (line.startsWith(u"connected to ") || line.startsWith(u"already connected to "));
}

bool disconnectSucceeded(const ToolResult &result)
{
    return !result.failed() && firstLine(result.standardOutput).startsWith(u"disconnected");
}

std::optional<QString> ipv4Endpoint(const ResolvedService &service)
{
    if (!service.addresses)
        return std::nullopt;
    for (const QString &address : *service.addresses) {
        if (!address.contains(QLatin1Char(':')))
            return address + QLatin1Char(':') + QString::number(service.port);
    }
    return std::nullopt;
}

QString endpointHost(const QString &endpoint) { return endpoint.section(QLatin1Char(':'), 0, 0); }

QCoro::Task<QString> pairDevice(QString endpoint, QString secret)
{
    checkEndpoint(endpoint);
    // An adb without `pair` would only print its usage.
    if (const std::optional<QString> refusal = co_await pairingRefusal())
        throw Failure(*refusal);
    // The command is shown without the secret; the log, the error and the returned line below are
    // masked because adb's output might repeat it.
    printLine(QStringLiteral("adb pair ") + endpoint);
    const ToolResult result = co_await runTool(commands::pairWithSecret(endpoint, secret));
    logAnswer(result, secret);
    if (!pairSucceeded(result))
        throw Failure(maskSecret(refusalText(QStringLiteral("adb pair ") + endpoint, result), secret));
    co_return maskSecret(firstLine(result.standardOutput), secret);
}

QCoro::Task<QString> connectDevice(QString endpoint)
{
    checkEndpoint(endpoint);
    printLine(QStringLiteral("adb connect ") + endpoint);
    const ToolResult result = co_await runTool(commands::connect(endpoint));
    logAnswer(result);
    if (!connectSucceeded(result))
        throw Failure(refusalText(QStringLiteral("adb connect ") + endpoint, result));
    co_return firstLine(result.standardOutput);
}

QCoro::Task<QString> disconnectDevice(QString endpoint)
{
    checkEndpoint(endpoint);
    printLine(QStringLiteral("adb disconnect ") + endpoint);
    const ToolResult result = co_await runTool(commands::disconnect(endpoint));
    logAnswer(result);
    if (!disconnectSucceeded(result))
        throw Failure(refusalText(QStringLiteral("adb disconnect ") + endpoint, result));
    co_return firstLine(result.standardOutput);
}

QCoro::Task<std::optional<ResolvedService>> waitForService(Discovery *discovery, QString serviceType,
                                                           std::function<bool(const ResolvedService &)> match,
                                                           std::chrono::milliseconds timeout, QPointer<QObject> owner)
{
    if (!discovery)
        throw Failure(QStringLiteral("this build has no DNS-SD service discovery"));
    if (!owner)
        co_return std::nullopt;
    ServiceWatch watch;
    // The discovery object may be deleted while this coroutine is suspended, so it is checked
    // again before the browse is stopped.
    QPointer<Discovery> facility(discovery);
    // Matching is by plain equality, so the type is brought to the canonical form first.
    const QString type = Discovery::canonicalType(serviceType);
    // Connected before the browse starts, so a service resolved while startBrowse is awaited is
    // not lost. The done test keeps the first match.
    QObject::connect(discovery, &Discovery::serviceResolved, &watch,
                     [&watch, type, match](const ResolvedService &service) {
                         if (!watch.done && service.serviceType == type && match(service)) {
                             watch.found = service;
                             watch.finish();
                         }
                     });
    QObject::connect(discovery, &Discovery::errorOccurred, &watch, [&watch, type](const DiscoveryError &error) {
        // One service that cannot be resolved is not the end of the wait.
        if (error.name.isEmpty() && (error.serviceType.isEmpty() || error.serviceType == type)) {
            watch.error = error.message;
            watch.finish();
        }
    });
    QObject::connect(owner, &QObject::destroyed, &watch, &ServiceWatch::finish);
    const Discovery::BrowseId browse = co_await discovery->startBrowse(type);
    // If the watch finished during startBrowse, ended() may already have been emitted, and
    // awaiting it would hang. The timeout counts from here, not from the call.
    if (!watch.done) {
        watch.timer.start(timeout);
        co_await qCoro(&watch, &ServiceWatch::ended);
    }
    if (facility) {
        try {
            co_await facility->stopBrowse(browse);
        } catch (const Failure &) {
            // The daemon went away: the browse went with it.
        }
    }
    if (watch.error && owner)
        throw Failure(*watch.error);
    // An owner that died during stopBrowse also turns a found service into nothing.
    co_return owner ? watch.found : std::nullopt;
}

QCoro::Task<QString> connectPairedDevice(Discovery *discovery, QString host, std::chrono::milliseconds timeout,
                                         QPointer<QObject> owner)
{
    // The host must equal an announced address exactly, as text.
    const auto onHost = [host](const ResolvedService &service) {
        return service.addresses && service.addresses->contains(host);
    };
    const std::optional<ResolvedService> service =
        co_await waitForService(discovery, QString::fromLatin1(connectServiceType), onHost, timeout, owner);
    // Tested before the missing service, since waitForService gives nothing for both a dead owner
    // and a time-out; a dead owner gets an empty string, not an error.
    if (!owner)
        co_return QString();
    if (!service) {
        throw Failure(QStringLiteral("paired, but %1 announced no connect service within %2 s; connect it from the "
                                     "list in connect mode")
                          .arg(host)
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    }
    // The port comes from the announcement, as the caller supplies just the host.
    const QString endpoint = host + QLatin1Char(':') + QString::number(service->port);
    co_await connectDevice(endpoint);
    co_return endpoint;
}

} // namespace brindle

#include "pairing.moc"
