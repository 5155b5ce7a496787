// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "wireless/discovery.h"
#include "endpointlistmodel.h"
#include "wireless/pairing.h"
#include "statebase.h"

#include <QPointer>
#include <QQmlEngine>
#include <QCoroTask>

#include <chrono>

// State of the wireless connect and pairing screen.
class ActivityConnectState : public StateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pairingMode READ pairingMode NOTIFY pairingModeChanged)
    Q_PROPERTY(QStringList knownEndpoints READ knownEndpoints NOTIFY knownEndpointsChanged)
    // The rows, one per entry of knownEndpoints, in the same order.
    Q_PROPERTY(EndpointListModel *serviceTiles READ serviceTiles CONSTANT)
    // An adb run of a row's button or of an address typed by hand is in flight.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    // Which DNS-SD finds the devices, or why none does; empty where the
    // platform has only one.
    Q_PROPERTY(QString discoveryText READ discoveryText CONSTANT)
    // Why this adb cannot pair ("" when it can, or before it was asked).
    Q_PROPERTY(QString pairingRefusal READ pairingRefusal NOTIFY pairingRefusalChanged)

public:
    explicit ActivityConnectState(QObject *parent = nullptr);

    bool pairingMode() const { return m_pairingMode; }
    QStringList knownEndpoints() const { return m_serviceTiles.endpoints(); }
    EndpointListModel *serviceTiles() { return &m_serviceTiles; }

    Q_INVOKABLE void startInitMDNS() { initMDNS(); }
    Q_INVOKABLE void startSwitchMode() { switchMode(); }
    Q_INVOKABLE void startTapEndpoint(const QString &endpoint) { tapEndpoint(endpoint); }
    Q_INVOKABLE void startRestartAdb() { restartAdb(); }
    Q_INVOKABLE void startPairWithCode(const QString &endpoint, const QString &code) { pairWithCode(endpoint, code); }
    Q_INVOKABLE void startConnectEndpoint(const QString &endpoint) { connectEndpoint(endpoint); }
    Q_INVOKABLE void startDisconnectEndpoint(const QString &endpoint) { disconnectEndpoint(endpoint); }
    // Reads which rows adb lists as connected, after another dialog connected one.
    Q_INVOKABLE void startReadConnected() { readConnected(); }
    // Asks adb whether it can pair, for a pairing dialog that opens.
    Q_INVOKABLE void startCheckPairing() { checkPairing(); }
    QString pairingRefusal() const { return m_pairingRefusal; }
    // The six digits that Wireless debugging shows.
    Q_INVOKABLE bool isPairingCode(const QString &code) const { return brindle::isPairingCode(code); }
    // What is wrong with an address and port typed by hand, or "" when they will do.
    Q_INVOKABLE QString typedAddressProblem(const QString &address, const QString &port) const;

    bool working() const { return m_working > 0; }
    QString discoveryText() const { return m_discovery ? m_discovery->description() : QString(); }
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
    QCoro::Task<> checkPairing();
    void handleService(const brindle::ResolvedService &service);

Q_SIGNALS:
    void pairingModeChanged();
    void knownEndpointsChanged();
    void workingChanged();
    void pairingRefusalChanged();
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
    EndpointListModel m_serviceTiles;
    // The browse of this screen, and the type it takes services of.
    std::optional<brindle::Discovery::BrowseId> m_browse;
    QString m_browseType;
    QPointer<brindle::Discovery> m_discovery;
    // The serials adb lists as connected, which the rows' buttons show.
    QStringList m_connected;
    int m_working = 0;
    QString m_pairingRefusal;
};
