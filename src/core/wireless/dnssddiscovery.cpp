// SPDX-License-Identifier: Apache-2.0
// DNS-SD through dns_sd.h (Apple's Bonjour; on Linux, Avahi's compatibility
// library), on the Qt event loop: every DNSServiceRef has a socket of its
// own, watched by a QSocketNotifier that calls DNSServiceProcessResult.
// Linux links the library; Windows loads Bonjour's dnssd.dll at run time,
// when it is installed, with the declarations of bonjourabi.h.
#include "wireless/discovery.h"

#include "wireless/bonjourabi.h"
#include "tools/errors.h"
#include "tools/validation.h"

#include <QHash>
#include <QSocketNotifier>
#include <QtEndian>

#ifdef Q_OS_WIN
#include "tools/platform.h"

#include <QFileInfo>
// dns_sd.h defines this name itself on Linux. Defining it here lets the static callbacks below be
// written once and still have the calling convention that the library expects on each platform.
#define DNSSD_API BRINDLE_DNSSD_API
#else
#include <dns_sd.h>
#endif

#include <type_traits>

namespace brindle {

namespace {

#ifdef Q_OS_WIN
using namespace bonjour;
#else
// What the Windows build declares itself is what dns_sd.h says.
static_assert(bonjour::kDNSServiceFlagsMoreComing == kDNSServiceFlagsMoreComing);
static_assert(bonjour::kDNSServiceFlagsAdd == kDNSServiceFlagsAdd);
static_assert(bonjour::kDNSServiceType_A == kDNSServiceType_A);
static_assert(bonjour::kDNSServiceClass_IN == kDNSServiceClass_IN);
static_assert(bonjour::kDNSServiceErr_NoError == kDNSServiceErr_NoError);
static_assert(bonjour::kDNSServiceErr_Unknown == kDNSServiceErr_Unknown);
static_assert(bonjour::kDNSServiceErr_NoSuchName == kDNSServiceErr_NoSuchName);
static_assert(bonjour::kDNSServiceErr_NoMemory == kDNSServiceErr_NoMemory);
static_assert(bonjour::kDNSServiceErr_BadParam == kDNSServiceErr_BadParam);
static_assert(bonjour::kDNSServiceErr_BadState == kDNSServiceErr_BadState);
static_assert(bonjour::kDNSServiceErr_Unsupported == kDNSServiceErr_Unsupported);
static_assert(bonjour::kDNSServiceErr_Firewall == kDNSServiceErr_Firewall);
static_assert(bonjour::kDNSServiceErr_Incompatible == kDNSServiceErr_Incompatible);
static_assert(bonjour::kDNSServiceErr_Refused == kDNSServiceErr_Refused);
// Each constant has its own check, so one that is added to bonjourabi.h needs its line here, or
// the Linux build will not compare it. kDNSServiceErr_ServiceNotRunning is not compared, and
// dnssdError names it through bonjour:: instead.
static_assert(bonjour::kDNSServiceErr_NoSuchRecord == kDNSServiceErr_NoSuchRecord);
#endif

// The library's functions.
struct DnssdFunctions {
#ifdef Q_OS_WIN
    // Null until loadBonjour has filled in the table. It hands out a table only when all six
    // pointers were found, so the code that calls through them does not test them.
    BrowseFunction browse = nullptr;
    ResolveFunction resolve = nullptr;
    QueryRecordFunction queryRecord = nullptr;
    ProcessResultFunction processResult = nullptr;
    RefSockFDFunction refSockFD = nullptr;
    RefDeallocateFunction refDeallocate = nullptr;
#else
    // decltype takes the type from the header, so the pointers cannot drift from the linked
    // library's declarations, and the default values make a plain DnssdFunctions ready for use.
    decltype(&DNSServiceBrowse) browse = &DNSServiceBrowse;
    decltype(&DNSServiceResolve) resolve = &DNSServiceResolve;
    decltype(&DNSServiceQueryRecord) queryRecord = &DNSServiceQueryRecord;
    decltype(&DNSServiceProcessResult) processResult = &DNSServiceProcessResult;
    decltype(&DNSServiceRefSockFD) refSockFD = &DNSServiceRefSockFD;
    decltype(&DNSServiceRefDeallocate) refDeallocate = &DNSServiceRefDeallocate;
#endif
};

QString dnssdError(DNSServiceErrorType error)
{
    switch (error) {
    case kDNSServiceErr_NoSuchName:
        return QStringLiteral("no such name");
    case kDNSServiceErr_NoMemory:
        return QStringLiteral("out of memory");
    case kDNSServiceErr_BadParam:
        return QStringLiteral("bad parameter");
    case kDNSServiceErr_BadState:
        return QStringLiteral("bad state");
    case kDNSServiceErr_Unsupported:
        return QStringLiteral("not supported");
    case kDNSServiceErr_Refused:
        return QStringLiteral("refused");
    case kDNSServiceErr_NoSuchRecord:
        return QStringLiteral("no such record");
    case kDNSServiceErr_Firewall:
        return QStringLiteral("blocked by a firewall");
    case kDNSServiceErr_Incompatible:
        return QStringLiteral("the library does not match the daemon");
    case bonjour::kDNSServiceErr_ServiceNotRunning: // Bonjour only
        return QStringLiteral("the DNS-SD service (Bonjour) is not running");
    case kDNSServiceErr_Unknown:
        // Also what Avahi's library gives when its daemon is not there.
        return QStringLiteral("unknown error (is the DNS-SD service running?)");
    default:
        return QStringLiteral("error %1").arg(error);
    }
}

class DnssdDiscovery;

// One DNSServiceRef and the notifier that feeds it. It is deleted from the
// event loop only, never inside its own DNSServiceProcessResult: that may
// call back several times, and every callback gets this object.
class ServiceRef : public QObject {
public:
    ServiceRef(DnssdDiscovery *owner, quint64 key);
    ~ServiceRef() override
    {
        // The pointer is still null when the library call that should have filled it in was never
        // made or left it alone. Deallocating ends the operation and closes its socket.
        if (m_ref)
            m_api->refDeallocate(m_ref);
    }

