// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "install/batch.h"

#include <QPointer>
#include <QStringList>
#include <QCoroTask>

namespace brindle {

// Installs the APK files and APK sets (.apks, .xapk, .apkm) one after the
// other on the device that `target` names at each file, skipping a file
// whose version code is not newer than the installed package's. A file that
// fails is reported and counted and the batch goes on; when the device has
// gone, its remaining files fail at once with the reason. A tool that cannot
// be started at all ends the batch (ToolStartError). Every file's result,
// failures with their reason, goes to `progress` as it ends. Stops early
// when `progress` is destroyed; after `stop` the run in flight is ended, no
// other file starts and the summary says `stopped`.
QCoro::Task<BatchSummary> installApks(QStringList paths, Target target, QPointer<Progress> progress,
                                      QPointer<StopSignal> stop = {});

// One file again on `serial` with `remedy` (after an Uninstall first, for
// UninstallAndInstall: `packageName` is what it uninstalls). The skip rule
// does not hold for InstallOlder, which the user asked for. Its result as
// for a batch's file; throws ToolStartError and Stopped.
QCoro::Task<ItemResult> installWithRemedy(QString path, QString serial, Remedy remedy, QString packageName,
                                          QPointer<Progress> progress, QPointer<StopSignal> stop = {});

// What a batch on several devices did.
struct MultiDeviceSummary {
    int items = 0; // files chosen (the most any device was given)
    int devices = 0;
    int done = 0;     // (file, device) pairs installed
    int skipped = 0;  // (file, device) pairs not newer than the device's
    int failed = 0;   // (file, device) pairs
    int finished = 0; // (file, device) pairs that ended, on every device
    bool stopped = false;
};

// A USB hub and its host controller choke on more installs at once: the
// other devices of a batch wait for a turn.
constexpr int maxDevicesAtOnce = 4;

// One file of a device's share of a batch, and the remedy picked for it
// (`packageName`: what UninstallAndInstall uninstalls).
struct InstallJob {
    QString path;
    Remedy remedy = Remedy::None;
    QString packageName;
};
struct DeviceJobs {
    QString serial;
    QList<InstallJob> files;
};

// Each device's files one after the other, at most maxDevicesAtOnce devices
// at a time; a device that ends frees its turn for the next. Each file's
// manifest is read once, whichever device needs it first. `progress` hears
// every device's lines and status with the serial in front ("SERIAL: ..."),
// and every (file, device) start and result; `stop` stops them all.
QCoro::Task<MultiDeviceSummary> installOnDevices(QList<DeviceJobs> jobs, QPointer<Progress> progress,
                                                 QPointer<StopSignal> stop = {});
// The same files on every device of `serials`.
QCoro::Task<MultiDeviceSummary> installOnDevices(QStringList paths, QStringList serials, QPointer<Progress> progress,
                                                 QPointer<StopSignal> stop = {});

} // namespace brindle
