#pragma once

#include "packagelistmodel.h"
#include "toolrunner.h"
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

public:
    explicit ActivityAppListState(QObject *parent = nullptr);

    QString serial() const { return m_serial; }
    void setSerial(const QString &serial);
    PackageListModel *appTiles() { return &m_appTiles; }
    QStringList packageNames() const { return m_appTiles.list().names(); }

    Q_INVOKABLE void startLoadApps() { loadApps(); }
    Q_INVOKABLE void startShowAppInfo(const QString &packageName) { showAppInfo(packageName); }
    // `dialog` is closed when the command has ended, if it is still open.
    Q_INVOKABLE void startUninstall(const QString &packageName, QObject *dialog);
    Q_INVOKABLE void startDisableUser(const QString &packageName, QObject *dialog);

    QCoro::Task<> loadApps();
    QCoro::Task<> showAppInfo(QString packageName);
    QCoro::Task<> runPackageCommand(QCoro::Task<brindle::ToolResult> command, QString what, QPointer<QObject> dialog);
    // Throws brindle::Failure for a refused name or a failed look-up.
    QCoro::Task<brindle::DevicePackageInfo> loadPackageInfo(QString packageName);
    QString adbPath() const;
    // Replaces the rows with the packages of a `pm list package` output.
    void applyPackageList(QString output);

Q_SIGNALS:
    void serialChanged();
    // The App info dialog's content is ready.
    void appInfoReady(const QString &packageName, const QVariantMap &info);

private:
    QString m_serial;
    bool m_serialSet = false;
    PackageListModel m_appTiles;
};
