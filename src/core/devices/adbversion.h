// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringView>
#include <QCoroTask>

#include <optional>

// adb learnt `pair` in version 30; an older one can only say "unknown command".
namespace brindle {

// The version of an `adb version` output ("Version 29.0.6-debian" gives
// "29.0.6-debian"), or nothing when it has no such line.
std::optional<QString> adbVersionText(QStringView output);

// True when the version can pair; a version that cannot be read counts as
// able (pairing is tried and adb says what it says).
bool adbVersionCanPair(QStringView versionText);

// The error for an adb that cannot pair.
QString cannotPairText(const QString &versionText);

// Asks the bare adb (the one that pairs) for its version, once per run, and
// gives the error to show when it cannot pair, or nothing.
QCoro::Task<std::optional<QString>> pairingRefusal();
// Forgets the answer (tests swap the adb between cases).
void forgetAdbVersion();

} // namespace brindle
