// SPDX-License-Identifier: Apache-2.0
// DNS-SD through the system's Avahi daemon, on the Qt event loop.
#include "wireless/discovery.h"

#include "tools/errors.h"

#include <QDateTime>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstring>
#include <memory>
#include <vector>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/timeval.h>

#include <sys/time.h>

// --- AvahiPoll over QSocketNotifier and QTimer ---

struct AvahiWatch {
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    // The event being delivered, set just before the callback so that watchGetEvents can answer
    // from inside it. It is not cleared afterwards.
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    QSocketNotifier *reader = nullptr;
    QSocketNotifier *writer = nullptr;
};

// Avahi declares this type and AvahiWatch by name only and leaves their contents to the poll
// implementation, which is why both are defined outside a namespace.
struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    QTimer *timer = nullptr;
};

namespace {

// Turns each direction on or off to match the events asked for. The writer must stay off when
// unwanted: a socket is writable most of the time, and the notifier would keep firing on the event
// loop.
void armWatch(AvahiWatch *w, AvahiWatchEvent events)
{
    w->reader->setEnabled(events & AVAHI_WATCH_IN);
    w->writer->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void *userdata)
{
    auto *w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->reader = new QSocketNotifier(fd, QSocketNotifier::Read);
    w->writer = new QSocketNotifier(fd, QSocketNotifier::Write);
    // The callback may free the watch: nothing touches `w` after it.
    QObject::connect(w->reader, &QSocketNotifier::activated, w->reader, [w] {
        w->happened = AVAHI_WATCH_IN;
        w->callback(w, w->fd, AVAHI_WATCH_IN, w->userdata);
    });
    QObject::connect(w->writer, &QSocketNotifier::activated, w->writer, [w] {
        w->happened = AVAHI_WATCH_OUT;
        w->callback(w, w->fd, AVAHI_WATCH_OUT, w->userdata);
    });
    // A new QSocketNotifier starts out enabled, so both are set to what was asked for before the
    // event loop runs again.
    armWatch(w, events);
    return w;
}

void watchUpdate(AvahiWatch *w, AvahiWatchEvent events) { armWatch(w, events); }

AvahiWatchEvent watchGetEvents(AvahiWatch *w) { return w->happened; }

void watchFree(AvahiWatch *w)
{
    // May run inside the notifier's own signal.
    w->reader->setEnabled(false);
    // Disabled first, because deleteLater keeps the notifiers alive until a later turn of the
    // event loop and their lambdas must not run with the deleted watch.
    w->writer->setEnabled(false);
    w->reader->deleteLater();
    w->writer->deleteLater();
    delete w;
}

void armTimeout(AvahiTimeout *t, const struct timeval *tv)
{
    // Avahi passes null to disable a timeout while keeping it for a later update.
    if (!tv) {
        t->timer->stop();
        return;
    }
    // avahi_age gives now minus tv, negative for a time still to come, hence the minus sign.
    const AvahiUsec usec = -avahi_age(tv); // time until tv
    // Rounded up so the timer is not set shorter than the time asked for: 1500 µs gives (1500 +
    // 999) / 1000 = 2 ms. A time already past gives 0, which fires on the next turn of the event
    // loop.
    const qint64 msec = usec <= 0 ? 0 : (usec + 999) / 1000;
    t->timer->start(int(qMin<qint64>(msec, std::numeric_limits<int>::max())));
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata)
{
    auto *t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer;
    t->timer->setSingleShot(true);
    // The callback may free the timeout, so nothing follows it; the timer itself survives until
    // deleteLater takes effect.
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });
    armTimeout(t, tv);
    return t;
}

void timeoutUpdate(AvahiTimeout *t, const struct timeval *tv) { armTimeout(t, tv); }

void timeoutFree(AvahiTimeout *t)
{
    t->timer->stop();
    t->timer->deleteLater();
    delete t;
}

const AvahiPoll *qtPoll()
{
    // One table serves every client: the functions ignore the poll they are given, so it needs no
    // user data. The entries must stand in the order of AvahiPoll's fields.
    static const AvahiPoll poll = {
        nullptr, watchNew, watchUpdate, watchGetEvents, watchFree, timeoutNew, timeoutUpdate, timeoutFree,
    };
    return &poll;
}

QString avahiError(int code) { return QString::fromUtf8(avahi_strerror(code)); }

} // namespace

namespace brindle {

namespace {

class AvahiDiscovery : public Discovery {
public:
    explicit AvahiDiscovery(QObject *parent)
        : Discovery(parent)
    { }

    ~AvahiDiscovery() override { dropClient(); }

