#include "activityappliststate.h"

#include "commands.h"
#include "console.h"
#include "packages.h"
#include "platform.h"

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
    auto list = co_await orReport(listPackages(m_serial));
    if (!self || !list)
        co_return;
    // One reset for the whole list: the view builds only the visible rows.
    m_appTiles.setList(std::move(*list));
}

void ActivityAppListState::applyPackageList(QString output) { m_appTiles.setList(PackageList(std::move(output))); }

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
    runPackageCommand(uninstallPackage(m_serial, packageName), QStringLiteral("adb uninstall"), dialog);
}

void ActivityAppListState::startDisableUser(const QString &packageName, QObject *dialog)
{
    runPackageCommand(removePackageForUser0(m_serial, packageName), QStringLiteral("adb shell pm uninstall"), dialog);
}

QCoro::Task<> ActivityAppListState::runPackageCommand(QCoro::Task<ToolResult> command, QString what,
                                                      QPointer<QObject> dialog)
{
    QPointer self(this);
    const auto run = co_await orReport(std::move(command));
    if (!self || !run)
        co_return;
    const ToolResult &result = *run;
    printLine(result.standardOutput);
    // Only a dialog that is still open is closed, never the screen below it.
    if (dialog && dialog->property("opened").toBool())
        QMetaObject::invokeMethod(dialog, "close");
    loadApps();
    if (commands::adbReportsFailure(result))
        reportError(commands::adbFailureText(result, what));
    else
        Q_EMIT transientMessage(result.combinedOutput());
}
