// SPDX-License-Identifier: Apache-2.0
// DNS-SD on Windows. Windows 10 1809 and later answer through dnsapi.dll's
// DnsServiceBrowse and DnsServiceResolve; older Windows and Wine lack them,
// so every function is looked up at run time, and Bonjour's dnssd.dll is
// the fallback. The callbacks come on system threads: each copies what it
// was given and hands it to the UI thread, where all state lives.
#include "wireless/discovery.h"

#include "tools/errors.h"
#include "tools/platform.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThreadPool>

#include <qt_windows.h>
#include <windns.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brindle {

// In dnssddiscovery.cpp: Bonjour, when its DLL is there and complete;
// otherwise null and why not.
std::unique_ptr<Discovery> makeBonjourDiscovery(QObject *parent, const QString &library, QString *whyNot);

namespace {

// DNS_REQUEST_PENDING, which mingw-w64's headers lack.
constexpr DNS_STATUS requestPending = 9506;

// The functions of one dnsapi.dll (or a test's stand-in). Loaded once and
// kept for the life of the process: a callback may still be due after
// everything else has gone.
struct DnsApi {
    decltype(&DnsServiceBrowse) browse = nullptr;
    decltype(&DnsServiceBrowseCancel) browseCancel = nullptr;
    decltype(&DnsServiceResolve) resolve = nullptr;
    decltype(&DnsServiceResolveCancel) resolveCancel = nullptr;
    decltype(&DnsServiceFreeInstance) freeInstance = nullptr;
    decltype(&DnsQuery_W) query = nullptr;
    decltype(&DnsFree) free = nullptr;
};

template<typename F>
void lookUp(void *library, F &target, const char *name, QStringList *missing)
{
    target = reinterpret_cast<F>(platform::libraryFunction(library, name));
    if (!target)
        missing->append(QString::fromLatin1(name));
}

// The functions of `library`, or null and why not.
const DnsApi *loadDnsApi(const QString &library, QString *whyNot)
{
    static QMutex mutex;
    static QHash<QString, const DnsApi *> loaded;
    const QMutexLocker lock(&mutex);
    if (const DnsApi *api = loaded.value(library))
        return api;
    const QString name = QFileInfo(library).fileName();
    void *module = platform::loadLibrary(library);
    if (!module) {
        *whyNot = QStringLiteral("%1 cannot be loaded").arg(name);
        return nullptr;
    }
    auto api = std::make_unique<DnsApi>();
    QStringList missing;
    lookUp(module, api->browse, "DnsServiceBrowse", &missing);
    lookUp(module, api->browseCancel, "DnsServiceBrowseCancel", &missing);
    lookUp(module, api->resolve, "DnsServiceResolve", &missing);
    lookUp(module, api->resolveCancel, "DnsServiceResolveCancel", &missing);
    lookUp(module, api->freeInstance, "DnsServiceFreeInstance", &missing);
    lookUp(module, api->query, "DnsQuery_W", &missing);
    lookUp(module, api->free, "DnsFree", &missing);
    if (!missing.isEmpty()) {
        *whyNot = QStringLiteral("%1 has no %2").arg(name, missing.join(QStringLiteral(", ")));
        return nullptr;
    }
    const DnsApi *kept = api.release();
    loaded.insert(library, kept);
    return kept;
}

QString statusText(DWORD status)
{
    const QString text = qt_error_string(int(status)).trimmed();
    return QStringLiteral("%1 (%2)").arg(text).arg(status);
}

QString ip4Text(IP4_ADDRESS address)
{
    // In network order: the first byte in memory is the first number.
    const auto *bytes = reinterpret_cast<const uchar *>(&address);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

// How a callback on a system thread reaches the backend: by the number of
// its request, through this table and under its lock. The backend takes its
// numbers out before it goes, so a callback that comes late (after a
// cancel, or after the backend was deleted) finds nobody and does nothing;
// a call queued before that is dropped by Qt with the deleted object.
class Router {
public:
    static Router &instance()
    {
        // Never destroyed: system threads may call back while the process ends.
        static auto *router = new Router;
        return *router;
    }
    quintptr add(Discovery *receiver)
    {
        const QMutexLocker lock(&m_mutex);
        const quintptr key = ++m_lastKey;
        m_receivers.insert(key, receiver);
        return key;
    }
    void remove(quintptr key)
    {
        const QMutexLocker lock(&m_mutex);
        m_receivers.remove(key);
    }
    void removeAll(Discovery *receiver)
    {
        const QMutexLocker lock(&m_mutex);
        m_receivers.removeIf([receiver](const auto &entry) { return entry.value() == receiver; });
    }
    // Runs `handle(receiver, key)` on the receiver's thread, if there is one.
    template<typename Handler>
    void post(quintptr key, Handler handle)
    {
        const QMutexLocker lock(&m_mutex);
        Discovery *receiver = m_receivers.value(key);
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver, [receiver, key, handle = std::move(handle)] { handle(receiver, key); }, Qt::QueuedConnection);
    }

private:
    QMutex m_mutex;
    QHash<quintptr, Discovery *> m_receivers;
    quintptr m_lastKey = 0;
};

// What a callback is given as its context: the request's number and the
// DLL to free its results with. The callback that ends the request deletes
// it (a browse's cancelled one, a resolve's only one).
struct Ticket {
    quintptr key = 0;
    const DnsApi *api = nullptr;
};

// One PTR record of a browse: an instance that came or went.
struct Announcement {
    QString instance;
    bool gone = false;
};

struct Resolution {
    DWORD status = 0;
    QString host;
    int port = 0;
    QString address;
};

class WindowsDnsDiscovery : public Discovery {
public:
    WindowsDnsDiscovery(QObject *parent, const DnsApi *api, QString description)
        : Discovery(parent)
        , m_api(api)
        , m_description(std::move(description))
    {
        m_pool.setMaxThreadCount(2);
    }

