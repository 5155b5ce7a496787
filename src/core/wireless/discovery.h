// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace brindle {

// One resolved DNS-SD service.
struct ResolvedService {
    // The browsed type, as Discovery::canonicalType gives it.
    QString serviceType;
    // The service's instance name.
    QString name;
    int port = 0;
    // Absent when the resolver gave no address.
    std::optional<QStringList> addresses;
};

// A failure. It belongs to the browses of `serviceType` (and to one service
// of them when `name` is set), or to all browses when `serviceType` is empty
// (the daemon went away).
struct DiscoveryError {
    QString serviceType;
    QString name;
    QString message;
};

// DNS-SD service discovery, one instance for the whole program. It runs any
// number of browses at once; services and failures arrive as signals that
// any number of subscribers can hold, each taking the types it browses.
class Discovery : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    using BrowseId = quint64;

    // The program's instance (the platform's backend), or the one a test installed.
    static Discovery *instance();
    static void setInstance(Discovery *discovery);

    // "_adb-tls-connect._tcp." and "_ADB-TLS-connect._tcp" are one type:
    // without the final dot, in lower case.
    static QString canonicalType(QString serviceType);

    // Starts a browse of `serviceType` beside any others. Throws Failure
    // when refused.
    virtual QCoro::Task<BrowseId> startBrowse(QString serviceType) = 0;
    // Ends that browse alone; nothing of it arrives afterwards. A browse
    // that has ended already is no error. Throws Failure when refused.
    virtual QCoro::Task<> stopBrowse(BrowseId browse) = 0;

    // Which DNS-SD this is, or why there is none, for the connect screen;
    // empty where the platform has only one.
    virtual QString description() const { return {}; }

Q_SIGNALS:
    void serviceResolved(const brindle::ResolvedService &service);
    void errorOccurred(const brindle::DiscoveryError &error);
};

// Backends. The system's is the one this build has: on Windows, Windows' own
// DNS-SD or else Bonjour, both found at run time (makeWindowsDiscovery); on
// Linux, dns_sd.h (Avahi's compatibility library) where it was chosen,
// otherwise Avahi's own client library; null when there is none.
std::unique_ptr<Discovery> makeSystemDiscovery(QObject *parent = nullptr);
// One that finds nothing: each browse gets `reason` as its error.
std::unique_ptr<Discovery> makeUnavailableDiscovery(QObject *parent = nullptr, const QString &reason = {});

#ifdef Q_OS_WIN
// The DLLs that Windows' DNS-SD and Bonjour are loaded from. A bare name is
// looked up in the system folder only; tests name stand-ins by full path.
struct WindowsDnsLibraries {
    QString dnsapi = QStringLiteral("dnsapi.dll");
    QString bonjour = QStringLiteral("dnssd.dll");
};
// Windows' DNS-SD when its DLL has the functions (Windows 10 1809 and
// later), else Bonjour when it is installed, else one that says what is missing.
std::unique_ptr<Discovery> makeWindowsDiscovery(QObject *parent = nullptr, const WindowsDnsLibraries &libraries = {});
#endif

} // namespace brindle

Q_DECLARE_METATYPE(brindle::ResolvedService)
Q_DECLARE_METATYPE(brindle::DiscoveryError)
