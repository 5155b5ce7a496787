// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "wireless/pairing.h"
#include "statebase.h"

#include <QQmlEngine>

#include <chrono>

// State of the pairing-by-QR-code dialog: the code's payload, then the
// steps from "scan" to "connected" in one status line.
class PairQrState : public StateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString payload READ payload NOTIFY payloadChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // The status is an error or the time-out.
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    // The device was paired and connected.
    Q_PROPERTY(bool done READ done NOTIFY statusChanged)
    // The phone is paired; what failed afterwards was the connecting.
    Q_PROPERTY(bool paired READ paired NOTIFY statusChanged)

public:
    explicit PairQrState(QObject *parent = nullptr);

    // "" while there is no code to show.
    QString payload() const { return m_secret.name.isEmpty() ? QString() : m_secret.payload(); }
    QString status() const { return m_status; }
    bool failed() const { return m_failed; }
    bool done() const { return m_done; }
    bool paired() const { return !m_pairedHost.isEmpty(); }

    // How long the phone has to scan and ask, and to announce its connect service.
    std::chrono::milliseconds deviceWait{std::chrono::minutes(2)};
    std::chrono::milliseconds connectServiceWait{std::chrono::seconds(30)};

    // A new name and password, then the wait for the phone ("Try again" too).
    Q_INVOKABLE void start() { run(); }
    QCoro::Task<> run();
    // After a pairing whose connecting failed: waits for the phone's connect
    // service again and connects it (pairing again is not needed).
    Q_INVOKABLE void startConnectAgain() { connectAgain(); }
    QCoro::Task<> connectAgain();

Q_SIGNALS:
    void payloadChanged();
    void statusChanged();
    void devicesChanged();

private:
    void setStatus(const QString &status, bool failed = false, bool done = false);
    // Connects the paired phone at `host`; `thisRun` is the run it belongs to.
    QCoro::Task<> connectPaired(QString host, int thisRun);
    // The code shows nothing once it can no longer pair.
    void dropCode();
    QString m_pairedHost;
    brindle::QrPairingSecret m_secret;
    QString m_status;
    bool m_failed = false;
    bool m_done = false;
    // Each start counts; what an older one learns afterwards is dropped.
    int m_run = 0;
};