    ~WindowsDnsDiscovery() override
    {
        // First nobody is called any more, then the requests are cancelled:
        // never under the router's lock, which a callback may be waiting for.
        Router::instance().removeAll(this);
        for (auto &[key, browse] : m_browses)
            m_api->browseCancel(&browse->cancel);
        for (auto &[key, lookup] : m_lookups) {
            if (lookup->resolving)
                m_api->resolveCancel(&lookup->cancel);
        }
        m_pool.waitForDone();
    }

    QString description() const override { return m_description; }

    QCoro::Task<BrowseId> startBrowse(QString serviceType) override
    {
        auto browse = std::make_unique<Browse>();
        browse->type = canonicalType(serviceType);
        browse->queryName = QString(browse->type + QStringLiteral(".local")).toStdWString();
        const quintptr key = Router::instance().add(this);
        auto *ticket = new Ticket{key, m_api};
        DNS_SERVICE_BROWSE_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.InterfaceIndex = 0;
        request.QueryName = browse->queryName.c_str();
        request.pBrowseCallback = &browseCallback;
        request.pQueryContext = ticket;
        const DNS_STATUS status = m_api->browse(&request, &browse->cancel);
        if (status != requestPending) {
            Router::instance().remove(key);
            delete ticket;
            throw Failure(QStringLiteral("cannot browse %1: %2").arg(browse->type, statusText(DWORD(status))));
        }
        m_browses.emplace(key, std::move(browse));
        co_return key;
    }

    QCoro::Task<> stopBrowse(BrowseId id) override
    {
        const auto browse = m_browses.find(quintptr(id));
        if (browse == m_browses.end())
            co_return;
        Router::instance().remove(browse->first);
        // A browse that ended by itself refuses the cancel: it is gone either way.
        m_api->browseCancel(&browse->second->cancel);
        m_browses.erase(browse);
        for (auto lookup = m_lookups.begin(); lookup != m_lookups.end();) {
            if (lookup->second->browse == id)
                lookup = dropLookup(lookup);
            else
                ++lookup;
        }
        co_return;
    }

    void browsed(quintptr key, DWORD status, const std::vector<Announcement> &announcements)
    {
        const auto browse = m_browses.find(key);
        if (browse == m_browses.end())
            return;
        const QString type = browse->second->type;
        if (status != ERROR_SUCCESS) {
            postError(key, {type, {}, QStringLiteral("browsing %1 failed: %2").arg(type, statusText(status))});
            return;
        }
        for (const Announcement &announcement : announcements) {
            const auto known = findLookup(key, announcement.instance);
            if (announcement.gone) {
                // Forgotten, so that it is resolved again when it comes back.
                if (known != m_lookups.end())
                    dropLookup(known);
            } else if (known == m_lookups.end()) {
                startResolve(key, type, announcement.instance);
            }
        }
    }

