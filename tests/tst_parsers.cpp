// SPDX-License-Identifier: Apache-2.0
#include "tools/adboutput.h"
#include "install/apkmanifest.h"
#include "install/batchreport.h"
#include "tools/errors.h"
#include "tools/lines.h"
#include "tools/validation.h"
#include "install/versioncode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace brindle;

// Feeds fixed strings to the parsers, checks and report writers, so no device or adb run is
// needed. Qt Test finds the private slots through the meta-object: a slot whose name ends in _data
// fills a table, and the slot of the same name without that ending then runs once per row,
// fetching the cells by column name. Slots without a table hold their cases in the body. The class
// has no fields, so no slot depends on what another left behind. A new case is usually just a new
// row, while a new slot must be declared here to be found.
class TestParsers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deviceList_data();
    void deviceList();
    void trackedDeviceLists_data();
    void trackedDeviceLists();
    void trackedListWithoutLength();
    void properties_data();
    void properties();
    void multiLineValueIsKept();
    void packageList_data();
    void packageList();
    void valueAfterKey_data();
    void valueAfterKey();
    void manifest_data();
    void manifest();
    void manifestUnterminatedPackage();
    void packageDump_data();
    void packageDump();
    void packageDumpWithoutVersionCode();
    void notFound();
    void versionCode_data();
    void versionCode();
    void packageNames_data();
    void packageNames();
    void endpoints_data();
    void endpoints();
    void scriptLines_data();
    void scriptLines();
    void compactJson();
    void csvFields_data();
    void csvFields();
    void reportLists();
};

