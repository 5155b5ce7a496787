// B3: the parsers against a plain scan of the same bytes.
#include "adboutput.h"
#include "apkmanifest.h"
#include "errors.h"
#include "lines.h"
#include "validation.h"
#include "versioncode.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstring>
#include <string_view>

using namespace brindle;

namespace {

// Times each parser on a fixed text and, beside it, a bare newline search over that same text, so
// that the two throughputs can be compared. The builders compose the texts; the accessors after
// them keep each one in a function-local static, built on first use and shared by a parser's
// benchmark and its scan. Both timing loops report two bytes per character, since a QString holds
// UTF-16, which puts the figures of a pair on one scale.
QString deviceList()
{
    QString s = QStringLiteral("List of devices attached\n");
    for (int i = 0; i < 64; ++i)
        s += QStringLiteral("R58M%1ABC\tdevice\n").arg(i);
    return s;
}

QString packageList(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("package:com.example.app%1\n").arg(i);
    return s;
}

QString manifestDump()
{
    return QStringLiteral(
        "N: android=http://schemas.android.com/apk/res/android (line=1)\n"
        "  E: manifest (line=1)\n"
        "    A: http://schemas.android.com/apk/res/android:versionCode(0x0101021b)=42\n"
        "    A: http://schemas.android.com/apk/res/android:versionName(0x0101021c)=\"3.1.0\" (Raw: \"3.1.0\")\n"
        "    A: http://schemas.android.com/apk/res/android:compileSdkVersion(0x01010572)=29\n"
        "    A: package=\"com.example.notes\" (Raw: \"com.example.notes\")\n"
        "    A: platformBuildVersionCode=29\n"
        "      E: uses-sdk (line=2)\n"
        "        A: http://schemas.android.com/apk/res/android:minSdkVersion(0x0101020c)=24\n"
        "      E: application (line=3)\n");
}

// The wanted package comes last, after all the others, so a search for its header has to get
// through the whole text before it. With 0 other packages only the resolver heading stands in
// front of it.
QString packageDump(int otherPackages)
{
    QString s = QStringLiteral("Activity Resolver Table:\n  Non-Data Actions:\n");
    // A whole-device dump: many packages before the one asked for.
    for (int i = 0; i < otherPackages; ++i)
        s += QStringLiteral(
                 "  Package [com.other.app%1] (a1b2c3):\n    userId=10%1\n    pkg=Package{a1 com.other.app%1}\n"
                 "    dataDir=/data/user/0/com.other.app%1\n    supportsScreens=[small, medium, large, xlarge]\n"
                 "    timeStamp=2024-01-01 10:00:00\n    signatures=PackageSignatures{a1 version:2}\n")
                 .arg(i);
    s += QStringLiteral("Packages:\n  Package [com.example.notes] (5f3c2a1):\n    userId=10211\n"
                        "    codePath=/data/app/com.example.notes-1\n    versionCode=42 minSdk=24 targetSdk=34\n"
                        "    versionName=3.1.0\n    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n");
    return s;
}

// The plain scan: every line start found with memchr over the same UTF-16 text.
void plainScan(benchmark::State &state, const QString &text)
{
    // The view borrows the string's buffer and copies nothing, so the text must outlive the loop;
    // the callers pass statics.
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    const std::u16string_view view(data, size_t(text.size()));
    for (auto _ : state) {
        size_t lines = 0;
        // Searching on from at + 1 steps past the newline just found; from at itself the same one
        // would be found for ever. After a final newline at + 1 equals the size, and find answers
        // npos.
        for (size_t at = view.find(u'\n'); at != std::u16string_view::npos; at = view.find(u'\n', at + 1))
            ++lines;
        // Without a visible use of the count the compiler could drop the whole search.
        benchmark::DoNotOptimize(lines);
    }
    // For the device list this is 25 + 10 * 16 + 54 * 17 = 1103 characters, so 2206 bytes an
    // iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

template<typename F>
void parse(benchmark::State &state, const QString &text, F f)
{
    // The parser's result is a temporary that dies at the end of the statement, so destroying it
    // is part of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(f(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

const QString &devices()
{
    static const QString s = deviceList();
    return s;
}
const QString &packages()
{
    // 10,000 lines of 25 to 28 characters, 278,890 in all.
    static const QString s = packageList(10000);
    return s;
}
const QString &manifest()
{
    static const QString s = manifestDump();
    return s;
}
const QString &dumpOne()
{
    static const QString s = packageDump(0);
    return s;
}
const QString &dumpBig()
{
    // Built when the argument is evaluated, before the timed loop starts, so the cost of composing
    // it is not measured.
    static const QString s = packageDump(20000);
    return s;
}

} // namespace

static void DeviceList(benchmark::State &s)
{
    parse(s, devices(), [](const QString &t) { return parseDeviceList(t); });
}
static void DeviceListScan(benchmark::State &s) { plainScan(s, devices()); }
static void PackageListBench(benchmark::State &s)
{
    parse(s, packages(), [](const QString &t) { return brindle::PackageList(t); });
}
static void PackageListScan(benchmark::State &s) { plainScan(s, packages()); }
static void ManifestDump(benchmark::State &s)
{
    parse(s, manifest(), [](const QString &t) { return getPackageInfor(t); });
}
static void ManifestDumpScan(benchmark::State &s) { plainScan(s, manifest()); }
static void PackageDump(benchmark::State &s)
{
    // The name has to match the package that packageDump writes in its last section.
    parse(s, dumpOne(), [](const QString &t) { return parseDevicePackageInfo(t, "com.example.notes"); });
}
static void PackageDumpScan(benchmark::State &s) { plainScan(s, dumpOne()); }
static void PackageDump5MB(benchmark::State &s)
{
    parse(s, dumpBig(), [](const QString &t) { return parseDevicePackageInfo(t, "com.example.notes"); });
}
static void PackageDump5MBScan(benchmark::State &s) { plainScan(s, dumpBig()); }

BENCHMARK(DeviceList);
BENCHMARK(DeviceListScan);
// Reported under this name so that it pairs with PackageListScan, although the function is called
// something else.
BENCHMARK(PackageListBench)->Name("PackageList");
BENCHMARK(PackageListScan);
BENCHMARK(ManifestDump);
BENCHMARK(ManifestDumpScan);
BENCHMARK(PackageDump);
BENCHMARK(PackageDumpScan);
BENCHMARK(PackageDump5MB);
BENCHMARK(PackageDump5MBScan);
BENCHMARK_MAIN();
