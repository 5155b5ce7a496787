#pragma once

#include "toolrunner.h"

#include <QString>
#include <QCoroTask>

namespace brindle {

// `adb -s SERIAL shell dumpsys package NAME` with the adb beside the program.
// The device shell joins its arguments into one command line, so a name that
// is not a package name is refused (Failure) before anything runs.
QCoro::Task<ToolResult> dumpPackage(QString serial, QString packageName);

} // namespace brindle
