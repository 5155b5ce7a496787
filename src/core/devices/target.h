// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <memory>

namespace brindle {

// The device an operation works on. Shared between the screen, which
// changes it when the user picks another device, and the operation, which
// reads it once per item; either may end first.
struct DeviceTarget {
    QString serial;
};
using Target = std::shared_ptr<const DeviceTarget>;
inline Target fixedTarget(QString serial)
{
    return std::make_shared<const DeviceTarget>(DeviceTarget{std::move(serial)});
}

} // namespace brindle
