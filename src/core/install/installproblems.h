// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "install/batch.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Why the device (or adb) refused an install, in plain words, from adb's and
// pm's answer. The table of known refusals lives in installproblems.cpp.
namespace brindle {

// The refusal that `adbOutput` (both streams, LF or CRLF) reports, or
// nothing when the table does not know it: then adb's own text is shown.
std::optional<InstallProblem> explainInstallFailure(QStringView adbOutput);

// What the program knows about the APK and the device when it explains.
struct InstallFacts {
    std::optional<int> minSdk;     // the manifest's
    std::optional<int> targetSdk;  // the manifest's
    std::optional<int> deviceSdk;  // ro.build.version.sdk
    QStringList apkAbis;           // the APK's native code (lib/ABI/), in the device's spelling
    QStringList deviceAbis;        // ro.product.cpu.abilist, best first
    std::optional<qint64> freeKiB; // free space of /data
};

// The problem's cause and what to do made exact with `facts` (and what pm
// said, where the facts are missing).
void completeProblem(InstallProblem &problem, const InstallFacts &facts);

// The failure's text after the file: "cause (CODE); what to do", or the
// cause alone when there is nothing to add.
QString problemText(const InstallProblem &problem);
// The same for a failed item: its problem when it has one, else its reason.
QString failureText(const ItemResult &result);

// What a failed install's line says after "Error: ": the file, the device
// when `withDevice` ("PATH on SERIAL: ..."), and failureText.
QString installFailureWhat(const ItemResult &result, bool withDevice);

// The button text of a remedy, empty for none.
QString remedyLabel(Remedy remedy);

// The native ABIs an APK carries, from its entry names ("lib/x86_64/libx.so"),
// in the device's spelling ("x86_64", "arm64-v8a"), in order of first sight.
QStringList nativeAbis(const QStringList &entryNames);

// The free KiB of the filesystem that `df -k /data` (or plain `df`) reports,
// or nothing when the output holds no such line.
std::optional<qint64> parseFreeKiB(QStringView dfOutput);

// Why a file was skipped: "the device has 1.4.2 (142), not older than this
// file's 140".
QString skipReason(const QString &deviceVersionName, qint64 deviceCode, qint64 apkCode);

} // namespace brindle