    void resolved(quintptr key, const Resolution &resolution)
    {
        const auto found = m_lookups.find(key);
        if (found == m_lookups.end())
            return;
        Lookup &lookup = *found->second;
        lookup.resolving = false;
        if (resolution.status != ERROR_SUCCESS || resolution.host.isEmpty()) {
            const DWORD status =
                resolution.status != ERROR_SUCCESS ? resolution.status : DWORD(DNS_ERROR_RCODE_NAME_ERROR);
            const ResolvedService &service = lookup.service;
            const DiscoveryError error{service.serviceType, service.name,
                                       QStringLiteral("cannot resolve %1: %2").arg(service.name, statusText(status))};
            dropLookup(found);
            Q_EMIT errorOccurred(error);
            return;
        }
        lookup.service.port = resolution.port;
        lookup.resolvedAddress = resolution.address;
        // The resolver gives one address; the host may have more. DnsQuery
        // waits for its answer, so it runs on a thread of the pool.
        m_pool.start([api = m_api, key, host = resolution.host.toStdWString()] {
            PDNS_RECORD records = nullptr;
            const DNS_STATUS status =
                api->query(host.c_str(), DNS_TYPE_A, DNS_QUERY_STANDARD, nullptr, &records, nullptr);
            QStringList addresses;
            for (const DNS_RECORD *record = records; record; record = record->pNext) {
                if (record->wType == DNS_TYPE_A)
                    addresses.append(ip4Text(record->Data.A.IpAddress));
            }
            if (records)
                api->free(records, DnsFreeRecordList);
            Router::instance().post(key, [status, addresses](Discovery *self, quintptr key) {
                static_cast<WindowsDnsDiscovery *>(self)->queried(key, DWORD(status), addresses);
            });
        });
    }

    void queried(quintptr key, DWORD status, const QStringList &addresses)
    {
        const auto found = m_lookups.find(key);
        if (found == m_lookups.end())
            return;
        Lookup &lookup = *found->second;
        // A failed query still leaves the resolver's address.
        QStringList all;
        if (!lookup.resolvedAddress.isEmpty())
            all.append(lookup.resolvedAddress);
        if (status == ERROR_SUCCESS) {
            for (const QString &address : addresses) {
                if (!all.contains(address))
                    all.append(address);
            }
        }
        ResolvedService service = lookup.service;
        if (!all.isEmpty())
            service.addresses = all;
        // Kept, so that a repeated announcement is not resolved again; a
        // subscriber may stop the browse or delete this object.
        Q_EMIT serviceResolved(service);
    }

private:
    struct Browse {
        QString type;
        std::wstring queryName;
        DNS_SERVICE_CANCEL cancel{};
    };

    // One instance of a browse, from its announcement until it goes.
    struct Lookup {
        BrowseId browse = 0;
        QString instance; // the full name, as the browse gave it
        std::wstring queryName;
        DNS_SERVICE_CANCEL cancel{};
        bool resolving = false;
        QString resolvedAddress;
        ResolvedService service;
    };
    using Lookups = std::map<quintptr, std::unique_ptr<Lookup>>;

    Lookups::iterator findLookup(BrowseId browse, const QString &instance)
    {
        for (auto lookup = m_lookups.begin(); lookup != m_lookups.end(); ++lookup) {
            if (lookup->second->browse == browse
                && lookup->second->instance.compare(instance, Qt::CaseInsensitive) == 0)
                return lookup;
        }
        return m_lookups.end();
    }

    Lookups::iterator dropLookup(Lookups::iterator lookup)
    {
        Router::instance().remove(lookup->first);
        if (lookup->second->resolving)
            m_api->resolveCancel(&lookup->second->cancel);
        return m_lookups.erase(lookup);
    }

    // Through the event loop: a subscriber may stop browses or delete this
    // object, which must not happen while a list of announcements is walked.
    // A browse that has ended by then reports nothing.
    void postError(BrowseId from, DiscoveryError error)
    {
        QMetaObject::invokeMethod(
            this,
            [this, from, error = std::move(error)] {
                if (m_browses.count(quintptr(from)))
                    Q_EMIT errorOccurred(error);
            },
            Qt::QueuedConnection);
    }

