// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/adboutput.h"
#include "tools/toolrunner.h"

#include <QMap>
#include <QString>
#include <QCoroTask>

// The devices adb knows: the scan, their properties, the server.
namespace brindle {

// `adb devices`; throws Failure when the run fails.
QCoro::Task<DeviceScan> scanDevices();

// Every property of the device (`getprop` with no key: it takes only one);
// throws Failure when the run fails.
QCoro::Task<QMap<QString, QString>> readDeviceProperties(QString serial);

// Each device's model by serial, from `adb devices -l`; throws Failure
// when the run fails.
QCoro::Task<QMap<QString, QString>> readDeviceModels();

// `adb kill-server`, run as it is.
QCoro::Task<ToolResult> killAdbServer();

} // namespace brindle