void TestParsers::deviceList_data()
{
    // Columns must be declared before the first row, and each row streams its cells in this same
    // order and with these types.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("serials");
    QTest::newRow("one, CRLF") << "List of devices attached\r\nABC123\tdevice\r\n\r\n" << QStringList{"ABC123"};
    QTest::newRow("one, LF") << "List of devices attached\nABC123\tdevice\n\n" << QStringList{"ABC123"};
    QTest::newRow("two in adb's order") << "List of devices attached\nZZZ\tdevice\nAAA\tdevice\n"
                                        << QStringList{"ZZZ", "AAA"};
    // Only a device in the state "device" can take commands, so U1 and O1 are dropped without an
    // error and R1 alone remains.
    QTest::newRow("unauthorized and offline beside a ready one")
        << "List of devices attached\r\nU1\tunauthorized\r\nO1\toffline\r\nR1\tdevice\r\n"
        << QStringList{"R1"};
    // The serial runs up to the tab. Cutting at the first blank would shorten this one to
    // "adb-R58M123".
    QTest::newRow("serial with blanks") << "List of devices attached\nadb-R58M123 (2)._adb-tls-connect._tcp\tdevice\n"
                                        << QStringList{"adb-R58M123 (2)._adb-tls-connect._tcp"};
    // The state has to be exactly "device" up to the end of the line: a longer word fails, and so
    // does further text after a blank.
    QTest::newRow("state is a longer word") << "X\tdevices\nY\tdevice extra\n" << QStringList{};
    QTest::newRow("no devices") << "List of devices attached\n\n" << QStringList{};
    // The daemon's start messages and the heading hold no tab followed by a state, so they yield
    // no serial.
    QTest::newRow("daemon messages")
        << "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
           "List of devices attached\n"
        << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestParsers::deviceList()
{
    // QFETCH looks the cell up by the variable's name and type, so both must match the column
    // declared in the _data slot.
    QFETCH(QString, output);
    QFETCH(QStringList, serials);
    const DeviceScan scan = parseDeviceList(output);
    QCOMPARE(scan.serials, serials);
    // A failed QCOMPARE leaves the slot, so this size check also keeps the loop below within
    // matchedLines. The expected lines end at "device", which means that the CR of a CRLF row must
    // be gone from them.
    QCOMPARE(scan.matchedLines.size(), serials.size());
    for (int i = 0; i < serials.size(); ++i)
        QCOMPARE(scan.matchedLines[i], serials[i] + "\tdevice");
}

void TestParsers::trackedDeviceLists_data()
{
    QTest::addColumn<QByteArray>("stream"); // what track-devices sent so far
    QTest::addColumn<QStringList>("lists"); // the whole lists in it
    QTest::addColumn<QByteArray>("left");   // what waits for the rest of a block
    // A block is four hex digits followed by that many bytes: 000c is 12, and SER1, tab, device
    // and newline make 4 + 1 + 6 + 1. The QByteArray wrapper is needed because Qt Test stores a
    // bare literal as a QString, which would not fit the column.
    QTest::newRow("one block") << QByteArray("000cSER1\tdevice\n") << QStringList{"SER1\tdevice\n"} << QByteArray();
    // Length zero is a whole block with an empty list, which is how the last device going away
    // shows. It must come back as an empty string, not as "no list yet".
    QTest::newRow("no device") << QByteArray("0000") << QStringList{""} << QByteArray();
    // 0010 announces 16 bytes but only 8 have come, so the second block stays in the buffer with
    // its length digits, ready to be tried again once more bytes are appended.
    QTest::newRow("two blocks, the second half there") << QByteArray("000cSER1\tdevice\n0010SER1\toff")
                                                       << QStringList{"SER1\tdevice\n"} << QByteArray("0010SER1\toff");
    // 001E is 30: the first line has 13 bytes and the second 17, with both CRs counted. The line
    // ends stay in the list as they came.
    QTest::newRow("length in capitals, CRLF") << QByteArray("001ER58M\tdevice\r\nU1\tunauthorized\r\n")
                                              << QStringList{"R58M\tdevice\r\nU1\tunauthorized\r\n"} << QByteArray();
    // Fewer than four digits is not an error, since the rest may still be on its way.
    QTest::newRow("length not yet whole") << QByteArray("00") << QStringList{} << QByteArray("00");
    // The accented letter takes two bytes in UTF-8, so the text has 20 characters but 21 bytes,
    // which is 0015. Counting characters after decoding would wait for a byte too many.
    QTest::newRow("serial with blanks, UTF-8 length in bytes")
        << QByteArray("0015adb-Ph\xc3\xa1t (2)\tdevice\n") << QStringList{"adb-Phát (2)\tdevice\n"} << QByteArray();
}

void TestParsers::trackedDeviceLists()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, lists);
    QFETCH(QByteArray, left);
    QStringList taken;
    // Each call cuts one whole block off the front of stream and returns nothing when no whole
    // block is left, which ends the loop. What remains in stream afterwards is compared as well.
    while (const std::optional<QString> list = takeTrackedDeviceList(stream))
        taken.append(*list);
    QCOMPARE(taken, lists);
    QCOMPARE(stream, left);
}

void TestParsers::trackedListWithoutLength()
{
    // Four bytes are there in both cases, so this is wrong input, not a short read. "+1f " is the
    // subtler one: a lenient number parser would skip the blank, accept the sign and read 31.
    for (QByteArray stream : {QByteArray("List of devices attached\n"), QByteArray("+1f SER\tdevice")})
        QVERIFY_THROWS_EXCEPTION(ParseError, takeTrackedDeviceList(stream));
}

void TestParsers::properties_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("sdk");
    QTest::newRow("plain, blanks in the model")
        << "[ro.build.version.release]: [14]\n[ro.build.version.sdk]: [34]\n[ro.product.model]: [Galaxy A52 5G]\n"
        << "Galaxy A52 5G"
        << "14"
        << "34";
    QTest::newRow("CRLF of an old shell") << "[ro.product.model]: [Nexus 5]\r\n[ro.build.version.release]: [6.0.1]\r\n"
                                             "[ro.build.version.sdk]: [23]\r\n"
                                          << "Nexus 5"
                                          << "6.0.1"
                                          << "23";
    // The line "second]" belongs to the value opened on the line before, and the properties after
    // it must still be found. No release is given here, so that field comes out empty.
    QTest::newRow("a value over two lines before them")
        << "[persist.sys.motd]: [first\nsecond]\n[ro.product.model]: [Pixel 7]\n[ro.build.version.sdk]: [35]\n"
        << "Pixel 7"
        << ""
        << "35";
    // Model is present but empty and release is missing: both end up as an empty string, so the
    // identity does not tell the two apart.
    QTest::newRow("warnings and empty values passed over")
        << "WARNING: linker: something\n[ro.product.model]: []\n[ro.build.version.sdk]: [30]\nnot a property\n"
        << ""
        << ""
        << "30";
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "";
}

