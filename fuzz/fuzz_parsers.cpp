// SPDX-License-Identifier: Apache-2.0
// libFuzzer targets for everything that reads tool output, script files and
// discovered names. One binary per target: FUZZ_TARGET selects it.
#include "tools/adboutput.h"
#include "install/apkmanifest.h"
#include "install/apkset.h"
#include "tools/errors.h"
#include "install/installproblems.h"
#include "tools/lines.h"
#include "tools/validation.h"
#include "install/versioncode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace brindle;

namespace {

// Turns the fuzzer's bytes into text, hands it to the one reader that FUZZ_TARGET selects at build
// time, and checks properties that must hold for whatever comes back. A broken property ends the
// process, which libFuzzer records as a crash together with the input. Exceptions caught here are
// permitted refusals; others escape and count as crashes too. Several targets cut the input into
// parts or use it twice, so that one text can drive related functions.
QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Aborts instead of returning, as a return value would not tell libFuzzer that the input is a
// finding.
[[noreturn]] void fail(const char *what)
{
    fprintf(stderr, "property broken: %s\n", what);
    abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = text(data, size);
#if FUZZ_TARGET == 1 // device list
    const DeviceScan scan = parseDeviceList(input);
    // Comes before the loop because the loop uses one index for both lists.
    check(scan.serials.size() == scan.matchedLines.size(), "one console line per serial");
    for (int i = 0; i < scan.serials.size(); ++i) {
        check(!scan.serials[i].isEmpty() && !scan.serials[i].contains('\t') && !scan.serials[i].contains('\n'),
              "a serial is one field");
        check(scan.matchedLines[i] == scan.serials[i] + "\tdevice", "matched line");
    }
#elif FUZZ_TARGET == 2  // package list
    for (const QString &name : parsePackageList(input))
        check(!name.isEmpty() && !name.contains('\n'), "a package is one line");
#elif FUZZ_TARGET == 3  // manifest dump
    // The dump may be refused with a ParseError; any other exception is a finding.
    try {
        const ApkManifestInfo info = getPackageInfor(input);
        check(info.size() <= 2, "at most two entries");
        if (auto name = info.value("packagename"))
            check(!name->contains('"'), "the name ends at the quote");
        if (auto version = info.value("version"))
            check(!version->contains('\n'), "the version ends at the line");
        (void)info.toCompactJson();
    } catch (const ParseError &) { }
    // Outside the try block, so it also runs on dumps refused above and must not throw on them.
    const ManifestFacts facts = readManifestFacts(input);
    check(!facts.split.contains('"') && !facts.split.contains('\n'), "the split ends at the quote");
#elif FUZZ_TARGET == 4  // package dump and valueAfterKey
    try {
        const DevicePackageInfo info = parseDevicePackageInfo(input, QStringLiteral("com.example"));
        check(info.size() == 6, "six entries");
        // Together with the check in the handler this pins the rule both ways: parsing succeeds if
        // the text contains versionCode= and throws ParseError if it does not.
        check(input.contains("versionCode="), "versionCode was required");
        // A value ends at its terminator or where its key occurs again.
        const char16_t *keys[][3] = {{u"versionName", u"versionName=", u"\n"},
                                     {u"versionCode", u"versionCode=", u" "},
                                     {u"minSdk", u"minSdk=", u" "},
                                     {u"targetSdk", u"targetSdk=", u"\n"},
                                     {u"flags", u"flags=[", u"]"},
                                     {u"codePath", u"codePath=", u"\n"}};
        for (const auto &k : keys) {
            // An entry without a value is read as empty and passes both checks.
            const QString value = info.value(QString::fromUtf16(k[0])).value_or(QString());
            check(!value.contains(QStringView(k[1])) && !value.contains(QStringView(k[2])), "value ends in time");
        }
    } catch (const ParseError &) {
        check(!input.contains("versionCode="), "no versionCode, no info");
    }
    // The first line is the key, the second the terminator, the rest the output.
    const qsizetype a = input.indexOf('\n');
    // The input "k=\n;\nk=5;x" gives the key "k=", the terminator ";" and the output "k=5;x". With
    // fewer than two line feeds b is -1 and this part is skipped.
    const qsizetype b = a < 0 ? -1 : input.indexOf('\n', a + 1);
    if (b > 0) {
        const QString key = input.left(a);
        const QString terminator = input.mid(a + 1, b - a - 1);
        const QString output = input.mid(b + 1);
        const auto value = valueAfterKey(output, key, terminator);
        // An empty key must find nothing, although contains() is true for an empty string.
        check(value.has_value() == (!key.isEmpty() && output.contains(key)), "found exactly when the key occurs");
        // Every string contains the empty terminator, so that case could not pass; CRLF is exempt
        // as well.
        if (value && !terminator.isEmpty() && terminator != "\r\n")
            check(!value->contains(terminator), "the value ends at its terminator");
        if (value)
            check(!value->contains(key), "the value ends at the key's next occurrence");
    }
#elif FUZZ_TARGET == 5  // version codes
    const auto parsed = parseVersionCode(input);
    const QString trimmed = input.trimmed();
    bool ok = false;
    qlonglong reference = 0;
    // Hexadecimal forms are parsed but not compared, since the reference below reads decimal only.
    const bool hex = trimmed.startsWith("0x", Qt::CaseInsensitive) || trimmed.startsWith("-0x", Qt::CaseInsensitive)
        || trimmed.startsWith("+0x", Qt::CaseInsensitive);
    if (!hex) {
        // Qt's parser agrees on plain decimal text.
        bool digitsOnly = !trimmed.isEmpty();
        // isDigit also accepts digits of other scripts, hence the limit to ASCII. A sign counts
        // only in front: "-12" stays a number, "1-2" does not. A lone "-" gets through here, but
        // toLongLong refuses it, so the parser must as well.
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            const QChar c = trimmed[i];
            if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == '-' || c == '+')))
                digitsOnly = false;
        }
        if (digitsOnly) {
            reference = trimmed.toLongLong(&ok);
            // This covers overflow: 9223372036854775808 is one more than a qlonglong holds, so ok
            // is false and the parser must return nothing.
            check(parsed.has_value() == ok, "decimal agrees with Qt");
            if (ok)
                check(*parsed == reference, "decimal value agrees with Qt");
        } else {
            check(!parsed, "only digits are a number");
        }
    }
