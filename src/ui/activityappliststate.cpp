// SPDX-License-Identifier: Apache-2.0
#include "activityappliststate.h"

#include "tools/commands.h"
#include "tools/console.h"
#include "apps/packages.h"
#include "tools/platform.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QGuiApplication>

using namespace brindle;

// loadApps casts Kind straight to PackageKind, so both enums must number their values alike. The
// build stops if either of these two, 4 and 1 here, drifts.
static_assert(int(ActivityAppListState::RemovedForUser) == int(commands::PackageKind::RemovedForUser)
              && int(ActivityAppListState::UserInstalled) == int(commands::PackageKind::UserInstalled));

ActivityAppListState::ActivityAppListState(QObject *parent)
    : StateBase(parent)
{
    connect(&m_appTiles, &PackageListModel::rowsReplaced, this, &ActivityAppListState::summaryChanged);
    connect(&m_appTiles, &PackageListModel::aboutToReplaceRows, this, &ActivityAppListState::aboutToReplaceRows);
    connect(&m_appTiles, &PackageListModel::rowsReplaced, this, &ActivityAppListState::rowsReplaced);
}

// The new kind is stored before loadApps starts, because the run remembers the kind it was started
// for. The summary is announced here as well: with another run in flight, m_loading goes from 1 to
// 2 and loadApps itself stays silent.
void ActivityAppListState::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    Q_EMIT summaryChanged();
    loadApps();
}

void ActivityAppListState::setSearch(const QString &text)
{
    if (text == m_appTiles.filter())
        return;
    m_appTiles.setFilter(text);
    Q_EMIT searchChanged();
}

// Takes an int so that QML can pass a plain number; one outside the enum gives an empty string.
QString ActivityAppListState::kindName(int kind) const
{
    switch (Kind(kind)) {
    case AllPackages:
        return QStringLiteral("All packages");
    case UserInstalled:
        return QStringLiteral("User-installed");
    case System:
        return QStringLiteral("System");
    case Disabled:
        return QStringLiteral("Disabled");
    case RemovedForUser:
        return QStringLiteral("Removed for user");
    }
    return {};
}

void ActivityAppListState::setSortedByName(bool sorted)
{
    if (sorted == sortedByName())
        return;
    m_appTiles.setSortedByName(sorted);
    Q_EMIT sortedByNameChanged();
}

QString ActivityAppListState::summary() const
{
    // Not "· 0" while the device has not answered yet.
    if (loading())
        return kindName(m_kind) + QStringLiteral(" \u00b7 reading the list\u2026");
    const QString total = QString::number(m_appTiles.totalCount());
    if (m_appTiles.filter().isEmpty())
        return kindName(m_kind) + QStringLiteral(" · ") + total;
    return kindName(m_kind) + QStringLiteral(" · %1 of %2").arg(QString::number(m_appTiles.count()), total);
}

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

// Runs may overlap, so m_loading counts them. Two at once take it through 1, 2, 1, 0, and
// loadingChanged fires only at the first 1 and the last 0.
QCoro::Task<> ActivityAppListState::loadApps(bool marks)
{
    QPointer self(this);
    const Kind kind = m_kind;
    if (++m_loading == 1) {
        Q_EMIT loadingChanged();
        Q_EMIT summaryChanged();
    }
    // Runs at whichever co_return ends the coroutine, and also when a Failure leaves it, so the
    // count cannot stay raised. It holds its own QPointer because the state may be gone by then.
    const auto ended = qScopeGuard([self] {
        if (self && --self->m_loading == 0) {
            Q_EMIT self->loadingChanged();
            Q_EMIT self->summaryChanged();
        }
    });
    auto list = co_await orReport(brindle::listPackages(m_serial, commands::PackageKind(kind)));
    // Without a list the old rows stay as they are.
    if (!self || !list)
        co_return;
    std::optional<PackageMarks> found;
    if (marks) {
        // The marks help to read the list; it stands without them, and a
        // device that fails these runs has failed the list's run already.
        try {
            found = co_await readPackageMarks(m_serial);
        } catch (const Failure &) { }
        if (!self)
            co_return;
    }
    // A run for a kind no longer chosen would show its rows under the wrong name.
    if (kind != m_kind)
        co_return;
    // Marks go in ahead of the list, so the rows built after the reset find them. A run without
    // marks leaves the earlier ones in the model.
    if (found)
        m_appTiles.setMarks(std::move(*found));
    // One reset for the whole list: the view builds only the visible rows.
    m_appTiles.setList(std::move(*list));
}

void ActivityAppListState::applyPackageList(QString output) { m_appTiles.setList(PackageList(std::move(output))); }

// The dump is printed before it is parsed, so the console shows the device's answer even when the
// package turns out to be unknown. The Failure thrown then is for the caller to handle;
// showAppInfo passes the task through orReport.
QCoro::Task<DevicePackageInfo> ActivityAppListState::loadPackageInfo(QString packageName)
{
    const ToolResult result = co_await dumpPackage(m_serial, packageName);
    printLine(result.standardOutput);
    const std::optional<DevicePackageInfo> info = readPackageDump(result, packageName);
    if (!info)
        throw Failure(QStringLiteral("the device does not know %1").arg(packageName));
    co_return *info;
}

QCoro::Task<> ActivityAppListState::showAppInfo(QString packageName)
{
    QPointer self(this);
    // Remembered before the wait: the user may switch lists while the dump is read, and the dialog
    // has to know the list it was opened from.
    const Kind kind = m_kind;
    const auto info = co_await orReport(loadPackageInfo(packageName));
    if (!self || !info)
        co_return;
    QVariantMap map;
    // The map orders entries by key, and a repeated key keeps its last value.
    for (const auto &[key, value] : info->entries())
        map.insert(key, value);
    Q_EMIT appInfoReady(packageName, map, kind);
}

void ActivityAppListState::startUninstall(const QString &packageName)
{
    runPackageCommand(uninstallPackage(m_serial, packageName), QStringLiteral("adb uninstall"), packageName);
}

// Removes the package for user 0 instead of disabling it; startRestore is the way back.
void ActivityAppListState::startDisableUser(const QString &packageName)
{
    runPackageCommand(removePackageForUser0(m_serial, packageName), QStringLiteral("adb shell pm uninstall"),
                      packageName);
}

void ActivityAppListState::startRestore(const QString &packageName)
{
    runPackageCommand(restorePackageForUser0(m_serial, packageName), QStringLiteral("adb shell install-existing"),
                      packageName);
}

void ActivityAppListState::startEnable(const QString &packageName)
{
    runPackageCommand(enablePackageForUser0(m_serial, packageName), QStringLiteral("adb shell pm enable"), packageName);
}

void ActivityAppListState::copyPackageName(const QString &packageName)
{
    QGuiApplication::clipboard()->setText(packageName);
}

// The common end of the four package actions. Everything is taken by value, since the coroutine
// goes on after the caller's references are gone; `what` only names the command in a failure text.
QCoro::Task<> ActivityAppListState::runPackageCommand(QCoro::Task<ToolResult> command, QString what,
                                                      QString packageName)
{
    QPointer self(this);
    const auto run = co_await orReport(std::move(command));
    if (!self || !run)
        co_return;
    const ToolResult &result = *run;
    printLine(result.standardOutput);
    Q_EMIT packageCommandEnded(packageName);
    // Not awaited, so the outcome is shown without waiting for the new list. The list is read
    // again after a refused command too.
    loadApps(true);
    if (commands::adbReportsFailure(result))
        reportError(commands::adbFailureText(result, what));
    else
        showMessage(result.combinedOutput());
}
