// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "packagelistmodel.h"
#include "tools/toolrunner.h"
#include "statebase.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>
#include <QCoroTask>

// State of the Installed apps screen: the package rows of one device.
class ActivityAppListState : public StateBase {
    Q_OBJECT
    QML_ELEMENT
    // Set once, when the screen is made for a device.
    Q_PROPERTY(QString serial READ serial WRITE setSerial NOTIFY serialChanged)
    Q_PROPERTY(PackageListModel *appTiles READ appTiles CONSTANT)
    // Which packages are listed; a change reads the list again.
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    // The rows are narrowed to names holding this text, ignoring case.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // "User-installed · 412", "User-installed · 37 of 412" while a search
    // narrows it, "User-installed · reading the list…" while a run is in flight.
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    // A package list run is in flight.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Rows by name for this visit; adb's order otherwise.
    Q_PROPERTY(bool sortedByName READ sortedByName WRITE setSortedByName NOTIFY sortedByNameChanged)

public:
    // In the order of brindle::commands::PackageKind.
    enum Kind { AllPackages, UserInstalled, System, Disabled, RemovedForUser };
    Q_ENUM(Kind)

    explicit ActivityAppListState(QObject *parent = nullptr);

    QString serial() const { return m_serial; }
    void setSerial(const QString &serial);
    PackageListModel *appTiles() { return &m_appTiles; }
    QStringList packageNames() const { return m_appTiles.list().names(); }
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QString search() const { return m_appTiles.filter(); }
    void setSearch(const QString &text);
    QString summary() const;
    bool loading() const { return m_loading > 0; }
    bool sortedByName() const { return m_appTiles.sortedByName(); }
    void setSortedByName(bool sorted);
    // The package is disabled for user 0 (as the last read of the marks found).
    Q_INVOKABLE bool isDisabled(const QString &name) const { return m_appTiles.isDisabled(name); }
    Q_INVOKABLE QString kindName(int kind) const;
    // The view's side of keeping its place (see PackageListModel).
    Q_INVOKABLE QString nameAt(int row) const { return m_appTiles.nameAt(row); }
    Q_INVOKABLE void setFirstVisible(const QString &name) { m_appTiles.setFirstVisible(name); }

    // The list and the rows' marks (system, disabled, removed for user).
    Q_INVOKABLE void startLoadApps() { loadApps(true); }
    Q_INVOKABLE void startShowAppInfo(const QString &packageName) { showAppInfo(packageName); }
    // Each ends with packageCommandEnded once adb has answered, whatever it
    // answered; a command that could not run at all is reported and ends
    // without it.
    Q_INVOKABLE void startUninstall(const QString &packageName);
    Q_INVOKABLE void startDisableUser(const QString &packageName);
    Q_INVOKABLE void startRestore(const QString &packageName);
    Q_INVOKABLE void startEnable(const QString &packageName);
    Q_INVOKABLE void copyPackageName(const QString &packageName);

    // With `marks`, the marks are read too and shown with the rows.
    QCoro::Task<> loadApps(bool marks = false);
    QCoro::Task<> showAppInfo(QString packageName);
    QCoro::Task<> runPackageCommand(QCoro::Task<brindle::ToolResult> command, QString what, QString packageName);
    // Throws brindle::Failure for a refused name or a failed look-up.
    QCoro::Task<brindle::DevicePackageInfo> loadPackageInfo(QString packageName);
    QString adbPath() const;
    // Replaces the rows with the packages of a `pm list package` output.
    void applyPackageList(QString output);

Q_SIGNALS:
    void serialChanged();
    void kindChanged();
    void searchChanged();
    void summaryChanged();
    void loadingChanged();
    void sortedByNameChanged();
    // Forwarded from the rows: before a replacement, and the row to show at the top after it.
    void aboutToReplaceRows();
    void rowsReplaced(int keepRow);
    // The App info dialog's content is ready; `kind` is the list it was opened from.
    void appInfoReady(const QString &packageName, const QVariantMap &info, int kind);
    // An action on the package has ended (its dialog closes, if still open).
    void packageCommandEnded(const QString &packageName);

private:
    QString m_serial;
    bool m_serialSet = false;
    PackageListModel m_appTiles;
    Kind m_kind = AllPackages;
    int m_loading = 0;
};