#elif FUZZ_TARGET == 6  // script lines
    for (QStringView line : splitLines(input)) {
        check(!line.contains('\n'), "a line has no line feed");
        // Joining with single spaces must restore the line exactly, so "a  b" has to come back as
        // "a", an empty piece and "b".
        const QStringList args = scriptLineArguments(line);
        if (line.trimmed().isEmpty())
            check(args.isEmpty(), "blank lines run nothing");
        else
            check(args.join(' ') == line, "the pieces are the line cut at blanks");
    }
#elif FUZZ_TARGET == 7  // package names and endpoints
    // Only accepted names are tested; a name that is wrongly refused goes unnoticed here.
    if (isValidPackageName(input)) {
        for (QChar c : input)
            check((c.isLetterOrNumber() && c.unicode() < 128) || c == '_' || c == '.', "package name characters");
        check(!input.startsWith('.') && !input.endsWith('.') && !input.contains(".."), "package name segments");
    }
    if (isValidEndpoint(input)) {
        const qsizetype colon = input.lastIndexOf(':');
        bool ok = false;
        const int port = input.mid(colon + 1).toInt(&ok);
        check(ok && port >= 1 && port <= 65535, "endpoint port");
        const QStringList octets = input.left(colon).split('.');
        check(octets.size() == 4, "four octets");
        for (const QString &octet : octets) {
            const int v = octet.toInt(&ok);
            check(ok && v >= 0 && v <= 255, "octet range");
        }
        // toInt also takes a plus sign and surrounding blanks, so the range checks alone would let
        // those through.
        for (QChar c : input)
            check((c.isDigit() && c.unicode() < 128) || c == '.' || c == ':', "endpoint characters");
    }
