#pragma once

#include "progress.h"

#include <QPointer>
#include <QStringList>
#include <QCoroTask>

namespace brindle {

// Installs the APK files one after the other on the device that `serial`
// names at each file, skipping a file whose version code is not newer than
// the installed package's. A file that fails is reported and counted and the
// batch goes on; a tool that cannot be started at all ends it (ToolStartError).
// Stops early when `progress` is destroyed.
QCoro::Task<BatchSummary> installApks(QStringList paths, SerialSource serial, QPointer<Progress> progress);

} // namespace brindle
