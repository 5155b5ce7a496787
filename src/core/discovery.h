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
    QString name;
    int port = 0;
    // Absent when the resolver gave no address.
    std::optional<QStringList> addresses;
};

// DNS-SD service discovery, one instance for the whole program. Services
// and failures arrive as signals that any number of subscribers can hold.
class Discovery : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The program's instance (the platform's backend), or the one a test installed.
    static Discovery *instance();
    static void setInstance(Discovery *discovery);

    // Browses `serviceType` ("_adb-tls-connect._tcp." or without the final
    // dot) instead of whatever was browsed before. Throws Failure when refused.
    virtual QCoro::Task<> startBrowse(QString serviceType) = 0;
    // Ends the browse. Throws Failure when refused.
    virtual QCoro::Task<> stopBrowse() = 0;

Q_SIGNALS:
    void serviceResolved(const brindle::ResolvedService &service);
    void errorOccurred(const QString &message);
};

// Backends.
std::unique_ptr<Discovery> makeAvahiDiscovery(QObject *parent = nullptr); // null when not built
std::unique_ptr<Discovery> makeUnavailableDiscovery(QObject *parent = nullptr);

} // namespace brindle

Q_DECLARE_METATYPE(brindle::ResolvedService)
