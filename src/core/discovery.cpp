/*
 * Provides the program's single Discovery. An installed override wins; otherwise the first call to
 * instance() tries the Avahi backend and falls back to one that reports an error for each browse.
 */
#include "discovery.h"

#include "parsers.h"

#include <QPointer>

namespace brindle {

namespace {

// A QPointer becomes null when its object is deleted, so instance() then returns to the program's
// own backend.
QPointer<Discovery> g_override;

// A build without any DNS-SD backend still runs; browsing only says why it
// finds nothing.
class UnavailableDiscovery : public Discovery {
public:
    using Discovery::Discovery;
    QCoro::Task<BrowseId> startBrowse(QString serviceType) override
    {
        // Emitted before the id is returned, so a subscriber must be connected before it calls
        // startBrowse to hear this.
        Q_EMIT errorOccurred(
            DiscoveryError{canonicalType(serviceType), {}, QStringLiteral("DNS-SD is not available on this platform")});
        co_return ++m_lastId;
    }
    QCoro::Task<> stopBrowse(BrowseId) override { co_return; }

private:
    BrowseId m_lastId = 0;
};

} // namespace

std::unique_ptr<Discovery> makeUnavailableDiscovery(QObject *parent)
{
    return std::make_unique<UnavailableDiscovery>(parent);
}

#ifndef BRINDLE_HAVE_AVAHI
std::unique_ptr<Discovery> makeAvahiDiscovery(QObject *) { return nullptr; }
#endif

QString Discovery::canonicalType(QString serviceType)
{
    while (serviceType.endsWith(QLatin1Char('.')))
        serviceType.chop(1);
    return serviceType.toLower();
}

Discovery *Discovery::instance()
{
    if (g_override)
        return g_override;
    static Discovery *program = [] {
        std::unique_ptr<Discovery> backend = makeAvahiDiscovery();
        if (!backend)
            backend = makeUnavailableDiscovery();
        // Released from its owner and never deleted, so the pointer stays valid until the process
        // ends.
        return backend.release();
    }();
    return program;
}

void Discovery::setInstance(Discovery *discovery) { g_override = discovery; }

} // namespace brindle