void TestParsers::properties()
{
    QFETCH(QString, output);
    QFETCH(QString, model);
    QFETCH(QString, release);
    QFETCH(QString, sdk);
    const DeviceIdentity identity = deviceIdentity(parseProperties(output));
    QCOMPARE(identity.model, model);
    QCOMPARE(identity.androidVersion, release);
    QCOMPARE(identity.apiLevel, sdk);
}

void TestParsers::multiLineValueIsKept()
{
    // The line break inside the value is kept, and the value ends at the closing bracket, so [b]
    // starts as a property of its own.
    const QMap<QString, QString> properties = parseProperties(u"[a]: [one\ntwo]\n[b]: [x]\n");
    QCOMPARE(properties.value("a"), QStringLiteral("one\ntwo"));
    QCOMPARE(properties.value("b"), QStringLiteral("x"));
}

void TestParsers::packageList_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two, CRLF") << "package:com.a\r\npackage:com.b\r\n" << QStringList{"com.a", "com.b"};
    QTest::newRow("two, LF") << "package:com.a\npackage:com.b\n" << QStringList{"com.a", "com.b"};
    // A prefix with nothing behind it adds no entry, not an empty name.
    QTest::newRow("prefix alone") << "package:\n" << QStringList{};
    QTest::newRow("one letter") << "package:x\n" << QStringList{"x"};
    QTest::newRow("warning line without the prefix") << "WARNING: linker: something odd\npackage:com.a\n"
                                                     << QStringList{"com.a"};
    // The list mirrors the output line by line. A caller that needs unique or sorted names has to
    // see to that itself.
    QTest::newRow("duplicates kept, no sorting") << "package:com.b\npackage:com.a\npackage:com.b\n"
                                                 << QStringList{"com.b", "com.a", "com.b"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestParsers::packageList()
{
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QCOMPARE(parsePackageList(output), names);
}

void TestParsers::valueAfterKey_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("terminator");
    QTest::addColumn<QString>("value"); // "<none>" when the key is missing
    QTest::newRow("up to terminator") << "a=1 b=2"
                                      << "a="
                                      << " "
                                      << "1";
    QTest::newRow("CRLF terminator, CRLF line") << "x=abc\r\ny=1"
                                                << "x="
                                                << "\r\n"
                                                << "abc";
    // A terminator of CRLF also has to stop at a bare LF. Otherwise the value would run on to the
    // end of the output and come out as "abc", a line break and "y=1".
    QTest::newRow("CRLF terminator, LF line") << "x=abc\ny=1"
                                              << "x="
                                              << "\r\n"
                                              << "abc";
    QTest::newRow("CRLF terminator at the end") << "x=abc"
                                                << "x="
                                                << "\r\n"
                                                << "abc";
    // The value also ends where the key comes again: "1", not "1v=2", although the blank follows
    // only after the second one.
    QTest::newRow("key twice before the terminator") << "v=1v=2 "
                                                     << "v="
                                                     << " "
                                                     << "1";
    // The key is there with nothing after it, which gives an empty value. This differs from the
    // missing key below, which gives no value at all.
    QTest::newRow("output ends after the key") << "abc v="
                                               << "v="
                                               << " "
                                               << "";
    QTest::newRow("no terminator: to the end") << "v=12345"
                                               << "v="
                                               << " "
                                               << "12345";
    QTest::newRow("missing key") << "nothing here"
                                 << "v="
                                 << " "
                                 << "<none>";
    // Nothing is trimmed: the blanks next to the brackets belong to the value.
    QTest::newRow("brackets keep inner blanks") << "flags=[ A B ]\n"
                                                << "flags=["
                                                << "]"
                                                << " A B ";
}

