// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Checks on outside text before it reaches a command line.
namespace brindle {

// A valid Android package name: dot-separated segments of letters, digits
// and '_', each starting with a letter. `adb shell` joins its arguments into
// one command line on the device, so nothing else is ever passed there.
bool isValidPackageName(QStringView name);
// The error for a name that is not one.
QString refusedPackageName(const QString &name);

// An IPv4 address, ':' and a port 1..65535.
bool isValidEndpoint(QStringView endpoint);
// What is wrong with one that is not, for the user; nothing when it is valid.
std::optional<QString> endpointProblem(QStringView endpoint);
QString refusedEndpoint(const QString &endpoint, const QString &problem);

} // namespace brindle
