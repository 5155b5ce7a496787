// SPDX-License-Identifier: Apache-2.0
#include "install/installproblems.h"

#include "tools/adboutput.h"
#include "tools/lines.h"

#include <QRegularExpression>

namespace brindle {

namespace {

using Needs = InstallProblem::Needs;

// One row of the table: pm's codes that mean it, or phrases (patterns) of
// answers that carry no code; the cause, what to do, and the remedy.
struct Row {
    // Compared for equality with the whole code pm printed, so a shorter or longer relative of a
    // listed code does not match.
    std::initializer_list<const char *> codes;
    // Each one is compiled as a case-sensitive regular expression and searched for anywhere in the
    // answer, so characters such as "." and "(" have their pattern meaning here.
    std::initializer_list<const char *> phrases;
    const char *cause;
    // Null where the device list's own advice is to be used; adviceFor then picks that advice from
    // the words of `cause`.
    const char *whatToDo;
    // None leaves the user with the advice alone, as for a full disk, where no other way of
    // installing would help.
    Remedy remedy = Remedy::None;
    // Names the facts with which completeProblem makes the general text specific; with Nothing the
    // row's text is final.
    Needs needs = Needs::Nothing;
};

// Read back with QString::fromUtf8 like every text of the table, so non-ASCII characters must end
// up as UTF-8 in the program.
const char differentKey[] = "signed with a different key than the installed build";
const char declined[] = "the device refused, or the install was declined on the device (some phones need Developer "
                        "options \u203a Install via USB)";

// Codes first; a phrase is looked for only when the answer names no code.
const Row table[] = {
    {{"INSTALL_FAILED_UPDATE_INCOMPATIBLE", "INSTALL_FAILED_SHARED_USER_INCOMPATIBLE"},
     {"signatures do not match"},
     differentKey,
     "uninstall the installed build (its data is deleted), then install this one",
     Remedy::UninstallAndInstall},
    {{"INSTALL_FAILED_VERSION_DOWNGRADE"},
     {"Downgrade detected"},
     "older than the installed build",
     "install it as an older build, or uninstall the installed one first",
     Remedy::InstallOlder},
    {{"INSTALL_FAILED_TEST_ONLY"},
     {},
     "built as a test-only APK",
     "install it as a test build",
     Remedy::InstallTestBuild},
    {{"INSTALL_FAILED_DEPRECATED_SDK_VERSION"},
     {},
     "built for an Android too old for this device",
     "build it with a newer targetSdk, or install it anyway",
     Remedy::InstallAnyway,
     Needs::TargetSdk},
    {{"INSTALL_FAILED_INSUFFICIENT_STORAGE"},
     {"not enough space"},
     "the device has not enough free storage",
     "free some space on the device, then install again",
     Remedy::None,
     Needs::FreeSpace},
    {{"INSTALL_FAILED_OLDER_SDK"},
     {"Requires newer sdk version"},
     "needs a newer Android than the device has",
     "install it on a device with a newer Android, or use a build with a lower minSdk",
     Remedy::None,
     Needs::ApiLevels},
    {{"INSTALL_FAILED_NO_MATCHING_ABIS", "INSTALL_FAILED_CPU_ABI_INCOMPATIBLE"},
     {},
     "its native code is for other processors than the device's",
     "use a build for the device's ABI, or a universal APK",
     Remedy::None,
     Needs::Abis},
    {{"INSTALL_PARSE_FAILED_NO_CERTIFICATES"},
     {"has no certificates"},
     "the APK is not signed",
     "sign it (apksigner, or a debug build from the IDE), then install again"},
    {{"INSTALL_FAILED_USER_RESTRICTED", "INSTALL_FAILED_ABORTED"},
     {"Install canceled by user"},
     declined,
     "allow the install on the device's screen, then install again"},
    {{"INSTALL_FAILED_ALREADY_EXISTS"},
     {},
     "the package is already installed and may not be replaced",
     "uninstall it first, then install again"},
    {{"INSTALL_FAILED_DUPLICATE_PERMISSION"},
     {},
     "it defines a permission that another installed app already defines",
     "uninstall the app that defines it, or rename the permission"},
    {{"INSTALL_FAILED_CONFLICTING_PROVIDER"},
     {},
     "its content provider's authority belongs to another installed app",
     "uninstall the other app, or change the authority"},
    {{"INSTALL_FAILED_MISSING_SPLIT"},
     {},
     "a split APK that the app needs is missing",
     "install the whole set (.apks, .xapk) rather than one APK of it"},
    {{"INSTALL_FAILED_MISSING_SHARED_LIBRARY"},
     {},
     "it needs a shared library that the device does not have",
     "install the library first, or use a device that has it"},
    {{"INSTALL_FAILED_INVALID_APK"},
     {},
     "the device does not take it as a valid APK",
     "build or download it again; for a set, install the whole set"},
    {{"INSTALL_FAILED_VERIFICATION_FAILURE"},
     {},
     "the device's package verifier rejected it",
     "turn off \u201cVerify apps over USB\u201d in Developer options, then install again"},
    {{"INSTALL_PARSE_FAILED_MANIFEST_MALFORMED"},
     {},
     "its AndroidManifest.xml is malformed for this Android",
     "fix the manifest (newer Android wants android:exported on components with intent filters) and build again"},
    {{"INSTALL_FAILED_PERMISSION_MODEL_DOWNGRADE"},
     {},
     "it targets an older Android than the installed build, which would take back granted permissions",
     "uninstall the installed build first (its data is deleted), or build it with a newer targetSdk",
     Remedy::UninstallAndInstall},
    // adb's own answers.
    {{}, {"failed to stat"}, "adb cannot read the file", "check that the file is there and readable"},
    {{}, {"device offline"}, "the device is offline", nullptr},
    {{}, {"device unauthorized"}, "the device has not allowed this computer yet", nullptr},
    {{}, {"device '.*' not found", "no devices/emulators found"}, "the device is not connected", nullptr},
};

// Advice that the device list already gives, by the adb state it is for.
QString adviceFor(const Row &row)
{
    // A row's own text wins; only rows with a null `whatToDo` reach the choice below.
    if (row.whatToDo)
        return QString::fromUtf8(row.whatToDo);
    // The cause's wording is the key here: "the device is offline" contains "offline", and "the
    // device has not allowed this computer yet" contains "allowed". Rewording the cause of a row
    // that has no advice of its own can therefore change which advice is shown.
    const QString cause = QString::fromUtf8(row.cause);
    if (cause.contains(QLatin1String("offline")))
        return waitingDeviceAdvice(QStringLiteral("offline"));
    if (cause.contains(QLatin1String("allowed")))
        return waitingDeviceAdvice(QStringLiteral("unauthorized"));
    // What is left, such as "the device is not connected", gets the advice for having no device.
    return noDeviceAdvice();
}

// Gives the general text of the row. `detail` keeps pm's own words because completeProblem reads
// numbers out of them later.
InstallProblem fromRow(const Row &row, const QString &code, const QString &detail)
{
    InstallProblem problem;
    problem.code = code;
    problem.detail = detail;
    problem.cause = QString::fromUtf8(row.cause);
    problem.whatToDo = adviceFor(row);
    problem.remedy = row.remedy;
    problem.needs = row.needs;
    return problem;
}

// Up to the first line break of either kind (a lone "\r" too), trimmed.
QString untilBreak(QStringView text)
{
    // Without a line break the whole rest is taken; text that starts with a break gives an empty
    // string.
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
        ++end;
    return text.left(end).trimmed().toString();
}

// A failed match or an unset group captures an empty string, which toInt refuses, as it does
// digits too large for an int. All of these give nullopt, so callers need not ask hasMatch first.
std::optional<int> number(const QRegularExpressionMatch &match, int group)
{
    bool ok = false;
    const int value = match.captured(group).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Units are steps of 1024. Gigabytes keep one decimal, while megabytes are cut to whole ones:
// 1572864 gives "1.5 GB", 1536 gives "1 MB" and 900 gives "900 KB".
QString kibText(qint64 kib)
{
    if (kib >= 1024 * 1024)
        return QStringLiteral("%1 GB").arg(double(kib) / (1024 * 1024), 0, 'f', 1);
    if (kib >= 1024)
        return QStringLiteral("%1 MB").arg(kib / 1024);
    return QStringLiteral("%1 KB").arg(kib);
}

} // namespace

// Returns nullopt when neither a known code nor a known phrase is found, and the caller then has
// only the raw answer. The problem returned holds the table's general text; completeProblem can
// sharpen it once facts about the APK and the device are at hand.
std::optional<InstallProblem> explainInstallFailure(QStringView adbOutput)
{
    // pm's code, as "Failure [CODE]" or "Failure [CODE: detail]" (or bare, in an exception).
    static const QRegularExpression codePattern(
        QStringLiteral("\\b(INSTALL_(?:PARSE_)?FAILED_[A-Z0-9_]+)\\b(?::[ \\t]*([^\\r\\n]*))?"));
    // Owns the characters that the phrase search below takes a view of, so it has to live until
    // the detail has been copied out.
    const QString text = adbOutput.toString();
    const QRegularExpressionMatch match = codePattern.match(text);
    // Only the first code in the output counts, even if several are printed.
    if (match.hasMatch()) {
        // "Failure [INSTALL_FAILED_OLDER_SDK: Requires newer sdk version #30 (current version is
        // #28)]" gives INSTALL_FAILED_OLDER_SDK here, and as detail the rest of the line, still
        // with its closing "]". A code without a colon leaves the detail empty.
        const QString code = match.captured(1);
        QString detail = match.captured(2).trimmed();
        // The pattern runs to the end of the line and so takes in the bracket that closes "Failure
        // [". Just one is removed, so a bracket that belongs to the message itself stays. The trim
        // before it keeps trailing blanks from hiding the bracket.
        if (detail.endsWith(u']'))
            detail.chop(1);
        for (const Row &row : table) {
            for (const char *known : row.codes) {
                if (code == QLatin1String(known))
                    return fromRow(row, code, detail.trimmed());
            }
        }
        // A code that the table lacks ends the search: a phrase that happens to occur in its
        // message could name the wrong cause.
        return std::nullopt;
    }
    // The first row with a matching phrase wins, so the table's order decides when an answer fits
    // several.
    for (const Row &row : table) {
        for (const char *phrase : row.phrases) {
            const QRegularExpression pattern(QString::fromUtf8(phrase));
            const QRegularExpressionMatch found = pattern.match(text);
            // The detail begins at the phrase, not at the start of its line: "adb: device offline"
            // gives "device offline". The code stays empty, which problemText takes as a sign to
            // print none.
            if (found.hasMatch())
                return fromRow(row, QString(), untilBreak(QStringView(text).mid(found.capturedStart())));
        }
    }
    return std::nullopt;
}

// Rewrites the cause or the advice in place, and only when the facts it needs are known; otherwise
// the table's general sentence stands. Code, detail and remedy are left alone.
void completeProblem(InstallProblem &problem, const InstallFacts &facts)
{
    switch (problem.needs) {
    case Needs::Nothing:
        break;
    case Needs::ApiLevels: {
        // pm says "Requires newer sdk version #30 (current version is #28)".
        static const QRegularExpression said(QStringLiteral("sdk version #(\\d+) \\(current version is #(\\d+)\\)"));
        const QRegularExpressionMatch match = said.match(problem.detail);
        // Known facts go before pm's words, and each number falls back on its own. With no facts
        // and the detail "Requires newer sdk version #30 (current version is #28)", the cause
        // becomes "needs Android API 30, the device has 28".
        const std::optional<int> needed = facts.minSdk ? facts.minSdk : number(match, 1);
        const std::optional<int> has = facts.deviceSdk ? facts.deviceSdk : number(match, 2);
        if (needed && has)
            problem.cause = QStringLiteral("needs Android API %1, the device has %2").arg(*needed).arg(*has);
        break;
    }
    case Needs::Abis:
        // Without the device's ABIs there is nothing to compare with. If just the APK's are
        // unknown, the device's are still named; with both, the text reads like "it has native
        // code for arm64-v8a only; the device runs x86_64, x86".
        if (!facts.deviceAbis.isEmpty()) {
            problem.cause = facts.apkAbis.isEmpty()
                ? QStringLiteral("its native code is for other processors than the device's (%1)")
                      .arg(facts.deviceAbis.join(QStringLiteral(", ")))
                : QStringLiteral("it has native code for %1 only; the device runs %2")
                      .arg(facts.apkAbis.join(QStringLiteral(", ")), facts.deviceAbis.join(QStringLiteral(", ")));
        }
        break;
    case Needs::FreeSpace:
        // Tests whether the value is known, not its size: a full disk, 0, is reported as "0 KB".
        // Here the advice is replaced and the cause kept.
        if (facts.freeKiB)
            problem.whatToDo = QStringLiteral("free some space on the device (/data has %1 free), then install again")
                                   .arg(kibText(*facts.freeKiB));
        break;
    case Needs::TargetSdk: {
        // The threshold has moved between releases: take pm's.
        static const QRegularExpression said(QStringLiteral("at least SDK version (\\d+), but found (\\d+)"));
        const QRegularExpressionMatch match = said.match(problem.detail);
        // Comes from the detail alone, so without pm's sentence the general cause stays, even if
        // the APK's target is known. "at least SDK version 23, but found 21" gives a threshold of
        // 23 and, failing a fact, a target of 21.
        const std::optional<int> threshold = number(match, 1);
        const std::optional<int> found = facts.targetSdk ? facts.targetSdk : number(match, 2);
        if (threshold && found)
            problem.cause = QStringLiteral("targets Android API %1; this Android installs only apps that target %2 "
                                           "or newer")
                                .arg(*found)
                                .arg(*threshold);
        break;
    }
    }
}

// Reads "cause (CODE); what to do", with the last two parts left out when empty. pm's detail is
// not part of it.
QString problemText(const InstallProblem &problem)
{
    QString text = problem.cause;
    if (!problem.code.isEmpty())
        text += QStringLiteral(" (") + problem.code + QLatin1Char(')');
    if (!problem.whatToDo.isEmpty())
        text += QStringLiteral("; ") + problem.whatToDo;
    return text;
}

// An explained problem goes before the plain reason, which is used as it is when the failure was
// not recognised.
QString failureText(const ItemResult &result) { return result.problem ? problemText(*result.problem) : result.reason; }

// Gives "ITEM on SERIAL: failure". The serial is left out when the caller does not want it or the
// result has none, so no dangling " on " appears.
QString installFailureWhat(const ItemResult &result, bool withDevice)
{
    const QString where =
        withDevice && !result.serial.isEmpty() ? result.item + QStringLiteral(" on ") + result.serial : result.item;
    return where + QStringLiteral(": ") + failureText(result);
}

// An empty label means there is no remedy to offer. With no default case, compilers can warn when
// a new Remedy has no label here.
QString remedyLabel(Remedy remedy)
{
    switch (remedy) {
    case Remedy::None:
        return {};
    case Remedy::UninstallAndInstall:
        return QStringLiteral("Uninstall and install");
    case Remedy::InstallOlder:
        return QStringLiteral("Install the older build");
    case Remedy::InstallTestBuild:
        return QStringLiteral("Install as test build");
    case Remedy::InstallAnyway:
        return QStringLiteral("Install anyway");
    }
    return {};
}

// Takes the archive's entry names and returns each ABI once, in the order of first appearance.
// "lib/arm64-v8a/libfoo.so" gives "arm64-v8a"; an empty list means that no native code was found.
QStringList nativeAbis(const QStringList &entryNames)
{
    QStringList abis;
    for (const QString &name : entryNames) {
        // Only a folder at the archive's root counts: "assets/lib/x86/a.so" is passed over.
        if (!name.startsWith(QLatin1String("lib/")))
            continue;
        // Field 1 is the part between the first and second slash, or all that follows the first
        // when there is no second: "lib/notes.txt" gives "notes.txt", which the slash count below
        // rejects.
        const QString abi = name.section(u'/', 1, 1);
        // Only folders that hold something: "lib/x86/" alone is no code.
        if (abi.isEmpty() || name.count(u'/') < 2 || name.endsWith(u'/') || abis.contains(abi))
            continue;
        abis.append(abi);
    }
    return abis;
}

// Returns the space available in KiB, or nullopt when the output does not show clearly which
// filesystem is meant.
std::optional<qint64> parseFreeKiB(QStringView dfOutput)
{
    // "Filesystem 1K-blocks Used Available Use% Mounted on", then one line
    // a filesystem; the one mounted on /data, else the only one.
    std::optional<qint64> only;
    // Kept apart from `only` so that a /data row wins wherever it stands among the others.
    std::optional<qint64> data;
    int rows = 0;
    forEachLine(dfOutput, [&](QStringView line) {
        // Runs of blanks count as one separator. Shorter lines, such as error messages of a few
        // words, cannot hold all the columns and are dropped.
        const QList<QStringView> fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 6)
            return;
        bool ok = false;
        // The fourth column is Available. The header has enough fields to get this far, but its
        // word "Available" is not a number, so it is not counted as a row. "/dev/block/dm-5 100000
        // 60000 40000 60% /data" gives 40000.
        const qint64 available = fields[3].toLongLong(&ok);
        if (!ok)
            return;
        ++rows;
        only = available;
        if (fields.last() == u"/data")
            data = available;
    });
    if (data)
        return data;
    // After several rows `only` holds merely the last one, which may be any filesystem, so it is
    // used just when it was the sole row. With no rows the result is nullopt as well.
    return rows == 1 ? only : std::nullopt;
}

// Explains a skip by the version codes, with the name added for the reader: "2.1", 210 and 205
// give "the device has 2.1 (210), not older than this file's 205". A blank name leaves the code
// alone. The comparison itself is the caller's; nothing here checks that deviceCode is at least
// apkCode.
QString skipReason(const QString &deviceVersionName, qint64 deviceCode, qint64 apkCode)
{
    const QString has = deviceVersionName.trimmed().isEmpty()
        ? QString::number(deviceCode)
        : QStringLiteral("%1 (%2)").arg(deviceVersionName.trimmed()).arg(deviceCode);
    return QStringLiteral("the device has %1, not older than this file's %2").arg(has).arg(apkCode);
}

} // namespace brindle
