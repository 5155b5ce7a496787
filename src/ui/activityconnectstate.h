#pragma once

#include "discovery.h"
#include "statebase.h"

#include <QPointer>
#include <QQmlEngine>
#include <QStringListModel>

#include <chrono>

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
    // The rows' endpoints that adb lists as connected devices.
    Q_PROPERTY(QStringList connectedEndpoints READ connectedEndpoints NOTIFY connectedEndpointsChanged)
    // An adb run of a row's button or of an address typed by hand is in flight.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)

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
    Q_INVOKABLE void startPairWithCode(const QString &endpoint, const QString &code) { pairWithCode(endpoint, code); }
    Q_INVOKABLE void startConnectEndpoint(const QString &endpoint) { connectEndpoint(endpoint); }
    Q_INVOKABLE void startDisconnectEndpoint(const QString &endpoint) { disconnectEndpoint(endpoint); }
    // Reads which rows adb lists as connected, after another dialog connected one.
    Q_INVOKABLE void startReadConnected() { readConnected(); }
    // What is wrong with an address and port typed by hand, or "" when they will do.
    Q_INVOKABLE QString typedAddressProblem(const QString &address, const QString &port) const;

    QStringList connectedEndpoints() const { return m_connected; }
    bool working() const { return m_working > 0; }
    // How long a paired device has to announce its connect service.
    std::chrono::milliseconds connectServiceWait{30000};

    QCoro::Task<> initMDNS();
    QCoro::Task<> switchMode();
    QCoro::Task<> tapEndpoint(QString endpoint);
    QCoro::Task<> restartAdb();
    QCoro::Task<> pairWithCode(QString endpoint, QString code);
    QCoro::Task<> connectEndpoint(QString endpoint);
    QCoro::Task<> disconnectEndpoint(QString endpoint);
    QCoro::Task<> readConnected();
    void handleService(const brindle::ResolvedService &service);

Q_SIGNALS:
    void pairingModeChanged();
    void knownEndpointsChanged();
    void connectedEndpointsChanged();
    void workingChanged();
    // A device was paired or connected, or one was disconnected.
    void devicesChanged();

private:
    void clearLists();
    QCoro::Task<bool> browse(bool pairing);
    // Counts the adb runs of the buttons for `working`.
    struct Working {
        QPointer<ActivityConnectState> state;
        explicit Working(ActivityConnectState *s);
        ~Working();
        Q_DISABLE_COPY_MOVE(Working)
    };

    bool m_pairingMode = false;
    QStringListModel m_serviceTiles;
    QStringList m_serviceNames;
    // The browse of this screen, and the type it takes services of.
    std::optional<brindle::Discovery::BrowseId> m_browse;
    QString m_browseType;
    QPointer<brindle::Discovery> m_discovery;
    QStringList m_connected;
    int m_working = 0;
};