    DNSServiceRef *out() { return &m_ref; }
    // After a call filled in the reference: starts feeding it.
    bool watch()
    {
        // The socket belongs to the library, so it is only watched here and never closed. The
        // invalid value is -1 converted to the socket's own type: on Windows that type is unsigned
        // and the result has all bits set, which is INVALID_SOCKET.
        const auto fd = m_api->refSockFD(m_ref);
        if (fd == std::remove_const_t<decltype(fd)>(-1))
            return false;
        m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ServiceRef::process);
        return true;
    }
    void drop()
    {
        // The flag comes first because drop() is often called from a callback of this very
        // reference: the static replies test it and ignore whatever else the same
        // DNSServiceProcessResult delivers. Disabling the notifier stops further reads until the
        // event loop deletes the object. Calling drop() twice does no harm.
        m_dropped = true;
        if (m_notifier)
            m_notifier->setEnabled(false);
        deleteLater();
    }

    bool dropped() const { return m_dropped; }
    DnssdDiscovery *owner() const { return m_owner; }
    quint64 key() const { return m_key; }

private:
    void process();

    DnssdDiscovery *m_owner;
    // A copy of the owner's pointer, since references that are still open are deleted as children
    // in the QObject destructor, when the DnssdDiscovery part of the owner is already gone.
    const DnssdFunctions *m_api;
    // The key of the browse or the lookup that this reference serves. The owner finds its entry by
    // key on each callback, so an entry that was removed in the meantime is simply not found.
    quint64 m_key;
    DNSServiceRef m_ref = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    bool m_dropped = false;
};

class DnssdDiscovery : public Discovery {
public:
    DnssdDiscovery(QObject *parent, const DnssdFunctions *api, QString description)
        : Discovery(parent)
        , m_api(api)
        , m_description(std::move(description))
    { }

    const DnssdFunctions *api() const { return m_api; }
    QString description() const override { return m_description; }