    QCoro::Task<BrowseId> startBrowse(QString serviceType) override
    {
        auto browse = std::make_unique<Browse>();
        // Ids count up from 1 and are not used again, so a signal still queued for a stopped
        // browse cannot pass for a later one; 0 stands for the whole client.
        browse->id = ++m_lastId;
        // Avahi takes the type without the final dot of the full name.
        browse->type = canonicalType(serviceType);
        // Stays valid after the move and when the vector grows, as only the owning pointers move.
        Browse *added = browse.get();
        // Listed before ensureClient, because avahi_client_new may call clientCallback before it
        // returns, and that starts the browsers of the listed browses. createBrowser then finds
        // the browser in place and returns true.
        m_browses.push_back(std::move(browse));
        ensureClient();
        if (m_client && avahi_client_get_state(m_client) == AVAHI_CLIENT_S_RUNNING && !createBrowser(added)) {
            // Taken before dropBrowse, which frees the object that added points to, and the type
            // with it.
            const QString message = browseError(added->type);
            dropBrowse(added->id);
            throw Failure(message);
        }
        // Otherwise the browse starts once the daemon is there. The client
        // said it was waiting only once, when it began to: a browse asked
        // for later (a screen opened again) is told too.
        if (m_client && avahi_client_get_state(m_client) == AVAHI_CLIENT_CONNECTING)
            postError(added->id, {added->type, {}, QStringLiteral("the Avahi daemon is not running; waiting for it")});
        co_return added->id;
    }

    QCoro::Task<> stopBrowse(BrowseId browse) override
    {
        dropBrowse(browse);
        co_return;
    }

private:
    struct Browse {
        Browse() = default;
        ~Browse()
        {
            if (browser)
                avahi_service_browser_free(browser);
        }
        Browse(const Browse &) = delete;
        Browse &operator=(const Browse &) = delete;

        BrowseId id = 0;
        QString type;
        AvahiServiceBrowser *browser = nullptr; // null while the daemon is away
    };

    // One service on its way: first its resolver, then the A records of its
    // host, since one resolver answer carries one address.
    struct Lookup {
        Lookup() = default;
        ~Lookup()
        {
            if (resolver)
                avahi_service_resolver_free(resolver);
            if (records)
                avahi_record_browser_free(records);
        }
        Lookup(const Lookup &) = delete;
        Lookup &operator=(const Lookup &) = delete;

        BrowseId browse = 0;
        // At most one of the two handles is set at a time: resolveCallback frees the resolver
        // before it opens the record browser.
        AvahiServiceResolver *resolver = nullptr;
        AvahiRecordBrowser *records = nullptr;
        ResolvedService service;
        // Kept apart from the record addresses so that finish() can put it first; empty when the
        // resolver gave no IPv4 address.
        QString resolvedAddress;
    };

    Browse *browseOf(BrowseId id) const
    {
        for (const std::unique_ptr<Browse> &browse : m_browses) {
            if (browse->id == id)
                return browse.get();
        }
        return nullptr;
    }

    // Finds the browse by Avahi's handle, for browseCallback, whose user data is the whole
    // discovery object. Null means the handle belongs to no listed browse, and the event is
    // ignored.
    Browse *browseOf(const AvahiServiceBrowser *browser) const
    {
        for (const std::unique_ptr<Browse> &browse : m_browses) {
            if (browse->browser == browser)
                return browse.get();
        }
        return nullptr;
    }

    // Takes a pointer to member so that one search serves both handles a lookup can hold:
    // resolveCallback looks by resolver, recordCallback by records.
    template<typename Member, typename Object>
    Lookup *lookupOf(Member member, Object *object) const
    {
        for (const std::unique_ptr<Lookup> &lookup : m_lookups) {
            if (lookup.get()->*member == object)
                return lookup.get();
        }
        return nullptr;
    }

    // Forgets the lookup (and frees what it still holds); it must not be used afterwards.
    void dropLookup(Lookup *lookup)
    {
        std::erase_if(m_lookups, [lookup](const std::unique_ptr<Lookup> &l) { return l.get() == lookup; });
    }

    void dropBrowse(BrowseId id)
    {
        // The lookups go with their browse, so no resolver or record browser keeps working for it.
        std::erase_if(m_lookups, [id](const std::unique_ptr<Lookup> &l) { return l->browse == id; });
        std::erase_if(m_browses, [id](const std::unique_ptr<Browse> &b) { return b->id == id; });
    }

    // Signals leave through the event loop: a subscriber may stop browses
    // or delete this object, which must not happen inside Avahi's callbacks.
    // A browse that has ended by then delivers nothing.
    void post(BrowseId from, ResolvedService service)
    {
        // Passing this as the context makes Qt drop the call if the object is destroyed before it
        // runs. The service is moved into the lambda because the lookup it came from is gone by
        // then.
        QMetaObject::invokeMethod(
            this,
            [this, from, service = std::move(service)] {
                if (browseOf(from))
                    Q_EMIT serviceResolved(service);
            },
            Qt::QueuedConnection);
    }

