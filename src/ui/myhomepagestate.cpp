#include "myhomepagestate.h"

#include "adb.h"
#include "console.h"
#include "filechooser.h"
#include "platform.h"
#include "toolrunner.h"
#include "update.h"

#include <QFile>
#include <QPointer>
#include <QStringDecoder>

using namespace brindle;

MyHomePageState::MyHomePageState(QObject *parent)
    : StateBase(parent)
{ }

void MyHomePageState::setSelectedSerial(const QString &serial)
{
    if (m_selectedSerial == serial)
        return;
    m_selectedSerial = serial;
    Q_EMIT selectedSerialChanged();
}

void MyHomePageState::setStatusText(const QString &text)
{
    m_statusText = limitForDisplay(text);
    Q_EMIT statusTextChanged();
}

void MyHomePageState::setDeviceSerials(const QStringList &serials)
{
    if (m_deviceSerials == serials)
        return;
    m_deviceSerials = serials;
    Q_EMIT deviceSerialsChanged();
}

QString MyHomePageState::adbPath() const { return platform::adbPath(); }
QString MyHomePageState::aaptPath() const { return platform::aaptPath(); }

namespace {
std::optional<QUrl> &manifestOverride()
{
    static std::optional<QUrl> url;
    return url;
}
} // namespace

void MyHomePageState::setManifestUrl(const QUrl &url) { manifestOverride() = url; }

void MyHomePageState::start()
{
    printLine(aaptPath());
    checkDevice();
}