    QCoro::Task<BrowseId> startBrowse(QString serviceType) override
    {
        Browse browse;
        browse.id = ++m_lastKey;
        browse.type = canonicalType(serviceType);
        browse.ref = new ServiceRef(this, browse.id);
        const QByteArray type = browse.type.toUtf8();
        // The reference itself is the callback's context, which is how the static browseReply gets
        // back to this object. "local." limits the browse to multicast DNS on the local network.
        const DNSServiceErrorType error = m_api->browse(browse.ref->out(), 0, kDNSServiceInterfaceIndexAny,
                                                        type.constData(), "local.", &browseReply, browse.ref);
        if (error != kDNSServiceErr_NoError || !browse.ref->watch()) {
            // Deleting directly is allowed here: no notifier was started, so the reference cannot
            // be inside its own DNSServiceProcessResult.
            delete browse.ref;
            throw Failure(QStringLiteral("cannot browse %1: %2").arg(browse.type, dnssdError(error)));
        }
        // Recording the browse after watch() is early enough, since results are read from the
        // event loop and nothing in between returns to it.
        m_browses.insert(browse.id, browse);
        co_return browse.id;
    }

    QCoro::Task<> stopBrowse(BrowseId id) override
    {
        const auto browse = m_browses.constFind(id);
        if (browse != m_browses.cend()) {
            if (browse->ref)
                browse->ref->drop();
            // Removing the entry is also what silences signals already queued for this browse,
            // because post() and postError() look for the id again before they emit. An unknown id
            // falls through without an error.
            m_browses.erase(browse);
        }
        for (auto lookup = m_lookups.begin(); lookup != m_lookups.end();) {
            if (lookup->browse == id) {
                dropRefs(*lookup);
                lookup = m_lookups.erase(lookup);
            } else {
                ++lookup;
            }
        }
        co_return;
    }

    void refFailed(ServiceRef *ref, DNSServiceErrorType error)
    {
        // The socket of the reference broke: the browse or the lookup ends.
        if (const auto browse = m_browses.find(ref->key()); browse != m_browses.end() && browse->ref == ref) {
            // Only the reference goes. The entry stays until stopBrowse, since the queued error is
            // emitted only while the id is still in m_browses. Lookups already under way carry on.
            browse->ref = nullptr;
            postError(
                browse->id,
                {browse->type, {}, QStringLiteral("browsing %1 failed: %2").arg(browse->type, dnssdError(error))});
        } else if (const auto lookup = m_lookups.find(ref->key()); lookup != m_lookups.end()) {
            // The resolve and the query of a lookup share its key, so either of them ends up here.
            // failLookup drops both references, and the drop() below then only repeats that.
            failLookup(lookup.key(), error);
        }
        ref->drop();
    }

private:
    struct Browse {
        BrowseId id = 0;
        QString type;
        ServiceRef *ref = nullptr; // null once the browse has failed
    };

    // One service on its way: first resolved to its host and port, then the
    // host's A records, kept open to report addresses that come later.
    struct Lookup {
        BrowseId browse = 0;
        // Part of a lookup's identity: the same service seen on two interfaces makes two lookups,
        // each resolved on its own interface.
        uint32_t interface = 0;
        QByteArray name;
        QByteArray regtype;
        QByteArray domain;
        int adds = 0; // one browse result per interface and protocol
        // At most one of these two is set at a time: `resolve` until the host is known, `query`
        // from then on. The replies compare their reference with these to tell which stage they
        // belong to.
        ServiceRef *resolve = nullptr;
        ServiceRef *query = nullptr;
        ResolvedService service;
        // Set when an address was added since the last report, so that answers bringing nothing
        // new cause no signal.
        bool changed = false;
    };

    // Safe to call at either stage, as a null pointer is skipped. Callers that erase the entry
    // must do this first, or the references would stay open with nothing pointing to them.
    static void dropRefs(Lookup &lookup)
    {
        if (lookup.resolve)
            lookup.resolve->drop();
        if (lookup.query)
            lookup.query->drop();
        lookup.resolve = lookup.query = nullptr;
    }

    // Signals leave through the event loop, as in the Avahi backend: a
    // subscriber may stop browses or delete this object, which must not
    // happen inside DNSServiceProcessResult.
    void post(BrowseId from, ResolvedService service)
    {
        // The service is moved into the closure, so later changes to the lookup do not alter a
        // report on its way. With `this` as the context object, Qt discards the call if the
        // discovery is deleted first. Ids are never used twice, so a late report cannot be taken
        // for one of a newer browse.
        QMetaObject::invokeMethod(
            this,
            [this, from, service = std::move(service)] {
                if (m_browses.contains(from))
                    Q_EMIT serviceResolved(service);
            },
            Qt::QueuedConnection);
    }

