#include "discovery.h"

#include "errors.h"

#include <QPointer>

namespace brindle {

namespace {

QPointer<Discovery> g_override;

// A build without any DNS-SD backend still runs; browsing only says why it
// finds nothing.
class UnavailableDiscovery : public Discovery {
public:
    using Discovery::Discovery;
    QCoro::Task<> startBrowse(QString) override
    {
        Q_EMIT errorOccurred(QStringLiteral("DNS-SD is not available on this platform"));
        co_return;
    }
    QCoro::Task<> stopBrowse() override { co_return; }
};

} // namespace

std::unique_ptr<Discovery> makeUnavailableDiscovery(QObject *parent)
{
    return std::make_unique<UnavailableDiscovery>(parent);
}

#ifndef BRINDLE_HAVE_AVAHI
std::unique_ptr<Discovery> makeAvahiDiscovery(QObject *) { return nullptr; }
#endif

Discovery *Discovery::instance()
{
    if (g_override)
        return g_override;
    static Discovery *program = [] {
        std::unique_ptr<Discovery> backend = makeAvahiDiscovery();
        if (!backend)
            backend = makeUnavailableDiscovery();
        return backend.release();
    }();
    return program;
}

void Discovery::setInstance(Discovery *discovery) { g_override = discovery; }

} // namespace brindle