QCoro::Task<> MyHomePageState::checkForUpdate()
{
    const QUrl url = manifestOverride().value_or(manifestUrl());
    if (url.isEmpty())
        co_return;
    QPointer self(this);
    std::optional<UpdateOffer> offer;
    try {
        offer = co_await getUpdate(url);
    } catch (const std::exception &e) {
        // The check stays silent: the console only.
        printLine(QStringLiteral("Update check failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (self && offer)
        Q_EMIT updateAvailable(offer->version, offer->time);
}

QCoro::Task<> MyHomePageState::checkDevice()
{
    QPointer self(this);
    // Scans may overlap (start-up and the return from the connect screen):
    // the one started last decides the list.
    const quint64 generation = ++m_scanGeneration;
    const QStringList args{QStringLiteral("devices")};
    ToolResult result;
    try {
        result = co_await runTool(QStringLiteral("adb"), args);
    } catch (...) {
        if (self && generation == m_scanGeneration) {
            setDeviceSerials({});
            reportException(std::current_exception());
        }
        co_return;
    }
    if (!self || generation != m_scanGeneration)
        co_return;
    if (result.failed()) {
        setDeviceSerials({});
        reportError(result.failureText(QStringLiteral("adb devices")));
        co_return;
    }
    const DeviceScan scan = parseDeviceList(result.standardOutput);
    for (const QString &line : scan.matchedLines)
        printLine(line);
    setDeviceSerials(scan.serials);
    if (!scan.serials.isEmpty())
        setSelectedSerial(scan.serials.first());
}

QCoro::Task<std::optional<DevicePackageInfo>> MyHomePageState::loadDevicePackageInfo(QString packageName)
{
    const ToolResult result = co_await dumpPackage(m_selectedSerial, packageName);
    if (reportsPackageNotFound(result.standardOutput, packageName))
        co_return std::nullopt;
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("package look-up")));
    co_return parseDevicePackageInfo(result.standardOutput, packageName);
}

QCoro::Task<> MyHomePageState::installApks()
{
    QPointer self(this);
    const auto chosen = co_await FileChooser::instance()->choose(QStringLiteral("apk"), true);
    if (!self || !chosen)
        co_return;

    int failed = 0;
    const auto fail = [&](const QString &path, const QString &reason) {
        ++failed;
        const QString line = QStringLiteral("Error: %1: %2").arg(path, reason);
        printLine(line);
        setStatusText(line);
    };

    for (const QString &path : *chosen) {
        try {
            if (!path.endsWith(QLatin1String(".apk"), Qt::CaseInsensitive)) {
                fail(path, QStringLiteral("not an APK file"));
                continue;
            }
            const QStringList dumpArgs{QStringLiteral("d"), QStringLiteral("xmltree"), QStringLiteral("--file"),
                                       QStringLiteral("AndroidManifest.xml"), path};
            const ToolResult dump = co_await runTool(aaptPath(), dumpArgs);
            if (!self)
                co_return;
            if (dump.failed()) {
                fail(path, QStringLiteral("cannot read its manifest: %1").arg(dump.combinedOutput().trimmed()));
                continue;
            }
            const ApkManifestInfo manifest = getPackageInfor(dump.standardOutput);
            // The look-up prints nothing, so the manifest's line goes first either way.
            printLine(manifest.toCompactJson());
            const auto packageName = manifest.value(QStringLiteral("packagename"));
            if (!packageName || packageName->isEmpty()) {
                fail(path, QStringLiteral("its manifest names no package"));
                continue;
            }
            const std::optional<DevicePackageInfo> installed = co_await loadDevicePackageInfo(*packageName);
            if (!self)
                co_return;
            printLine(installed ? installed->toCompactJson() : QStringLiteral("null"));

            if (installed) {
                const QString apkVersion = manifest.value(QStringLiteral("version")).value_or(QStringLiteral("0"));
                const QString deviceVersion = installed->value(QStringLiteral("versionCode")).value_or(QString());
                const auto a = parseVersionCode(apkVersion);
                const auto b = parseVersionCode(deviceVersion);
                if (!a || !b) {
                    fail(path,
                         QStringLiteral("version code is not a number (APK \"%1\", device \"%2\")")
                             .arg(apkVersion, deviceVersion));
                    continue;
                }
                if (*b >= *a) {
                    printLine(QStringLiteral("ignore ") + path);
                    setStatusText(QStringLiteral("Ignore ") + path);
                    continue;
                }
            }

            setStatusText(QStringLiteral("Install ") + path);
            const QStringList installArgs{QStringLiteral("-s"), m_selectedSerial, QStringLiteral("install"),
                                          QStringLiteral("-r"), path};
            const ToolResult install = co_await runTool(adbPath(), installArgs);
            if (!self)
                co_return;
            printLine(install.standardOutput);
            const QString shown = install.combinedOutput();
            const bool installFailed = install.failed() || shown.contains(QLatin1String("Failure ["))
                || shown.contains(QLatin1String("failed to install"));
            if (installFailed) {
                fail(path, install.failed() ? install.failureText(QStringLiteral("install")) : shown.trimmed());
                continue;
            }
            setStatusText(shown);
        } catch (const ToolStartError &) {
            // Without the tool nothing else in the batch can work.
            if (self)
                reportException(std::current_exception());
            co_return;
        } catch (const Failure &e) {
            if (!self)
                co_return;
            fail(path, e.message());
        }
    }

    QString message = QStringLiteral("Install done %1 files!").arg(chosen->size());
    if (failed > 0)
        message += QStringLiteral(" (%1 failed)").arg(failed);
    Q_EMIT transientMessage(message);
    setStatusText(QString());
}

QCoro::Task<> MyHomePageState::loadShell()
{
    QPointer self(this);
    const auto chosen = co_await FileChooser::instance()->choose(QStringLiteral("txt"), false);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QString path = chosen->first();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        co_return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        reportError(QStringLiteral("%1 is not valid UTF-8 text; nothing was run").arg(path));
        co_return;
    }

    for (QStringView line : splitLines(text)) {
        printLine(QStringLiteral("->") + line.toString());
        const QStringList pieces = scriptLineArguments(line);
        if (pieces.isEmpty())
            continue;
        QStringList args{QStringLiteral("-s"), m_selectedSerial};
        args += pieces;
        setStatusText(line.toString());
        const auto run = co_await orReport(runTool(platform::bareAdb(), args));
        if (!self || !run)
            co_return;
        const ToolResult &result = *run;
        printLine(result.standardOutput);
        if (!result.standardError.isEmpty())
            printLine(result.standardError);
        setStatusText(result.combinedOutput());
    }
    setStatusText(QString());
    Q_EMIT transientMessage(QStringLiteral("Shell completed!"));
}
