#pragma once

#include "progress.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QCoroTask>

namespace brindle {

// Runs each line of `script` with the bare adb and the device that `serial`
// names at that line, one after the other. A line that fails is reported and
// counted and the script goes on; a tool that cannot be started ends it
// (ToolStartError). Stops early when `progress` is destroyed; after
// Progress::stop() the line in flight is ended, no other line runs and the
// summary says `stopped`.
QCoro::Task<BatchSummary> runScript(QString script, SerialSource serial, QPointer<Progress> progress);

} // namespace brindle