void TestParsers::valueAfterKey()
{
    QFETCH(QString, output);
    QFETCH(QString, key);
    QFETCH(QString, terminator);
    QFETCH(QString, value);
    // The namespace must be spelled out, because inside this class the plain name finds the test
    // slot and hides the function.
    const auto got = brindle::valueAfterKey(output, key, terminator);
    // The marker keeps a missing key apart from an empty value, which a default of "" would merge.
    QCOMPARE(got.value_or(QStringLiteral("<none>")), value);
}

void TestParsers::manifest_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("json");
    // The version stands before the package here, yet the expected JSON puts packagename first, so
    // the key order does not follow the dump. The package value ends at its first closing quote
    // and leaves out the Raw copy.
    const QString lines[] = {"E: manifest (line=2)",
                             "  A: http://schemas.android.com/apk/res/android:versionCode(0x0101021b)=42",
                             "  A: package=\"com.example.notes\" (Raw: \"com.example.notes\")"};
    QTest::newRow("worked example, CRLF") << QStringList(std::begin(lines), std::end(lines)).join("\r\n") + "\r\n"
                                          << "{\"packagename\":\"com.example.notes\",\"version\":\"42\"}";
    QTest::newRow("worked example, LF") << QStringList(std::begin(lines), std::end(lines)).join("\n") + "\n"
                                        << "{\"packagename\":\"com.example.notes\",\"version\":\"42\"}";
    QTest::newRow("no key at all") << "E: manifest\n"
                                   << "{}";
    QTest::newRow("package only") << "A: package=\"a.b\"\n"
                                  << "{\"packagename\":\"a.b\"}";
    // The version is passed on as the text that was printed. Turning 0x0000002a into 42 is left to
    // parseVersionCode.
    QTest::newRow("hex version, as aapt2 prints it")
        << "A: package=\"a.b\"\nA: android:versionCode(0x0101021b)=0x0000002a\n"
        << "{\"packagename\":\"a.b\",\"version\":\"0x0000002a\"}";
    // This step reads the name without judging it. isValidPackageName is what turns the same
    // string down, in the packageNames rows.
    QTest::newRow("shell characters stay in the value") << "A: package=\"com.x;reboot\"\n"
                                                        << "{\"packagename\":\"com.x;reboot\"}";
}

void TestParsers::manifest()
{
    QFETCH(QString, output);
    QFETCH(QString, json);
    QCOMPARE(getPackageInfor(output).toCompactJson(), json);
}

void TestParsers::manifestUnterminatedPackage()
{
    // A package value without its closing quote means the output was cut off. Taking the rest as
    // the name could yield a wrong package, so it is an error, unlike a missing key.
    QVERIFY_THROWS_EXCEPTION(ParseError, getPackageInfor(u"A: package=\"com.example"));
}

void TestParsers::packageDump_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("values"); // versionName, versionCode, minSdk, flags, codePath, targetSdk
    // The keys stand in another order than the values expected below, and three of them share one
    // line, so a value may end at a blank as well as at a line end.
    const QStringList example{"Packages:",
                              "  Package [com.example.notes] (5f3c2a1):",
                              "    userId=10211",
                              "    codePath=/data/app/com.example.notes-1",
                              "    versionCode=42 minSdk=24 targetSdk=34",
                              "    versionName=3.1.0",
                              "    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]"};
    const QStringList expected{
        "3.1.0", "42", "24", " HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ", "/data/app/com.example.notes-1", "34"};
    QTest::newRow("worked example, CRLF") << example.join("\r\n") + "\r\n" << expected;
    QTest::newRow("worked example, LF") << example.join("\n") + "\n" << expected;
    // A key that the dump lacks gets an empty value and keeps its place among the entries.
    QTest::newRow("Android 6: no minSdk")
        << "    codePath=/system/app/X\n    versionCode=23 targetSdk=23\n    versionName=6.0\n    flags=[ SYSTEM ]\n"
        << QStringList{"6.0", "23", "", " SYSTEM ", "/system/app/X", "23"};
    // versionCode is enough for a result: versionName is cut off right after its key, the other
    // four are absent, and all five come out empty.
    QTest::newRow("output ends after a key") << "versionCode=7 versionName=" << QStringList{"", "7", "", "", "", ""};
}