    void postError(BrowseId from, DiscoveryError error)
    {
        QMetaObject::invokeMethod(
            this,
            [this, from, error = std::move(error)] {
                if (m_browses.contains(from))
                    Q_EMIT errorOccurred(error);
            },
            Qt::QueuedConnection);
    }

    void failLookup(quint64 key, DNSServiceErrorType error)
    {
        // A key that is no longer there is ignored, so a lookup reports its failure once. The
        // browse itself goes on, and a later announcement of the same service starts a new lookup.
        const auto lookup = m_lookups.find(key);
        if (lookup == m_lookups.end())
            return;
        // This refers into the hash entry, so the error has to be built before the entry is
        // erased.
        const ResolvedService &service = lookup->service;
        postError(lookup->browse,
                  {service.serviceType, service.name,
                   QStringLiteral("cannot resolve %1: %2").arg(service.name, dnssdError(error))});
        dropRefs(*lookup);
        m_lookups.erase(lookup);
    }

    // A linear search over the five values that identify an announcement; the hash is keyed by
    // number because callbacks carry only that. It returns 0 for no match, which is never a real
    // key as the counter is incremented before use.
    quint64 findLookup(BrowseId browse, uint32_t interface, const QByteArray &name, const QByteArray &regtype,
                       const QByteArray &domain) const
    {
        for (auto lookup = m_lookups.cbegin(); lookup != m_lookups.cend(); ++lookup) {
            if (lookup->browse == browse && lookup->interface == interface && lookup->name == name
                && lookup->regtype == regtype && lookup->domain == domain)
                return lookup.key();
        }
        return 0;
    }

    // A plain function, since the library is written in C and cannot call a member. The context is
    // still valid after drop(), because deletion waits for the event loop, so testing dropped()
    // here is sound.
    static void DNSSD_API browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interface,
                                      DNSServiceErrorType error, const char *name, const char *regtype,
                                      const char *domain, void *context)
    {
        auto *ref = static_cast<ServiceRef *>(context);
        if (!ref->dropped())
            ref->owner()->browsed(ref, flags, interface, error, name, regtype, domain);
    }

    void browsed(ServiceRef *ref, DNSServiceFlags flags, uint32_t interface, DNSServiceErrorType error,
                 const char *name, const char *regtype, const char *domain)
    {
        const auto browse = m_browses.find(ref->key());
        if (browse == m_browses.end())
            return;
        if (error != kDNSServiceErr_NoError) {
            postError(
                browse->id,
                {browse->type, {}, QStringLiteral("browsing %1 failed: %2").arg(browse->type, dnssdError(error))});
            // As in refFailed, the entry is kept so that the queued error still finds its browse.
            // Clearing the pointer keeps stopBrowse from touching a reference that will be
            // deleted.
            browse->ref = nullptr;
            ref->drop();
            return;
        }
        // Without all three strings a result can neither be matched with a lookup nor resolved.
        if (!name || !regtype || !domain)
            return;
        const quint64 known = findLookup(browse->id, interface, name, regtype, domain);
        if (!(flags & kDNSServiceFlagsAdd)) {
            // Gone: forget it once every result that announced it is gone.
            if (known && --m_lookups[known].adds <= 0) {
                dropRefs(m_lookups[known]);
                m_lookups.remove(known);
            }
            return;
        }
        if (known) {
            // Another announcement of a service already being looked up is only counted; the
            // lookup that is open serves both.
            ++m_lookups[known].adds;
            return;
        }
        Lookup lookup;
        lookup.browse = browse->id;
        lookup.interface = interface;
        lookup.name = name;
        lookup.regtype = regtype;
        lookup.domain = domain;
        lookup.adds = 1;
        lookup.service.serviceType = browse->type;
        lookup.service.name = QString::fromUtf8(name);
        const quint64 key = ++m_lastKey;
        lookup.resolve = new ServiceRef(this, key);
        // The entry goes in before the library is called, because failLookup finds the lookup by
        // its key and would do nothing if it were missing. The local copy remains valid for its
        // `resolve` pointer.
        m_lookups.insert(key, lookup);
        const DNSServiceErrorType resolveError =
            m_api->resolve(lookup.resolve->out(), 0, interface, name, regtype, domain, &resolveReply, lookup.resolve);
        if (resolveError != kDNSServiceErr_NoError || !lookup.resolve->watch())
            failLookup(key, resolveError);
    }