#elif FUZZ_TARGET == 8  // APK set entry names: the manifest.json, an empty line, one name a line
    // What precedes the first empty line is the manifest, the rest is names. Without an empty line
    // the manifest is empty and the whole input is names.
    const qsizetype gap = input.indexOf(QStringLiteral("\n\n"));
    const QByteArray manifest = gap < 0 ? QByteArray() : input.left(gap).toUtf8();
    QList<SetEntry> entries;
    // Each entry claims one MiB per character of its name, so the input itself steers the total:
    // names of more than 64 characters together exceed the 64 MiB limit passed to planApkSet.
    for (const QString &name : input.mid(gap < 0 ? 0 : gap + 2).split('\n'))
        entries.append(SetEntry{name, quint64(name.size()) << 20});
    // The first entry name doubles as the device's ABI list.
    const QStringList abis = parseAbiList(entries.isEmpty() ? QString() : entries.first().name);
    for (const QString &abi : abis)
        check(!abi.isEmpty() && !abi.contains('-') && !abi.contains(','), "an ABI is one spelled name");
    for (const SetEntry &entry : entries) {
        const QString abi = splitAbi(entry.name);
        check(abi.isEmpty() || abi == "arm64_v8a" || abi == "armeabi_v7a" || abi == "x86" || abi == "x86_64",
              "one of the four ABIs");
        const QString obb = obbFileName(entry.name);
        check(obb.isEmpty() || (!obb.contains('/') && !obb.startsWith('.') && !isUnsafeEntryName(obb)),
              "an expansion file name is one plain name");
    }
    try {
        const SetPlan plan = planApkSet(entries, manifest, quint64(64) << 20);
        check(plan.base >= 0 && plan.base < entries.size() && !plan.splits.contains(plan.base), "one base");
        quint64 total = 0;
        // Goes over all entries, not just the planned ones: a single unsafe name, or a total above
        // the limit, must have made planApkSet refuse the set.
        for (const SetEntry &entry : entries) {
            check(!isUnsafeEntryName(entry.name), "no unsafe name passes");
            total += entry.size;
        }
        check(total <= quint64(64) << 20, "within the limit");
        // The base is added to the splits because both end up being installed.
        for (int i : plan.splits + QList<int>{plan.base})
            check(entries[i].name.endsWith(".apk", Qt::CaseInsensitive), "only APKs are installed");
        for (int i : plan.obbs)
            check(entries[i].name.startsWith("Android/obb/"), "expansion files from their folder");
        try {
            // Has its own handler because a refusal here is allowed only when the set has ABI
            // splits; without them the call must succeed.
            const QList<int> kept = splitsForDevice(entries, plan.splits, abis);
            for (int i : kept)
                check(plan.splits.contains(i), "kept splits are splits");
        } catch (const Failure &) {
            check(hasAbiSplits(entries, plan.splits), "refused only for ABI splits");
        }
    } catch (const Failure &) { }
#elif FUZZ_TARGET == 9  // XAPK manifest.json
    // Input that is no manifest gives an empty optional and nothing to check.
    if (const auto manifest = parseXapkManifest(input.toUtf8())) {
        check(manifest->baseFile.isEmpty() || manifest->files.contains(manifest->baseFile), "the base is listed");
        // The count catches duplicates: a file listed twice would count 2 at both places.
        for (const QString &file : manifest->files)
            check(!file.isEmpty() && manifest->files.count(file) == 1, "each file once");
    }
#elif FUZZ_TARGET == 10 // adb devices -l
    const QMap<QString, QString> models = parseDeviceModels(input);
    for (auto it = models.cbegin(); it != models.cend(); ++it) {
        check(!it.key().isEmpty() && !it.key().contains(' ') && !it.key().contains('\n'), "a serial is one field");
        check(!it.value().isEmpty() && !it.value().contains(' ') && !it.value().contains('\n'), "a model is one field");
    }
#elif FUZZ_TARGET == 11 // adb's answer to an install, and `df`
    if (std::optional<InstallProblem> problem = explainInstallFailure(input)) {
        check(problem->code.isEmpty() || problem->code.startsWith("INSTALL_"), "a code is pm's");
        InstallFacts facts;
        // The same text also serves as the df output, so the free space comes from the input too.
        facts.freeKiB = parseFreeKiB(input);
        completeProblem(*problem, facts);
        // Checked after completeProblem, so the fields are tested in their completed form.
        for (const QString &part : {problem->code, problem->detail, problem->cause})
            check(!part.contains('\n') && !part.contains('\r'), "one line each");
        check(!problem->cause.isEmpty() && !problem->whatToDo.isEmpty(), "a cause and what to do");
    }
#else
#error "FUZZ_TARGET not set"
#endif
    return 0;
}