void TestParsers::packageDump()
{
    QFETCH(QString, output);
    QFETCH(QStringList, values);
    // The name does not have to occur in the dump: the last two rows do not contain it and still
    // parse.
    const DevicePackageInfo info = parseDevicePackageInfo(output, "com.example.notes");
    const QStringList keys{"versionName", "versionCode", "minSdk", "flags", "codePath", "targetSdk"};
    // The size is checked first so that the loop can index all six entries. Comparing keys as well
    // as values pins the order of the entries.
    QCOMPARE(info.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(info.entries()[i].first, keys[i]);
        QCOMPARE(info.entries()[i].second, values[i]);
    }
}

void TestParsers::packageDumpWithoutVersionCode()
{
    // The exception is caught by hand because its text is checked too. Without a versionCode the
    // package counts as not found, and the message has to name it.
    try {
        parseDevicePackageInfo(u"Packages:\n  nothing\n", "com.gone");
        QFAIL("no error");
    } catch (const ParseError &e) {
        QVERIFY(e.message().contains("com.gone"));
        QVERIFY(e.message().contains("not found"));
    }
}

void TestParsers::notFound()
{
    // A name that is only the beginning of the reported one matches too: com.example is found in
    // the line about com.example.notes. The line may also come after other output, as the next
    // check shows.
    QVERIFY(reportsPackageNotFound(u"Unable to find package: com.example.notes\n", "com.example"));
    QVERIFY(reportsPackageNotFound(u"x\nUnable to find package: a.b\n", "a.b"));
    QVERIFY(!reportsPackageNotFound(u"Unable to find package: a.c\n", "a.b"));
}

void TestParsers::versionCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");
    // The cast matters: a plain 42 is an int, and Qt Test wants the cell to have the column's
    // exact type.
    QTest::newRow("decimal") << "42" << true << qint64(42);
    QTest::newRow("white space around") << " \t42\n" << true << qint64(42);
    QTest::newRow("hex as aapt2 prints it") << "0x0000002a" << true << qint64(42);
    QTest::newRow("upper hex prefix") << "0X2A" << true << qint64(42);
    QTest::newRow("signs") << "-7" << true << qint64(-7);
    QTest::newRow("plus") << "+7" << true << qint64(7);
    QTest::newRow("negative hex") << "-0x10" << true << qint64(-16);
    QTest::newRow("int64 max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
    // The lowest value has no positive counterpart in 64 bits, so reading the digits as a signed
    // number and negating afterwards would overflow on it.
    QTest::newRow("int64 min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
    // One above the maximum of 9223372036854775807 is refused, not wrapped or clamped. The 0 in
    // the invalid rows is a filler that is not compared.
    QTest::newRow("overflow") << "9223372036854775808" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("prefix alone") << "0x" << false << qint64(0);
    QTest::newRow("word") << "abc" << false << qint64(0);
    // Hex needs its 0x prefix. Guessing the base from the digits would make "2a" and "20" follow
    // different rules.
    QTest::newRow("hex digits without prefix") << "2a" << false << qint64(0);
    QTest::newRow("inner blank") << "4 2" << false << qint64(0);
    QTest::newRow("two signs") << "--4" << false << qint64(0);
}

void TestParsers::versionCode()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    const auto parsed = parseVersionCode(text);
    QCOMPARE(parsed.has_value(), valid);
    // The check above leaves the slot on a mismatch, so parsed holds a value whenever this branch
    // is taken.
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestParsers::packageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // One segment without a dot is enough, since Android's own system package has such a name.
    QTest::newRow("android") << "android" << true;
    QTest::newRow("usual") << "com.example.notes" << true;
    QTest::newRow("digits and underscore") << "com.a_1.b2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("shell") << "com.x;reboot" << false;
    QTest::newRow("blank") << "com.x reboot" << false;
    QTest::newRow("segment starts with a digit") << "com.1x" << false;
    QTest::newRow("empty segment") << "com..x" << false;
    QTest::newRow("trailing dot") << "com.x." << false;
    QTest::newRow("dollar") << "com.$x" << false;
    // Letters are limited to ASCII. A Unicode-aware test such as QChar::isLetter would let this
    // one through.
    QTest::newRow("non-ASCII letter") << "com.é" << false;
}