    static void DNSSD_API resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t interface, DNSServiceErrorType error,
                                       const char *, const char *host, uint16_t port, uint16_t, const unsigned char *,
                                       void *context)
    {
        auto *ref = static_cast<ServiceRef *>(context);
        if (!ref->dropped())
            ref->owner()->resolved(ref, interface, error, host, port);
    }

    void resolved(ServiceRef *ref, uint32_t interface, DNSServiceErrorType error, const char *host,
                  uint16_t networkPort)
    {
        const auto lookup = m_lookups.find(ref->key());
        if (lookup == m_lookups.end() || lookup->resolve != ref)
            return;
        // Success without a host name leaves nothing to query, so it takes the same way out as a
        // reported error.
        if (error == kDNSServiceErr_NoError && !host)
            error = kDNSServiceErr_Unknown;
        if (error != kDNSServiceErr_NoError) {
            failLookup(lookup.key(), error);
            return;
        }
        // A resolve goes on until it is ended: one answer is enough.
        ref->drop();
        // Cleared at once, since the dropped reference will be deleted by the event loop and
        // dropRefs must not reach it later.
        lookup->resolve = nullptr;
        // The library gives the port in network byte order. Port 5555 is the bytes 15 B3 in hex,
        // which a little-endian machine would read as 45845 without this conversion.
        lookup->service.port = qFromBigEndian(networkPort);
        // Every IPv4 address of the host, not just the one the resolver saw.
        lookup->query = new ServiceRef(this, lookup.key());
        // The query stays on the interface that answered the resolve. It reuses the lookup's key,
        // so answers find the same entry.
        const DNSServiceErrorType queryError =
            m_api->queryRecord(lookup->query->out(), 0, interface, host, kDNSServiceType_A, kDNSServiceClass_IN,
                               &queryReply, lookup->query);
        if (queryError != kDNSServiceErr_NoError || !lookup->query->watch())
            failLookup(lookup.key(), queryError);
    }

    static void DNSSD_API queryReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType error,
                                     const char *, uint16_t rrtype, uint16_t rrclass, uint16_t rdlen, const void *rdata,
                                     uint32_t, void *context)
    {
        auto *ref = static_cast<ServiceRef *>(context);
        if (!ref->dropped())
            ref->owner()->answered(ref, flags, error, rrtype, rrclass, rdlen, rdata);
    }

    void answered(ServiceRef *ref, DNSServiceFlags flags, DNSServiceErrorType error, uint16_t rrtype, uint16_t rrclass,
                  uint16_t rdlen, const void *rdata)
    {
        // The entry can be gone, or this reference can belong to another stage; in both cases the
        // answer is out of date.
        const auto lookup = m_lookups.find(ref->key());
        if (lookup == m_lookups.end() || lookup->query != ref)
            return;
        if (error != kDNSServiceErr_NoError) {
            failLookup(lookup.key(), error);
            return;
        }
        // The type, class and length are checked before the data is read, since the four bytes
        // used below exist only in a proper A record.
        if ((flags & kDNSServiceFlagsAdd) && rrtype == kDNSServiceType_A && rrclass == kDNSServiceClass_IN && rdlen == 4
            && rdata) {
            const auto *bytes = static_cast<const uchar *>(rdata);
            const QString address =
                QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
            // The list is created with the first address, so until then the service counts as
            // having no address at all, not an empty list.
            std::optional<QStringList> &addresses = lookup->service.addresses;
            if (!addresses)
                addresses = QStringList{};
            // The same address can be announced again; it is then neither listed twice nor
            // reported.
            if (!addresses->contains(address)) {
                addresses->append(address);
                lookup->changed = true;
            }
        }
        // Report once the answers that came together are all in.
        if (!(flags & kDNSServiceFlagsMoreComing) && lookup->changed) {
            // Two new addresses where only the first has MoreComing set give one signal with both.
            // A further address later gives another signal, which carries the whole list again. An
            // answer that was not taken above can still close a batch, which is why this test
            // stands outside that block.
            lookup->changed = false;
            post(lookup->browse, lookup->service);
        }
    }

    const DnssdFunctions *m_api;
    QString m_description;
    // Membership here decides whether a browse's signals are still delivered, so an entry lives
    // from a successful startBrowse to stopBrowse, even when the browse fails in between.
    QHash<BrowseId, Browse> m_browses;
    QHash<quint64, Lookup> m_lookups;
    // Browses and lookups share one counter, so a key names one of them.
    quint64 m_lastKey = 0;
};

