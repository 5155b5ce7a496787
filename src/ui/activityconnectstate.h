#pragma once

#include "discovery.h"
#include "statebase.h"

#include <QPointer>
#include <QQmlEngine>
#include <QStringListModel>

// The rows' model, known to QML tooling.
struct ForeignStringListModel {
    Q_GADGET
    QML_FOREIGN(QStringListModel)
    QML_ANONYMOUS
};
#include <QCoroTask>

// State of the wireless connect and pairing screen.
class ActivityConnectState : public StateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pairingMode READ pairingMode NOTIFY pairingModeChanged)
    Q_PROPERTY(QStringList knownEndpoints READ knownEndpoints NOTIFY knownEndpointsChanged)
    Q_PROPERTY(QStringListModel *serviceTiles READ serviceTiles CONSTANT)
    Q_PROPERTY(QStringList serviceNames READ serviceNames NOTIFY knownEndpointsChanged)

public:
    explicit ActivityConnectState(QObject *parent = nullptr);

    static constexpr const char *connectType = "_adb-tls-connect._tcp.";
    static constexpr const char *pairingType = "_adb-tls-pairing._tcp.";

    bool pairingMode() const { return m_pairingMode; }
    // The rows are the endpoints, one each, in the same order.
    QStringList knownEndpoints() const { return m_serviceTiles.stringList(); }
    QStringListModel *serviceTiles() { return &m_serviceTiles; }
    // The instance name of each row's service, in the rows' order.
    QStringList serviceNames() const { return m_serviceNames; }
    brindle::Discovery *discovery() const { return m_discovery; }

    Q_INVOKABLE void startInitMDNS() { initMDNS(); }
    Q_INVOKABLE void startSwitchMode() { switchMode(); }
    Q_INVOKABLE void startTapEndpoint(const QString &endpoint) { tapEndpoint(endpoint); }
    Q_INVOKABLE void startRestartAdb() { restartAdb(); }

    QCoro::Task<> initMDNS();
    QCoro::Task<> switchMode();
    QCoro::Task<> tapEndpoint(QString endpoint);
    QCoro::Task<> restartAdb();
    void handleService(const brindle::ResolvedService &service);

Q_SIGNALS:
    void pairingModeChanged();
    void knownEndpointsChanged();

private:
    void clearLists();
    QCoro::Task<bool> browse(bool pairing);

    bool m_pairingMode = false;
    QStringListModel m_serviceTiles;
    QStringList m_serviceNames;
    // The browse of this screen, and the type it takes services of.
    std::optional<brindle::Discovery::BrowseId> m_browse;
    QString m_browseType;
    QPointer<brindle::Discovery> m_discovery;
};
