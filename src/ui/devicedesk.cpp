// SPDX-License-Identifier: Apache-2.0
#include "devicedesk.h"

#include "devices/devices.h"
#include "tools/console.h"

using namespace brindle;

namespace {

// Keeps the device list, the selection and the targets held by runs in step with two sources: a
// scan that is asked for, and the lists the tracker sends. Both go through applyDevices(), which
// fills the row model, asks for the properties of new devices and marks the held targets as
// present or gone. Each source raises m_scanGeneration, so a scan that ends after something newer
// is dropped. Tracking and property reads also wait for startDeferred(): it starts them if the
// first scan is done, otherwise the end of that scan does.
bool g_deviceTracking = true;

// "no permissions" of "no permissions (user in plugdev group; ...)".
QString shortState(const QString &state) { return state.section(QStringLiteral(" ("), 0, 0); }

// An exception_ptr does not show its type, so the error is thrown again and sorted by the
// handlers. It must hold an exception: rethrowing a null one is undefined.
bool isToolStartError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ToolStartError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void DeviceDesk::setDeviceTracking(bool on) { g_deviceTracking = on; }

DeviceDesk::DeviceDesk(QObject *parent)
    : StateBase(parent)
    , m_tracker(this)
{
    // The first target comes from the member's initialiser, not from moveSelection(), so it is
    // listed here for select() and updateTargets() to reach it.
    m_targets.push_back(m_target);
    connect(&m_tracker, &DeviceTracker::devicesChanged, this, [this](const DeviceScan &scan) {
        // Newer than any scan still in flight.
        ++m_scanGeneration;
        setTrackingProblem({});
        // With A selected, a list that goes from A, B to B first marks A's target gone here; then
        // moveSelection() makes a new target for B. An empty list moves nothing, and A's target is
        // only marked.
        applyDevices(scan);
        // The selection moves only when its device has gone.
        if (!scan.serials.contains(m_selectedSerial) && !scan.serials.isEmpty())
            moveSelection(scan.serials.first());
    });
    connect(&m_tracker, &DeviceTracker::trackingFailed, this, [this](const QString &reason) {
        const QString problem = QStringLiteral("devices are not followed: ") + reason;
        if (problem != m_trackingProblem)
            printError(problem);
        setTrackingProblem(problem);
    });
}

Target DeviceDesk::target()
{
    m_targets.erase(std::remove_if(m_targets.begin(), m_targets.end(),
                                   [](const std::weak_ptr<DeviceTarget> &t) { return t.expired(); }),
                    m_targets.end());
    return m_target;
}

void DeviceDesk::select(const QString &serial)
{
    // The user's pick: every run going takes it.
    for (const std::weak_ptr<DeviceTarget> &held : m_targets) {
        if (const auto target = held.lock()) {
            // The shared object is changed in place, so a run that holds it sees the new serial.
            // updateTargets() below marks it again if the list lacks that serial.
            target->serial = serial;
            target->gone.clear();
        }
    }
    setSelected(serial);
    updateTargets();
}

void DeviceDesk::moveSelection(const QString &serial)
{
    // The runs that hold the old target keep its device; it is gone.
    m_target = std::make_shared<DeviceTarget>(serial);
    m_targets.push_back(m_target);
    setSelected(serial);
    updateTargets();
}

void DeviceDesk::setSelected(const QString &serial)
{
    if (m_selectedSerial == serial)
        return;
    m_selectedSerial = serial;
    m_devices.setSelected(serial);
    Q_EMIT selectedSerialChanged();
    Q_EMIT selectedReadyChanged();
}

void DeviceDesk::updateTargets()
{
    // Until a list has been read, an empty m_deviceSerials does not mean that devices are gone, so
    // no target is marked.
    if (!m_devicesKnown)
        return;
    for (const std::weak_ptr<DeviceTarget> &held : m_targets) {
        const auto target = held.lock();
        if (!target || target->serial.isEmpty())
            continue;
        if (m_deviceSerials.contains(target->serial))
            target->gone.clear();
        else if (const QString waiting = waitingText(target->serial); !waiting.isEmpty())
            target->gone = waiting;
        else
            target->gone = target->serial + QStringLiteral(" is no longer connected");
    }
}

// The pointer leads into m_waiting and is good only until that list next changes, so it must not
// be kept across a co_await.
const DeviceScan::Waiting *DeviceDesk::waitingDevice(const QString &serial) const
{
    for (const DeviceScan::Waiting &device : m_waiting) {
        if (device.serial == serial)
            return &device;
    }
    return nullptr;
}

QString DeviceDesk::waitingText(const QString &serial) const
{
    const DeviceScan::Waiting *device = waitingDevice(serial);
    return device ? QStringLiteral("%1 is not ready (%2)").arg(serial, shortState(device->state)) : QString();
}

bool DeviceDesk::refuseIfGone()
{
    if (selectedReady())
        return false;
    reportError(QStringLiteral("%1 is not ready: connect it again, or pick another device").arg(m_selectedSerial));
    return true;
}

QString DeviceDesk::notReadyReason(const QString &serial) const
{
    const DeviceScan::Waiting *device = waitingDevice(serial);
    return device ? QStringLiteral("not installed, the device is %1: %2")
                        .arg(shortState(device->state), waitingDeviceAdvice(device->state))
                  : QString();
}

QString DeviceDesk::modelOf(const QString &serial) const
{
    const QString model = m_devices.modelOf(serial);
    return model.isEmpty() ? m_deviceModels.value(serial).toString() : model;
}

void DeviceDesk::setDeviceSerials(const QStringList &serials)
{
    if (m_deviceSerials == serials)
        return;
    m_deviceSerials = serials;
    Q_EMIT deviceSerialsChanged();
    Q_EMIT selectedReadyChanged();
}

void DeviceDesk::setWaitingDevices(const QStringList &devices)
{
    if (m_waitingDevices == devices)
        return;
    m_waitingDevices = devices;
    Q_EMIT waitingDevicesChanged();
}

void DeviceDesk::setAdbMissing(bool missing)
{
    if (m_adbMissing == missing)
        return;
    m_adbMissing = missing;
    Q_EMIT adbMissingChanged();
}

void DeviceDesk::setFirstScanDone()
{
    if (m_firstScanDone)
        return;
    m_firstScanDone = true;
    Q_EMIT firstScanDoneChanged();
}

void DeviceDesk::setTrackingProblem(const QString &problem)
{
    if (m_trackingProblem == problem)
        return;
    m_trackingProblem = problem;
    Q_EMIT trackingProblemChanged();
}

void DeviceDesk::startDeferred()
{
    // The devices' properties and adb's news of changes: their runs started
    // in the frame that first names the device, and it waited for them.
    m_deferredStarted = true;
    if (m_firstScanDone) {
        readNewIdentities(m_deviceSerials);
        startTracking();
    }
}

void DeviceDesk::startTracking()
{
    if (g_deviceTracking && m_deferredStarted)
        m_tracker.start();
}

void DeviceDesk::retryTracking()
{
    m_tracker.stop();
    // Emptying the text also lets the same failure be printed again, as the handler compares it
    // with the stored one.
    setTrackingProblem({});
    startTracking();
}

QCoro::Task<> DeviceDesk::scan()
{
    // The desk may be destroyed while the scan is awaited, so this is checked before any member is
    // touched afterwards.
    QPointer self(this);
    // Scans may overlap (start-up and the return from the connect screen):
    // the one started last decides the list.
    const quint64 generation = ++m_scanGeneration;
    DeviceScan scan;
    try {
        scan = co_await scanDevices();
    } catch (...) {
        if (self && generation == m_scanGeneration) {
            // A failed scan empties the lists before updateTargets() runs, so once a list has been
            // known each target with a serial is marked as no longer connected.
            setDeviceSerials({});
            setWaitingDevices({});
            m_waiting.clear();
            updateTargets();
            setAdbMissing(isToolStartError(std::current_exception()));
            reportException(std::current_exception());
            // It tries again by itself, less often while adb is missing.
            startTracking();
            setFirstScanDone();
        }
        co_return;
    }
    if (!self || generation != m_scanGeneration)
        co_return;
    for (const QString &line : scan.matchedLines)
        printLine(line);
    applyDevices(scan);
    // select() rather than moveSelection(): runs already going are moved to this device too. A
    // scan that finds none ready leaves the selection alone.
    if (!scan.serials.isEmpty())
        select(scan.serials.first());
    // From now on adb tells of every change itself.
    startTracking();
    setFirstScanDone();
}

void DeviceDesk::applyDevices(const DeviceScan &scan)
{
    setAdbMissing(false);
    QStringList waiting;
    m_waiting = scan.waiting;
    for (const DeviceScan::Waiting &device : scan.waiting)
        waiting.append(describeWaitingDevice(device));
    setWaitingDevices(waiting);
    // Set before setDeviceSerials() and updateTargets(): the first has selectedReady() read again,
    // which is true while this is false, and the second would return early.
    m_devicesKnown = true;
    m_devices.setDevices(scan);
    readNewIdentities(scan.serials);
    setDeviceSerials(scan.serials);
    updateTargets();
    // Also when only the waiting devices changed.
    Q_EMIT selectedReadyChanged();
}

void DeviceDesk::readNewIdentities(const QStringList &serials)
{
    if (!g_deviceTracking || !m_deferredStarted)
        return;
    for (const QString &serial : serials) {
        if (!m_identityAsked.contains(serial))
            readIdentity(serial);
    }
}

// The serial is a copy, since the coroutine may outlive the list its caller took it from.
QCoro::Task<> DeviceDesk::readIdentity(QString serial)
{
    QPointer self(this);
    // Entered before the wait, so a list that arrives meanwhile does not start a second read.
    // After a success the serial stays in the set and is not asked again.
    m_identityAsked.insert(serial);
    QMap<QString, QString> properties;
    try {
        properties = co_await readDeviceProperties(serial);
    } catch (const Failure &e) {
        // The desk shows the serial alone; it is asked again when it comes back.
        printLine(QStringLiteral("Reading the properties of %1: %2").arg(serial, e.message()));
        if (self)
            m_identityAsked.remove(serial);
        co_return;
    }
    if (!self)
        co_return;
    const DeviceIdentity identity = deviceIdentity(properties);
    m_devices.setIdentity(serial, identity);
    Q_EMIT identityRead(serial, identity.model);
}

QCoro::Task<> DeviceDesk::loadDeviceModels()
{
    QPointer self(this);
    const auto models = co_await orReport(readDeviceModels());
    if (!self || !models)
        co_return;
    QVariantMap shown;
    // adb writes the model's blanks as underscores ("Pixel_7_Pro").
    for (auto it = models->cbegin(); it != models->cend(); ++it)
        shown.insert(it.key(), QString(it.value()).replace(QLatin1Char('_'), QLatin1Char(' ')));
    m_deviceModels = shown;
    Q_EMIT deviceModelsChanged();
}