// Defined down here because it calls api(), which needs the complete DnssdDiscovery. Having the
// owner as its parent means that a reference still open when the discovery is deleted goes with
// it.
ServiceRef::ServiceRef(DnssdDiscovery *owner, quint64 key)
    : QObject(owner)
    , m_owner(owner)
    , m_api(owner->api())
    , m_key(key)
{ }

void ServiceRef::process()
{
    if (m_dropped)
        return;
    // This reads from the socket and runs the static replies before it returns. It would block
    // with nothing to read, so it is called only when the notifier has fired.
    const DNSServiceErrorType error = m_api->processResult(m_ref);
    // A reply may have dropped this reference during the call. The object still exists then, as
    // deletion is deferred, but its failure has been dealt with and must not be reported again.
    if (error != kDNSServiceErr_NoError && !m_dropped)
        m_owner->refFailed(this, error);
}

#ifdef Q_OS_WIN
// F is deduced from the table's member, so each address is cast to exactly the type it is later
// called through. A missing name is collected instead of ending the search, so the message can
// list them all.
template<typename F>
void lookUp(void *library, F &target, const char *name, QStringList *missing)
{
    target = reinterpret_cast<F>(platform::libraryFunction(library, name));
    if (!target)
        missing->append(QString::fromLatin1(name));
}

// Bonjour's functions, loaded once and kept: its DLL stays for the run.
const DnssdFunctions *loadBonjour(const QString &library, QString *whyNot)
{
    // Keyed by the path as given, so libraries at different paths each get a table of their own.
    // Failures are not stored, and a later call tries again.
    static QHash<QString, const DnssdFunctions *> loaded;
    if (const DnssdFunctions *api = loaded.value(library))
        return api;
    const QString name = QFileInfo(library).fileName();
    void *module = platform::loadLibrary(library);
    if (!module) {
        *whyNot = QStringLiteral("%1 cannot be loaded").arg(name);
        return nullptr;
    }
    auto api = std::make_unique<DnssdFunctions>();
    QStringList missing;
    lookUp(module, api->browse, "DNSServiceBrowse", &missing);
    lookUp(module, api->resolve, "DNSServiceResolve", &missing);
    lookUp(module, api->queryRecord, "DNSServiceQueryRecord", &missing);
    lookUp(module, api->processResult, "DNSServiceProcessResult", &missing);
    lookUp(module, api->refSockFD, "DNSServiceRefSockFD", &missing);
    lookUp(module, api->refDeallocate, "DNSServiceRefDeallocate", &missing);
    if (!missing.isEmpty()) {
        *whyNot = QStringLiteral("%1 has no %2").arg(name, missing.join(QStringLiteral(", ")));
        return nullptr;
    }
    // Handed over for good: every discovery and reference made from this library keeps the bare
    // pointer, so the table must never be deleted.
    const DnssdFunctions *kept = api.release();
    loaded.insert(library, kept);
    return kept;
}
#endif

} // namespace

#ifdef Q_OS_WIN
// Returns null with the reason in `whyNot` when the library cannot be used, which leaves the
// caller free to choose another backend. `whyNot` is written only on failure and must not be null.
std::unique_ptr<Discovery> makeBonjourDiscovery(QObject *parent, const QString &library, QString *whyNot)
{
    const DnssdFunctions *api = loadBonjour(library, whyNot);
    if (!api)
        return nullptr;
    return std::make_unique<DnssdDiscovery>(
        parent, api, QStringLiteral("Finding devices with Bonjour (%1)").arg(QFileInfo(library).fileName()));
}
#else
std::unique_ptr<Discovery> makeDnssdDiscovery(QObject *parent)
{
    // Static, because the discovery and its references keep a pointer to the table beyond this
    // call. One table serves every instance, as it holds only the addresses of the linked
    // functions.
    static const DnssdFunctions linked;
    return std::make_unique<DnssdDiscovery>(parent, &linked, QString());
}
#endif

} // namespace brindle
