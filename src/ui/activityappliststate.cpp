#include "activityappliststate.h"

#include "adb.h"
#include "console.h"
#include "platform.h"
#include "toolrunner.h"

using namespace brindle;

ActivityAppListState::ActivityAppListState(QObject *parent)
    : StateBase(parent)
{ }

void ActivityAppListState::setSerial(const QString &serial)
{
    // The screen keeps the device it was opened for.
    if (m_serialSet)
        return;
    m_serialSet = true;
    m_serial = serial;
    Q_EMIT serialChanged();
}

QString ActivityAppListState::adbPath() const { return platform::adbPath(); }

QCoro::Task<> ActivityAppListState::loadApps()
{
    QPointer self(this);
    const QStringList args{QStringLiteral("-s"),    m_serial,
                           QStringLiteral("shell"), QStringLiteral("pm"),
                           QStringLiteral("list"),  QStringLiteral("package")};
    const auto run = co_await orReport(runTool(adbPath(), args));
    if (!self || !run)
        co_return;
    const ToolResult &result = *run;
    if (result.failed()) {
        reportError(result.failureText(QStringLiteral("listing the packages")));
        co_return;
    }
    applyPackageList(result.standardOutput);
}

void ActivityAppListState::applyPackageList(QString output)
{
    // One reset for the whole list: the view builds only the visible rows.
    m_appTiles.setList(PackageList(std::move(output)));
}

QCoro::Task<DevicePackageInfo> ActivityAppListState::loadPackageInfo(QString packageName)
{
    const ToolResult result = co_await dumpPackage(m_serial, packageName);
    printLine(result.standardOutput);
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("package look-up")));
    co_return parseDevicePackageInfo(result.standardOutput, packageName);
}

QCoro::Task<> ActivityAppListState::showAppInfo(QString packageName)
{
    QPointer self(this);
    const auto info = co_await orReport(loadPackageInfo(packageName));
    if (!self || !info)
        co_return;
    QVariantMap map;
    for (const auto &[key, value] : info->entries())
        map.insert(key, value);
    Q_EMIT appInfoReady(packageName, map);
}

void ActivityAppListState::startUninstall(const QString &packageName, QObject *dialog)
{
    runPackageCommand(packageName, {QStringLiteral("-s"), m_serial, QStringLiteral("uninstall"), packageName}, dialog);
}

void ActivityAppListState::startDisableUser(const QString &packageName, QObject *dialog)
{
    runPackageCommand(packageName,
                      {QStringLiteral("-s"), m_serial, QStringLiteral("shell"),
                       QStringLiteral("pm uninstall --user 0 ") + packageName},
                      dialog);
}

QCoro::Task<> ActivityAppListState::runPackageCommand(QString packageName, QStringList arguments,
                                                      QPointer<QObject> dialog)
{
    QPointer self(this);
    // The device shell joins its arguments into one command line.
    if (!isValidPackageName(packageName)) {
        reportError(refusedPackageName(packageName));
        co_return;
    }
    const auto run = co_await orReport(runTool(adbPath(), arguments));
    if (!self || !run)
        co_return;
    const ToolResult &result = *run;
    printLine(result.standardOutput);
    // Only a dialog that is still open is closed, never the screen below it.
    if (dialog && dialog->property("opened").toBool())
        QMetaObject::invokeMethod(dialog, "close");
    loadApps();
    const QString output = result.combinedOutput();
    if (result.failed() || output.contains(QLatin1String("Failure")))
        reportError(result.failed() ? result.failureText(QStringLiteral("adb ") + arguments.value(2))
                                    : output.trimmed());
    else
        Q_EMIT transientMessage(output);
}
