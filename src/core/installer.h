#pragma once

#include "progress.h"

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

// What a batch on several devices did.
struct MultiDeviceSummary {
    int items = 0; // files chosen
    int devices = 0;
    int failed = 0;   // (file, device) pairs
    int finished = 0; // (file, device) pairs that ended, on every device
    bool stopped = false;
};

// The same batch on every device of `serials` at once, each device's files
// one after the other. `progress` hears every device's lines and status
// with the serial in front ("SERIAL: ..."), and every (file, device) result;
// `stop` stops them all.
QCoro::Task<MultiDeviceSummary> installOnDevices(QStringList paths, QStringList serials, QPointer<Progress> progress,
                                                 QPointer<StopSignal> stop = {});

} // namespace brindle
