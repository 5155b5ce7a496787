// SPDX-License-Identifier: Apache-2.0
#include "devices/devices.h"

#include "tools/commands.h"

namespace brindle {

QCoro::Task<DeviceScan> scanDevices()
{
    const ToolResult result = co_await runTool(commands::devices());
    // Without this check, a failed run's output could be parsed into an empty scan and look like
    // no devices at all.
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("adb devices")));
    co_return parseDeviceList(result.standardOutput);
}

// The serial is taken by value, so the coroutine holds its own copy while it is suspended,
// whatever the caller does with the original.
QCoro::Task<QMap<QString, QString>> readDeviceProperties(QString serial)
{
    const ToolResult result = co_await runTool(commands::allProperties(serial));
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("adb shell getprop")));
    co_return parseProperties(result.standardOutput);
}

QCoro::Task<QMap<QString, QString>> readDeviceModels()
{
    const ToolResult result = co_await runTool(commands::devicesWithDetails());
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("adb devices -l")));
    co_return parseDeviceModels(result.standardOutput);
}

// A failed run does not throw here, unlike in the readers above; the caller has to look at the
// result.
QCoro::Task<ToolResult> killAdbServer() { co_return co_await runTool(commands::killServer()); }

} // namespace brindle
