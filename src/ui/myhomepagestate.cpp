// SPDX-License-Identifier: Apache-2.0
#include "myhomepagestate.h"

#include "apps/packages.h"
#include "iconfont.h"
#include "tools/console.h"
#include "tools/platform.h"

using namespace brindle;

// Puts one object in front of the main screen: the desk, the batches and the update check do the
// work, and their signals are re-emitted here as this object's own. The getters keep no copies but
// read through to the parts, so a QML binding refreshes only because the part's change signal is
// connected below. The batches are handed the address of the desk, so m_desk has to stay declared
// before m_batches: it is then built first and destroyed last.
MyHomePageState::MyHomePageState(QObject *parent)
    : StateBase(parent)
    , m_desk(this)
    , m_batches(&m_desk, this)
{
    for (StateBase *part : {static_cast<StateBase *>(&m_desk), static_cast<StateBase *>(&m_batches)})
        connect(part, &StateBase::transientMessage, this, &StateBase::transientMessage);
    connect(&m_desk, &DeviceDesk::selectedSerialChanged, this, &MyHomePageState::selectedSerialChanged);
    connect(&m_desk, &DeviceDesk::deviceSerialsChanged, this, &MyHomePageState::deviceSerialsChanged);
    connect(&m_desk, &DeviceDesk::waitingDevicesChanged, this, &MyHomePageState::waitingDevicesChanged);
    connect(&m_desk, &DeviceDesk::adbMissingChanged, this, &MyHomePageState::adbMissingChanged);
    connect(&m_desk, &DeviceDesk::firstScanDoneChanged, this, &MyHomePageState::firstScanDoneChanged);
    connect(&m_desk, &DeviceDesk::deviceModelsChanged, this, &MyHomePageState::deviceModelsChanged);
    // Refreshes two properties: selectedWaiting has no signal of its own and names this one as its
    // NOTIFY.
    connect(&m_desk, &DeviceDesk::selectedReadyChanged, this, &MyHomePageState::selectedReadyChanged);
    connect(&m_batches, &BatchControl::statusTextChanged, this, &MyHomePageState::statusTextChanged);
    connect(&m_batches, &BatchControl::busyChanged, this, &MyHomePageState::busyChanged);
    connect(&m_batches, &BatchControl::resultsRunningChanged, this, &MyHomePageState::resultsRunningChanged);
    connect(&m_batches, &BatchControl::batchResultsReady, this, &MyHomePageState::batchResultsReady);
    connect(&m_batches, &BatchControl::batchFailed, this, &MyHomePageState::batchFailed);
    connect(&m_batches, &BatchControl::installFailed, this, &MyHomePageState::installFailed);
    connect(&m_update, &UpdateCheck::updateAvailable, this, &MyHomePageState::updateAvailable);
}

QString MyHomePageState::adbPath() const { return platform::adbPath(); }
QString MyHomePageState::aaptPath() const { return platform::aaptPath(); }

void MyHomePageState::setManifestUrl(const QUrl &url) { UpdateCheck::setManifestUrl(url); }

void MyHomePageState::start()
{
    printLine(aaptPath());
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle, so
    // start() does not wait for the scan to finish.
    checkDevice();
}

void MyHomePageState::startDeferred()
{
    brindle::setProgramIcon();
    checkForUpdate();
    m_desk.startDeferred();
}

QCoro::Task<> MyHomePageState::checkForUpdate() { return m_update.run(); }

QCoro::Task<std::optional<DevicePackageInfo>> MyHomePageState::loadDevicePackageInfo(QString packageName)
{
    // The serial is read at the moment of the call, so this asks about the device selected then.
    return findInstalledPackage(selectedSerial(), std::move(packageName));
}