void TestParsers::packageNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidPackageName(name), valid);
}

void TestParsers::endpoints_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("problem"); // empty: valid
    const QString notOne = "not an IPv4 address and port";
    const QString range = "the port is out of range (1 to 65535)";
    QTest::newRow("usual") << "192.168.1.20:37215"
                           << "";
    QTest::newRow("extremes") << "0.0.0.0:1"
                              << "";
    QTest::newRow("max port") << "255.255.255.255:65535"
                              << "";
    // The form is right and only the number is not, so the message speaks of the range. An octet
    // that is too big gets the general message instead.
    QTest::newRow("port 0") << "192.168.1.20:0" << range;
    QTest::newRow("port too big") << "192.168.1.20:65536" << range;
    QTest::newRow("octet too big") << "192.168.1.256:5555" << notOne;
    // Some address parsers read a leading zero as octal, so such an octet is refused, not
    // interpreted.
    QTest::newRow("leading zero") << "192.168.01.2:5555" << notOne;
    QTest::newRow("IPv6") << "fe80::1:5555" << notOne;
    QTest::newRow("three octets") << "192.168.1:5555" << notOne;
    QTest::newRow("no port") << "192.168.1.20" << notOne;
    QTest::newRow("shell") << "1.2.3.4:5;rm" << notOne;
    QTest::newRow("option") << "-h" << notOne;
}

void TestParsers::endpoints()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, problem);
    QCOMPARE(isValidEndpoint(endpoint), problem.isEmpty());
    // No problem is mapped to an empty string, which equals the empty cell. Together with the line
    // above, this makes sure that both functions agree on every row.
    QCOMPARE(endpointProblem(endpoint).value_or(QString()), problem);
}

void TestParsers::scriptLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("words") << "shell ls -l" << QStringList{"shell", "ls", "-l"};
    // Each blank cuts, so two in a row leave an empty argument between them. Blanks at either end
    // of the line do the same.
    QTest::newRow("two blanks between words") << "shell  ls" << QStringList{"shell", "", "ls"};
    QTest::newRow("two leading blanks") << "  shell ls" << QStringList{"", "", "shell", "ls"};
    QTest::newRow("trailing blank") << "shell ls " << QStringList{"shell", "ls", ""};
    QTest::newRow("tab does not cut") << "shell\tls" << QStringList{"shell\tls"};
    // Cutting alone would give two empty pieces and two tabs here. A line of nothing but white
    // space has to yield no arguments instead.
    QTest::newRow("blanks and tabs only") << "  \t \t" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestParsers::scriptLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);
    QCOMPARE(scriptLineArguments(line), arguments);
}

void TestParsers::compactJson()
{
    // z goes in before a to show that insertion order survives. A QJsonObject would sort the keys
    // and put a first.
    OrderedMap map;
    map.insert("z", "1");
    map.insert("a", "quote \" and \\ back");
    QCOMPARE(map.toCompactJson(), QStringLiteral("{\"z\":\"1\",\"a\":\"quote \\\" and \\\\ back\"}"));
}

