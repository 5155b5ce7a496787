// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <memory>

namespace brindle {

// The device an operation works on. Shared between the screen, which
// changes it when the user picks another device, and the operation, which
// reads it once per item; either may end first. The program never points it
// at a device the user did not pick: when its device goes, it says so in
// `gone` and the run's remaining items fail at once.
struct DeviceTarget {
    DeviceTarget(QString serial_ = {})
        : serial(std::move(serial_))
    { }
    QString serial;
    // Why the device cannot take more ("SER1 is no longer connected"), or empty.
    QString gone;
};
using Target = std::shared_ptr<const DeviceTarget>;
inline Target fixedTarget(QString serial)
{
    return std::make_shared<const DeviceTarget>(DeviceTarget{std::move(serial)});
}

} // namespace brindle
