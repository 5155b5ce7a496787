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

Q_SIGNALS:
    void serviceResolved(const brindle::ResolvedService &service);
    void errorOccurred(const brindle::DiscoveryError &error);
};

// Backends. The system's is the one this build has: dns_sd.h (Bonjour, or
// Avahi's compatibility library) where it was chosen, otherwise Avahi's
// own client library; null when there is none.
std::unique_ptr<Discovery> makeSystemDiscovery(QObject *parent = nullptr);
std::unique_ptr<Discovery> makeUnavailableDiscovery(QObject *parent = nullptr);

} // namespace brindle

Q_DECLARE_METATYPE(brindle::ResolvedService)
Q_DECLARE_METATYPE(brindle::DiscoveryError)
