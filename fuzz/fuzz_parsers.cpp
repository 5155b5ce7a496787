// libFuzzer targets for everything that reads tool output, script files and
// discovered names. One binary per target: FUZZ_TARGET selects it.
#include "adboutput.h"
#include "apkmanifest.h"
#include "errors.h"
#include "lines.h"
#include "validation.h"
#include "versioncode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace brindle;

namespace {

QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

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
    check(scan.serials.size() == scan.matchedLines.size(), "one console line per serial");
    for (int i = 0; i < scan.serials.size(); ++i) {
        check(!scan.serials[i].isEmpty() && !scan.serials[i].contains('\t') && !scan.serials[i].contains('\n'),
              "a serial is one field");
        check(scan.matchedLines[i] == scan.serials[i] + "\tdevice", "matched line");
    }
#elif FUZZ_TARGET == 2 // package list
    for (const QString &name : parsePackageList(input))
        check(!name.isEmpty() && !name.contains('\n'), "a package is one line");
#elif FUZZ_TARGET == 3 // manifest dump
    try {
        const ApkManifestInfo info = getPackageInfor(input);
        check(info.size() <= 2, "at most two entries");
        if (auto name = info.value("packagename"))
            check(!name->contains('"'), "the name ends at the quote");
        if (auto version = info.value("version"))
            check(!version->contains('\n'), "the version ends at the line");
        (void)info.toCompactJson();
    } catch (const ParseError &) { }
#elif FUZZ_TARGET == 4 // package dump and valueAfterKey
    try {
        const DevicePackageInfo info = parseDevicePackageInfo(input, QStringLiteral("com.example"));
        check(info.size() == 6, "six entries");
        check(input.contains("versionCode="), "versionCode was required");
        // A value ends at its terminator or where its key occurs again.
        const char16_t *keys[][3] = {{u"versionName", u"versionName=", u"\n"},
                                     {u"versionCode", u"versionCode=", u" "},
                                     {u"minSdk", u"minSdk=", u" "},
                                     {u"targetSdk", u"targetSdk=", u"\n"},
                                     {u"flags", u"flags=[", u"]"},
                                     {u"codePath", u"codePath=", u"\n"}};
        for (const auto &k : keys) {
            const QString value = info.value(QString::fromUtf16(k[0])).value_or(QString());
            check(!value.contains(QStringView(k[1])) && !value.contains(QStringView(k[2])), "value ends in time");
        }
    } catch (const ParseError &) {
        check(!input.contains("versionCode="), "no versionCode, no info");
    }
    // The first line is the key, the second the terminator, the rest the output.
    const qsizetype a = input.indexOf('\n');
    const qsizetype b = a < 0 ? -1 : input.indexOf('\n', a + 1);
    if (b > 0) {
        const QString key = input.left(a);
        const QString terminator = input.mid(a + 1, b - a - 1);
        const QString output = input.mid(b + 1);
        const auto value = valueAfterKey(output, key, terminator);
        check(value.has_value() == (!key.isEmpty() && output.contains(key)), "found exactly when the key occurs");
        if (value && !terminator.isEmpty() && terminator != "\r\n")
            check(!value->contains(terminator), "the value ends at its terminator");
        if (value)
            check(!value->contains(key), "the value ends at the key's next occurrence");
    }
#elif FUZZ_TARGET == 5 // version codes
    const auto parsed = parseVersionCode(input);
    const QString trimmed = input.trimmed();
    bool ok = false;
    qlonglong reference = 0;
    const bool hex = trimmed.startsWith("0x", Qt::CaseInsensitive) || trimmed.startsWith("-0x", Qt::CaseInsensitive)
        || trimmed.startsWith("+0x", Qt::CaseInsensitive);
    if (!hex) {
        // Qt's parser agrees on plain decimal text.
        bool digitsOnly = !trimmed.isEmpty();
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            const QChar c = trimmed[i];
            if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == '-' || c == '+')))
                digitsOnly = false;
        }
        if (digitsOnly) {
            reference = trimmed.toLongLong(&ok);
            check(parsed.has_value() == ok, "decimal agrees with Qt");
            if (ok)
                check(*parsed == reference, "decimal value agrees with Qt");
        } else {
            check(!parsed, "only digits are a number");
        }
    }
#elif FUZZ_TARGET == 6 // script lines
    for (QStringView line : splitLines(input)) {
        check(!line.contains('\n'), "a line has no line feed");
        const QStringList args = scriptLineArguments(line);
        if (line.trimmed().isEmpty())
            check(args.isEmpty(), "blank lines run nothing");
        else
            check(args.join(' ') == line, "the pieces are the line cut at blanks");
    }
#elif FUZZ_TARGET == 7 // package names and endpoints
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
        for (QChar c : input)
            check((c.isDigit() && c.unicode() < 128) || c == '.' || c == ':', "endpoint characters");
    }
#else
#error "FUZZ_TARGET not set"
#endif
    return 0;
}
