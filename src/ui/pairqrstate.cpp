// SPDX-License-Identifier: Apache-2.0
#include "pairqrstate.h"

#include "devices/adbversion.h"
#include "tools/console.h"
#include "tools/errors.h"

using namespace brindle;

namespace {

// Takes a phone from a fresh QR secret to a connected device: check that adb can pair, wait for
// the service named in the code, pair with the password, connect. The steps are coroutines on one
// object, so a second start can overlap a first. m_run keeps them apart: run() and connectAgain()
// raise it, and a coroutine that wakes to find another number there returns without touching the
// state. Outcomes reach the dialog through setStatus().
QString waitText(std::chrono::milliseconds wait)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    // Only whole minutes are worded as such: 120 s gives "2 minutes", 90 s stays "90 s".
    if (seconds >= 60 && seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(seconds);
}

} // namespace

PairQrState::PairQrState(QObject *parent)
    : StateBase(parent)
{ }

void PairQrState::setStatus(const QString &status, bool failed, bool done)
{
    m_status = status;
    m_failed = failed;
    m_done = done;
    Q_EMIT statusChanged();
}

void PairQrState::dropCode()
{
    // payload() is built from the secret and is "" without a name, so emptying the secret is what
    // takes the code off the screen.
    m_secret = {};
    Q_EMIT payloadChanged();
}

QCoro::Task<> PairQrState::run()
{
    // The dialog's state may be destroyed while a co_await is suspended; `self` is then null, and
    // it is tested before any member is read.
    QPointer self(this);
    const int thisRun = ++m_run;
    // Cleared before the first setStatus(), since `paired` is derived from it and notified by
    // statusChanged.
    m_pairedHost.clear();
    m_secret = QrPairingSecret::generate();
    Q_EMIT payloadChanged();
    setStatus(QStringLiteral("Scan with Wireless debugging \u203a Pair device with QR code"));
    // Copies, because a newer run replaces m_secret while this one is still waiting.
    const QString name = m_secret.name;
    const QString password = m_secret.password;
    const auto stillCurrent = [&self, thisRun] { return self && self->m_run == thisRun; };
    try {
        // Said before the phone scans, not after: an adb that cannot pair
        // would waste the user's scan.
        const std::optional<QString> refusal = co_await pairingRefusal();
        if (!stillCurrent())
            co_return;
        if (refusal) {
            dropCode();
            reportError(*refusal);
            setStatus(errorText(*refusal), true);
            co_return;
        }
        // Accepts only this run's own name, and only with an IPv4 endpoint, which is what lets the
        // endpoint be dereferenced unchecked further down.
        const auto named = [name](const ResolvedService &service) {
            return service.name == name && ipv4Endpoint(service).has_value();
        };
        const std::optional<ResolvedService> service = co_await waitForService(
            Discovery::instance(), QString::fromLatin1(pairingServiceType), named, deviceWait, this);
        if (!stillCurrent())
            co_return;
        if (!service) {
            // The phone would pair with nothing now.
            dropCode();
            setStatus(QStringLiteral("No phone asked to pair within %1. Is it on the same network as this computer?")
                          .arg(waitText(deviceWait)),
                      true);
            co_return;
        }
        const QString endpoint = *ipv4Endpoint(*service);
        setStatus(QStringLiteral("Pairing with ") + endpoint + QStringLiteral("\u2026"));
        co_await pairDevice(endpoint, password);
        if (!stillCurrent())
            co_return;
        // Paired: the code is used up.
        m_pairedHost = endpointHost(endpoint);
        dropCode();
        Q_EMIT devicesChanged();
    } catch (...) {
        if (!stillCurrent())
            co_return;
        // The console gets it too; adb's texts have the password masked already.
        const QString error = describe(std::current_exception());
        reportError(error);
        setStatus(errorText(error), true);
        co_return;
    }
    // Outside the try block: the pairing stands, and connectPaired() reports its own failures
    // while m_pairedHost stays set for connectAgain().
    co_await connectPaired(m_pairedHost, thisRun);
}

QCoro::Task<> PairQrState::connectAgain()
{
    // Returns before raising m_run, so a call without a paired host does not cut off a run in
    // progress.
    if (m_pairedHost.isEmpty())
        co_return;
    co_await connectPaired(m_pairedHost, ++m_run);
}

// `host` is taken by value because a new run() clears m_pairedHost while this one waits.
QCoro::Task<> PairQrState::connectPaired(QString host, int thisRun)
{
    QPointer self(this);
    const auto stillCurrent = [&self, thisRun] { return self && self->m_run == thisRun; };
    setStatus(QStringLiteral("Paired. Connecting \u2026"));
    try {
        const QString connected = co_await connectPairedDevice(Discovery::instance(), host, connectServiceWait, this);
        if (!stillCurrent())
            co_return;
        setStatus(QStringLiteral("Connected to ") + connected, false, true);
        Q_EMIT devicesChanged();
    } catch (...) {
        if (!stillCurrent())
            co_return;
        const QString error = describe(std::current_exception());
        reportError(error);
        setStatus(errorText(error), true);
    }
}
