// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "install/batch.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QCoroTask>

namespace brindle {

// Runs each line of `script` with the bare adb and the device that `target`
// names at that line, one after the other. Every line's result goes to
// `progress`; a line that fails is counted and the script goes on; a tool
// that cannot be started ends it (ToolStartError). Stops early when
// `progress` is destroyed; after `stop` the line in flight is ended, no
// other line runs and the summary says `stopped`.
QCoro::Task<BatchSummary> runScript(QString script, Target target, QPointer<Progress> progress,
                                    QPointer<StopSignal> stop = {});

} // namespace brindle
