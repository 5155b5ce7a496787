// SPDX-License-Identifier: Apache-2.0
#include "wireless/discovery.h"

#include "tools/errors.h"
#include "tools/platform.h"

#include <QPointer>

namespace brindle {

namespace {

// A QPointer turns null by itself when the installed object is deleted, so instance() then goes
// back to the program's backend instead of returning a dangling pointer.
QPointer<Discovery> g_override;

// A build without any DNS-SD backend still runs; browsing only says why it
// finds nothing.
class UnavailableDiscovery : public Discovery {
public:
    UnavailableDiscovery(QObject *parent, const QString &reason)
        : Discovery(parent)
        , m_reason(reason.isEmpty() ? platform::discoveryUnavailableText() : reason)
    { }
    QCoro::Task<BrowseId> startBrowse(QString serviceType) override
    {
        // The error is emitted before the id is returned, so a subscriber has to be connected
        // before it calls startBrowse and must match the error by type, not by id.
        Q_EMIT errorOccurred(DiscoveryError{canonicalType(serviceType), {}, m_reason});
        // Ids start at 1, which leaves 0 free.
        co_return ++m_lastId;
    }
    QCoro::Task<> stopBrowse(BrowseId) override { co_return; }
    QString description() const override
    {
#ifdef Q_OS_WIN
        return m_reason;
#else
        return {};
#endif
    }

private:
    QString m_reason;
    BrowseId m_lastId = 0;
};

} // namespace

std::unique_ptr<Discovery> makeUnavailableDiscovery(QObject *parent, const QString &reason)
{
    return std::make_unique<UnavailableDiscovery>(parent, reason);
}

// Defined by the backend's own file, when it is built.
std::unique_ptr<Discovery> makeAvahiDiscovery(QObject *parent);
std::unique_ptr<Discovery> makeDnssdDiscovery(QObject *parent);

std::unique_ptr<Discovery> makeSystemDiscovery(QObject *parent)
{
#if defined(Q_OS_WIN)
    return makeWindowsDiscovery(parent);
#elif defined(BRINDLE_HAVE_DNSSD)
    return makeDnssdDiscovery(parent);
#elif defined(BRINDLE_HAVE_AVAHI)
    return makeAvahiDiscovery(parent);
#else
    Q_UNUSED(parent);
    return nullptr;
#endif
}

QString Discovery::canonicalType(QString serviceType)
{
    // A loop, so that several final dots go too: "_ADB._tcp.." becomes "_adb._tcp". An empty
    // string stays empty.
    while (serviceType.endsWith(QLatin1Char('.')))
        serviceType.chop(1);
    return serviceType.toLower();
}

Discovery *Discovery::instance()
{
    if (g_override)
        return g_override;
    // Built on the first call that finds no override, then kept for the rest of the run. It is
    // released without a parent and never deleted, so no destructor runs while the application is
    // being torn down.
    static Discovery *program = [] {
        std::unique_ptr<Discovery> backend = makeSystemDiscovery();
        if (!backend)
            backend = makeUnavailableDiscovery();
        return backend.release();
    }();
    return program;
}

// Takes no ownership: the caller keeps the object alive. Passing null brings back the program's
// own backend.
void Discovery::setInstance(Discovery *discovery) { g_override = discovery; }

} // namespace brindle