    // "Phone._adb-tls-connect._tcp.local" is the instance "Phone".
    static QString instanceName(const QString &fullName, const QString &type)
    {
        QString name = fullName;
        while (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        const QString suffix = QLatin1Char('.') + type + QStringLiteral(".local");
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
        return name;
    }

    void startResolve(quintptr browse, const QString &type, const QString &instance)
    {
        auto lookup = std::make_unique<Lookup>();
        lookup->browse = browse;
        lookup->instance = instance;
        lookup->queryName = instance.toStdWString();
        lookup->service.serviceType = type;
        lookup->service.name = instanceName(instance, type);
        const quintptr key = Router::instance().add(this);
        auto *ticket = new Ticket{key, m_api};
        DNS_SERVICE_RESOLVE_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.InterfaceIndex = 0;
        request.QueryName = lookup->queryName.data();
        request.pResolveCompletionCallback = &resolveCallback;
        request.pQueryContext = ticket;
        const DNS_STATUS status = m_api->resolve(&request, &lookup->cancel);
        if (status != requestPending) {
            Router::instance().remove(key);
            delete ticket;
            const QString name = lookup->service.name;
            postError(browse,
                      {type, name, QStringLiteral("cannot resolve %1: %2").arg(name, statusText(DWORD(status)))});
            return;
        }
        lookup->resolving = true;
        m_lookups.emplace(key, std::move(lookup));
    }

    // On a system thread.
    static VOID WINAPI browseCallback(DWORD status, PVOID context, PDNS_RECORD records)
    {
        const auto *ticket = static_cast<const Ticket *>(context);
        std::vector<Announcement> announcements;
        for (const DNS_RECORD *record = records; record; record = record->pNext) {
            if (record->wType == DNS_TYPE_PTR && record->Data.PTR.pNameHost)
                announcements.push_back({QString::fromWCharArray(record->Data.PTR.pNameHost), record->dwTtl == 0});
        }
        if (records)
            ticket->api->free(records, DnsFreeRecordList);
        // A cancelled browse calls once more, with ERROR_CANCELLED, and then never again.
        if (status == ERROR_CANCELLED) {
            delete ticket;
            return;
        }
        Router::instance().post(ticket->key,
                                [status, announcements = std::move(announcements)](Discovery *self, quintptr key) {
                                    static_cast<WindowsDnsDiscovery *>(self)->browsed(key, status, announcements);
                                });
    }

    // On a system thread; called once per resolve. A resolve cancelled
    // before its answer may never call: its ticket stays, a few bytes.
    static VOID WINAPI resolveCallback(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance)
    {
        const auto *ticket = static_cast<const Ticket *>(context);
        Resolution resolution;
        resolution.status = status;
        if (instance) {
            if (instance->pszHostName)
                resolution.host = QString::fromWCharArray(instance->pszHostName);
            resolution.port = instance->wPort;
            if (instance->ip4Address)
                resolution.address = ip4Text(*instance->ip4Address);
            ticket->api->freeInstance(instance);
        }
        Router::instance().post(ticket->key, [resolution](Discovery *self, quintptr key) {
            static_cast<WindowsDnsDiscovery *>(self)->resolved(key, resolution);
        });
        delete ticket;
    }

    const DnsApi *m_api;
    QString m_description;
    std::map<quintptr, std::unique_ptr<Browse>> m_browses;
    Lookups m_lookups;
    QThreadPool m_pool;
};

} // namespace

std::unique_ptr<Discovery> makeWindowsDiscovery(QObject *parent, const WindowsDnsLibraries &libraries)
{
    QString dnsapiProblem;
    if (const DnsApi *api = loadDnsApi(libraries.dnsapi, &dnsapiProblem)) {
        return std::make_unique<WindowsDnsDiscovery>(
            parent, api,
            QStringLiteral("Finding devices with Windows\u2019 own DNS-SD (%1)")
                .arg(QFileInfo(libraries.dnsapi).fileName()));
    }
    QString bonjourProblem;
    if (auto bonjour = makeBonjourDiscovery(parent, libraries.bonjour, &bonjourProblem))
        return bonjour;
    return makeUnavailableDiscovery(
        parent,
        QStringLiteral("No DNS-SD to find devices on the network with: Windows\u2019 own needs Windows 10 1809 or "
                       "later (%1), and Bonjour is not installed (%2); use \u201cEnter address\u201d with the "
                       "address and port that the phone shows")
            .arg(dnsapiProblem, bonjourProblem));
}

} // namespace brindle