// Expands to a main function that creates no application object, which is enough as long as no
// slot needs an event loop. It only needs the class declaration, so slots may be defined below it.
QTEST_APPLESS_MAIN(TestParsers)
void TestParsers::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "notes.apk"
                           << "notes.apk";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "a,b.apk"
                           << "\"a,b.apk\"";
    // Quotes inside a field are doubled and the whole field is then wrapped in quotes, so the two
    // around hi become four.
    QTest::newRow("quote") << "say \"hi\""
                           << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "two\nlines"
                                << "\"two\nlines\"";
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
    // What a spreadsheet would run as a formula stays text.
    QTest::newRow("equals") << "=HYPERLINK(\"http://x\")"
                            << "\"'=HYPERLINK(\"\"http://x\"\")\"";
    // The first character alone decides, so even a plain signed number gets the apostrophe in
    // front.
    QTest::newRow("plus") << "+1"
                          << "'+1";
    QTest::newRow("minus") << "-2+3"
                           << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    // A leading tab gets the apostrophe but no quotes, since a tab does not separate fields here.
    QTest::newRow("leading tab") << "\t=1+2"
                                 << "'\t=1+2";
    // Both rules apply: the apostrophe goes in front of the text first and the quotes go around
    // the result, which leaves the apostrophe inside them.
    QTest::newRow("leading carriage return") << "\r=1+2"
                                             << "\"'\r=1+2\"";
    // A blank in front means that the field does not start with one of the guarded characters, so
    // it stays unchanged.
    QTest::newRow("blank first") << " =1"
                                 << " =1";
    QTest::newRow("equals inside") << "a=b"
                                   << "a=b";
}

void TestParsers::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(brindle::csvField(text), field);
}

void TestParsers::reportLists()
{
    // Designated initializers must follow the order in which the fields are declared, which is
    // also the column order expected in the CSV.
    const QList<brindle::ReportRow> rows{
        {.file = "/tmp/a,b.apk", .serial = "SER1", .model = "Pixel 7", .outcome = "installed", .cause = "", .code = ""},
        {.file = "/tmp/=c.apk",
         .serial = "SER2",
         .model = "-Phone",
         .outcome = "failed",
         .cause = "the installed build is newer",
         .code = "INSTALL_FAILED_VERSION_DOWNGRADE"},
        // Every column comes from outside (a device names itself): none may run.
        {.file = "=f", .serial = "+s", .model = "@m", .outcome = "-o", .cause = "\tc", .code = "=d"}};
    // Each line ends in CRLF, the last one included, and empty cause and code still get their
    // commas. In /tmp/=c.apk the equals sign is not the first character, so no apostrophe is
    // added.
    QCOMPARE(brindle::reportCsv(rows),
             QStringLiteral("file,serial,model,outcome,cause,code\r\n"
                            "\"/tmp/a,b.apk\",SER1,Pixel 7,installed,,\r\n"
                            "/tmp/=c.apk,SER2,'-Phone,failed,the installed build is newer,"
                            "INSTALL_FAILED_VERSION_DOWNGRADE\r\n"
                            "'=f,'+s,'@m,'-o,'\tc,'=d\r\n"));
    // JSON keeps the values as they are: nothing there runs them.
    const QJsonArray array = QJsonDocument::fromJson(brindle::reportJson(rows)).array();
    // Text that is not valid JSON gives an empty array, so this check catches it before array[1]
    // is read.
    QCOMPARE(array.size(), 3);
    const QJsonObject second = array[1].toObject();
    // QJsonObject returns its keys sorted, so this proves which keys are there, not the order in
    // which they were written.
    QCOMPARE(second.keys(), (QStringList{"cause", "code", "file", "model", "outcome", "serial"}));
    QCOMPARE(second["file"].toString(), QStringLiteral("/tmp/=c.apk"));
    QCOMPARE(second["model"].toString(), QStringLiteral("-Phone"));
    QCOMPARE(second["code"].toString(), QStringLiteral("INSTALL_FAILED_VERSION_DOWNGRADE"));
}

#include "tst_parsers.moc"
