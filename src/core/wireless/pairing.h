// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "wireless/discovery.h"
#include "tools/toolrunner.h"

#include <QPointer>
#include <QString>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Wireless pairing and connecting inside the window.
namespace brindle {

// Six ASCII digits, as Wireless debugging shows them.
bool isPairingCode(QStringView code);

// What the QR code carries: a service name to look for and a password.
struct QrPairingSecret {
    QString name;
    QString password;
    QString payload() const;
    // From the system's secure random source; letters and digits only, so
    // nothing needs escaping in the payload.
    static QrPairingSecret generate();
};

// `text` with every occurrence of `secret` replaced by "******".
QString maskSecret(QString text, const QString &secret);

// adb's answers. `adb connect` exits 0 even when it could not connect.
bool pairSucceeded(const ToolResult &result);
bool connectSucceeded(const ToolResult &result);
bool disconnectSucceeded(const ToolResult &result);

// The first IPv4 address of a service and its port, or nothing.
std::optional<QString> ipv4Endpoint(const ResolvedService &service);
// "192.168.1.20" of "192.168.1.20:37215".
QString endpointHost(const QString &endpoint);

// Each runs adb and gives its answer (the first line of what it printed);
// a refusal throws Failure with adb's text, the secret masked.
QCoro::Task<QString> pairDevice(QString endpoint, QString secret);
QCoro::Task<QString> connectDevice(QString endpoint);
QCoro::Task<QString> disconnectDevice(QString endpoint);

// Browses `serviceType` beside any other browse until a service that `match`
// takes arrives, `timeout` passes, or `owner` is destroyed (nothing then).
// The browse ends with it. Throws Failure when the browse is refused or fails.
QCoro::Task<std::optional<ResolvedService>> waitForService(Discovery *discovery, QString serviceType,
                                                           std::function<bool(const ResolvedService &)> match,
                                                           std::chrono::milliseconds timeout, QPointer<QObject> owner);

inline constexpr const char *connectServiceType = "_adb-tls-connect._tcp.";
inline constexpr const char *pairingServiceType = "_adb-tls-pairing._tcp.";

// After pairing: finds the device's connect service (the same host) and
// connects it; gives the endpoint connected. Throws Failure when it does
// not show within `timeout` or the connect fails.
QCoro::Task<QString> connectPairedDevice(Discovery *discovery, QString host, std::chrono::milliseconds timeout,
                                         QPointer<QObject> owner);

} // namespace brindle
