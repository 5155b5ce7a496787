// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QStringView>

#include <optional>

namespace brindle {

// A version code: white space around, optional sign, decimal digits or hex
// digits after "0x"/"0X", signed 64-bit. std::nullopt for anything else.
std::optional<qint64> parseVersionCode(QStringView text);

} // namespace brindle