    // `from` is 0 for a failure of the whole client.
    void postError(BrowseId from, DiscoveryError error)
    {
        QMetaObject::invokeMethod(
            this,
            [this, from, error = std::move(error)] {
                if (from == 0 || browseOf(from))
                    Q_EMIT errorOccurred(error);
            },
            Qt::QueuedConnection);
    }

    QString browseError(const QString &type) const
    {
        return QStringLiteral("cannot browse %1: %2").arg(type, avahiError(avahi_client_errno(m_client)));
    }

    void ensureClient()
    {
        if (m_client)
            return;
        int error = 0;
        // NO_FAIL: without a daemon the client waits for one to appear.
        m_client = avahi_client_new(qtPoll(), AVAHI_CLIENT_NO_FAIL, &AvahiDiscovery::clientCallback, this, &error);
        if (!m_client)
            postError(0, {{}, {}, QStringLiteral("cannot reach the Avahi daemon: %1").arg(avahiError(error))});
    }

    // Frees everything of the client; the browses stay, to start again on a new one.
    void dropClient()
    {
        // The order matters: avahi_client_free also frees the objects made from the client, so the
        // lookups and browsers must be freed before it. Setting each browser pointer to null keeps
        // ~Browse from freeing it a second time.
        m_lookups.clear();
        for (const std::unique_ptr<Browse> &browse : m_browses) {
            if (browse->browser) {
                avahi_service_browser_free(browse->browser);
                browse->browser = nullptr;
            }
        }
        if (m_client) {
            avahi_client_free(m_client);
            m_client = nullptr;
        }
    }

    bool createBrowser(Browse *browse)
    {
        // Allows repeated calls: both startBrowse and clientCallback may ask for the same browse,
        // and a second browser would report each service twice.
        if (browse->browser)
            return true;
        const QByteArray type = browse->type.toUtf8();
        browse->browser =
            avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(), nullptr,
                                      AvahiLookupFlags(0), &AvahiDiscovery::browseCallback, this);
        return browse->browser != nullptr;
    }

    static void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<AvahiDiscovery *>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            // During avahi_client_new the member is not set yet.
            self->m_client = client;
            // Starts what was asked for while the daemon was away. One browse that fails is
            // reported under its id and does not hold up the rest.
            for (const std::unique_ptr<Browse> &browse : self->m_browses) {
                if (!self->createBrowser(browse.get()))
                    self->postError(browse->id, {browse->type, {}, self->browseError(browse->type)});
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            self->postError(0, {{}, {}, QStringLiteral("the Avahi daemon is not running; waiting for it")});
            break;
        case AVAHI_CLIENT_FAILURE: {
            const int error = avahi_client_errno(client);
            self->postError(0, {{}, {}, QStringLiteral("DNS-SD failed: %1").arg(avahiError(error))});
            // The daemon went away: start over with a new client, which waits
            // for the daemon and starts the browses again. Not from inside
            // the client's own callback.
            QPointer<AvahiDiscovery> guard(self);
            QTimer::singleShot(0, self, [guard] {
                if (!guard)
                    return;
                guard->dropClient();
                // With no browse left, there is no client until the next startBrowse makes one.
                if (!guard->m_browses.empty())
                    guard->ensureClient();
            });
            break;
        }
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            break;
        }
    }

    static void browseCallback(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                               AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<AvahiDiscovery *>(userdata);
        const Browse *browse = self->browseOf(browser);
        if (!browse)
            return;
        switch (event) {
        // The browse asks for all interfaces and protocols, so a service seen on two of them
        // arrives as two events, each with its own lookup and its own report.
        case AVAHI_BROWSER_NEW: {
            // IPv4 only: asked for any protocol, a dual-stack host may answer
            // with its IPv6 address alone, and the service would be lost.
            AvahiServiceResolver *resolver =
                avahi_service_resolver_new(self->m_client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                           AvahiLookupFlags(0), &AvahiDiscovery::resolveCallback, self);
            const QString instance = QString::fromUtf8(name ? name : "");
            if (resolver) {
                auto lookup = std::make_unique<Lookup>();
                lookup->browse = browse->id;
                lookup->resolver = resolver;
                lookup->service.serviceType = browse->type;
                lookup->service.name = instance;
                self->m_lookups.push_back(std::move(lookup));
            } else {
                self->postError(browse->id,
                                {browse->type, instance,
                                 QStringLiteral("cannot resolve %1: %2")
                                     .arg(instance, avahiError(avahi_client_errno(self->m_client)))});
            }
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            self->postError(browse->id,
                            {browse->type,
                             {},
                             QStringLiteral("browsing %1 failed: %2")
                                 .arg(browse->type, avahiError(avahi_client_errno(self->m_client)))});
            break;
        // A service that disappears is not reported, and the browse goes on after the first batch,
        // so these events need no action.
        case AVAHI_BROWSER_REMOVE:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        case AVAHI_BROWSER_ALL_FOR_NOW:
            break;
        }
    }

    static void resolveCallback(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                                AvahiResolverEvent event, const char *, const char *, const char *,
                                const char *hostName, const AvahiAddress *address, uint16_t port, AvahiStringList *,
                                AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<AvahiDiscovery *>(userdata);
        Lookup *lookup = self->lookupOf(&Lookup::resolver, resolver);
        if (!lookup)
            return;
        // One answer is enough. The resolver would otherwise go on reporting changes; with the
        // pointer cleared, ~Lookup does not free it again.
        avahi_service_resolver_free(resolver);
        lookup->resolver = nullptr;
        if (event != AVAHI_RESOLVER_FOUND) {
            const ResolvedService &service = lookup->service;
            self->postError(lookup->browse,
                            {service.serviceType, service.name,
                             QStringLiteral("cannot resolve %1: %2")
                                 .arg(service.name, avahiError(avahi_client_errno(self->m_client)))});
            // Last, because service refers into the lookup.
            self->dropLookup(lookup);
            return;
        }
        lookup->service.port = port;
        if (address && address->proto == AVAHI_PROTO_INET)
            lookup->resolvedAddress = addressText(*address);
        lookup->records = hostName
            ? avahi_record_browser_new(self->m_client, interface, protocol, hostName, AVAHI_DNS_CLASS_IN,
                                       AVAHI_DNS_TYPE_A, AvahiLookupFlags(0), &AvahiDiscovery::recordCallback, self)
            : nullptr;
        if (!lookup->records)
            self->finish(lookup); // the resolver's one address is all there is
    }

    static void recordCallback(AvahiRecordBrowser *records, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                               const char *, uint16_t clazz, uint16_t type, const void *rdata, size_t size,
                               AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<AvahiDiscovery *>(userdata);
        Lookup *lookup = self->lookupOf(&Lookup::records, records);
        if (!lookup)
            return;
        switch (event) {
        case AVAHI_BROWSER_NEW:
            // An IPv4 record is exactly four bytes in network order, which is also how
            // AvahiAddress holds them, so they are copied unchanged: 127, 0, 0, 1 becomes
            // 127.0.0.1.
            if (clazz == AVAHI_DNS_CLASS_IN && type == AVAHI_DNS_TYPE_A && rdata && size == 4) {
                AvahiAddress address{};
                address.proto = AVAHI_PROTO_INET;
                std::memcpy(&address.data.ipv4.address, rdata, 4);
                const QString text = addressText(address);
                // The list is created on the first address, so a service for which none was found
                // is posted without a list.
                if (!lookup->service.addresses)
                    lookup->service.addresses = QStringList{};
                if (!lookup->service.addresses->contains(text))
                    lookup->service.addresses->append(text);
            }
            break;
        // Everything known for now has arrived, or nothing more will. finish() deletes the lookup
        // and with it this record browser, so neither may be used afterwards.
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_FAILURE:
            // A failed record browse still has the resolver's address.
            self->finish(lookup);
            break;
        case AVAHI_BROWSER_REMOVE:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    // Reports the service with every address found and forgets the lookup.
    void finish(Lookup *lookup)
    {
        // Moved out, and the browse id copied below, before dropLookup destroys the lookup.
        ResolvedService service = std::move(lookup->service);
        if (!lookup->resolvedAddress.isEmpty()) {
            if (!service.addresses)
                service.addresses = QStringList{};
            // The resolver's address is the one the daemon serves first
            // (avahi-browse and avahi-resolve show it); the records follow.
            service.addresses->removeAll(lookup->resolvedAddress);
            // With records A and B, and B from the resolver, removing B and putting it in front
            // gives B, A without a duplicate.
            service.addresses->prepend(lookup->resolvedAddress);
        }
        const BrowseId from = lookup->browse;
        dropLookup(lookup);
        post(from, std::move(service));
    }

    static QString addressText(const AvahiAddress &address)
    {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, &address);
        return QString::fromLatin1(text);
    }

    // Null until the first browse, and while no client could be made or a failed one has been
    // dropped; owned here and freed by dropClient.
    AvahiClient *m_client = nullptr;
    // Held by pointer so that the Browse and Lookup addresses taken elsewhere stay valid as the
    // vectors grow.
    std::vector<std::unique_ptr<Browse>> m_browses;
    std::vector<std::unique_ptr<Lookup>> m_lookups;
    BrowseId m_lastId = 0;
};

} // namespace

std::unique_ptr<Discovery> makeAvahiDiscovery(QObject *parent) { return std::make_unique<AvahiDiscovery>(parent); }

} // namespace brindle
