// SPDX-License-Identifier: Apache-2.0
#include "install/apkmanifest.h"
#include "install/installproblems.h"
#include "installproblemsstate.h"
#include "testsupport.h"

#include <QTest>

// The table of install refusals: adb's and pm's answers as the tools write
// them, each fixture naming where its wording comes from, with LF and CRLF;
// and the Problems sheet, whose remedies run through a fake adb.
using namespace brindle;

// Lets Remedy be a column type for QTest::addColumn() and QFETCH. The macro specializes a Qt
// template, so it has to stand outside any other namespace and before the first use, hence the
// full name.
Q_DECLARE_METATYPE(brindle::Remedy)

class TestInstallProblems : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void explainsAnswers_data();
    void explainsAnswers();
    void factsMakeTheCauseExact_data();
    void factsMakeTheCauseExact();
    void failureText();
    void freeSpace_data();
    void freeSpace();
    void nativeAbisOfAnApk();
    void manifestFacts();
    void skipReason();
    void remedyCanBeStoppedAndEndsWithTheSheet();
};

// Qt Test calls this again for each data row, so the setting does not depend on which row or test
// ran before.
void TestInstallProblems::init() { failOnWarnings(); }

namespace {
// Several refusals share this cause, with different codes or with none, and the test of the sheet
// builds its expected text from it. A new wording in the table needs just this one change here.
const QString differentKey = "signed with a different key than the installed build";
const QString declined = QString::fromUtf8("the device refused, or the install was declined on the device (some phones "
                                           "need Developer options \u203a Install via USB)");
} // namespace

// Turns one list of tool answers into rows for explainsAnswers(), two rows for each answer.
void TestInstallProblems::explainsAnswers_data()
{
    QTest::addColumn<QString>("output"); // standard output, then standard error, as the installer joins them
    QTest::addColumn<QString>("code");   // empty: the answer names none; "-": not in the table
    QTest::addColumn<QString>("cause");
    QTest::addColumn<Remedy>("remedy");

    // `code` has three meanings: a failure code, "" for a known answer that carries no code, and
    // "-" for an answer that must stay unexplained. `source` ends up in the row's name and is not
    // tested.
    struct Fixture {
        const char *source;
        const char *output;
        const char *code;
        QString cause;
        Remedy remedy;
    };
    // Some causes take numbers out of the text: "at least SDK version 23, but found 22" becomes
    // "targets Android API 22" with 23 as the limit, and "#30 (current version is #28)" becomes
    // "needs Android API 30, the device has 28". Near the end, an unknown code stands beside the
    // known phrase "signatures do not match" and must still give no explanation: the phrases must
    // not override a code that the table lacks.
    const Fixture fixtures[] = {
        // adb 29's streamed install ("Performing Streamed Install" on standard
        // output, "adb: failed to install %s: %s" on standard error: the
        // format strings of Debian 12's adb 29.0.6 binary) with pm's texts.
        {"adb 29, pm of Android 9 (PackageManagerService, 'signatures do not match the previously installed version')",
         "Performing Streamed Install\nadb: failed to install /home/me/app.apk: Failure "
         "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.notes signatures do not match the previously "
         "installed version; ignoring!]\n",
         "INSTALL_FAILED_UPDATE_INCOMPATIBLE", differentKey, Remedy::UninstallAndInstall},
        {"newer adb, pm of Android 11+ ('Existing package ... signatures do not match newer version')",
         "Performing Streamed Install\nadb: failed to install /home/me/app.apk: Failure "
         "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package com.example.notes signatures do not match newer "
         "version; ignoring!]\n",
         "INSTALL_FAILED_UPDATE_INCOMPATIBLE", differentKey, Remedy::UninstallAndInstall},
        {"pm of Android 9, shared user ('has no signatures that match those in shared user')",
         "adb: failed to install app.apk: Failure [INSTALL_FAILED_SHARED_USER_INCOMPATIBLE: Package com.example.sys "
         "has no signatures that match those in shared user android.uid.system; ignoring!]\n",
         "INSTALL_FAILED_SHARED_USER_INCOMPATIBLE", differentKey, Remedy::UninstallAndInstall},
        {"exception without a code, interleaved with the streamed install line (public issue threads)",
         "Performing Streamed Install\nadb: failed to install app.apk: Exception occurred while executing 'install':\n"
         "java.lang.SecurityException: signatures do not match\n\tat com.android.server.pm.Foo(Foo.java:1)\n",
         "", differentKey, Remedy::UninstallAndInstall},
        {"pm of Android 7-9, downgrade without detail",
         "adb: failed to install a.apk: Failure "
         "[INSTALL_FAILED_VERSION_DOWNGRADE]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "older than the installed build", Remedy::InstallOlder},
        {"pm of Android 10+, 'Downgrade detected: Update version code %d is older than current %d'",
         "Performing Streamed Install\nadb: failed to install a.apk: Failure [INSTALL_FAILED_VERSION_DOWNGRADE: "
         "Downgrade detected: Update version code 140 is older than current 142]\n",
         "INSTALL_FAILED_VERSION_DOWNGRADE", "older than the installed build", Remedy::InstallOlder},
        {"old adb with legacy pm install on standard output, exit code 0 ('\\tpkg: ' then 'Failure [...]')",
         "\tpkg: /data/local/tmp/a.apk\nFailure [INSTALL_FAILED_TEST_ONLY]\n", "INSTALL_FAILED_TEST_ONLY",
         "built as a test-only APK", Remedy::InstallTestBuild},
        {"pm of Android 10+, 'installPackageLI' as the detail",
         "Performing Streamed Install\nadb: failed to install t.apk: Failure [INSTALL_FAILED_TEST_ONLY: "
         "installPackageLI]\n",
         "INSTALL_FAILED_TEST_ONLY", "built as a test-only APK", Remedy::InstallTestBuild},
        {"pm of Android 14, threshold 23 ('App package must target at least SDK version %d, but found %d')",
         "adb: failed to install old.apk: Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at "
         "least SDK version 23, but found 22]\n",
         "INSTALL_FAILED_DEPRECATED_SDK_VERSION",
         "targets Android API 22; this Android installs only apps that target 23 or newer", Remedy::InstallAnyway},
        {"pm of Android 15, threshold 24",
         "adb: failed to install old.apk: Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at "
         "least SDK version 24, but found 23]\n",
         "INSTALL_FAILED_DEPRECATED_SDK_VERSION",
         "targets Android API 23; this Android installs only apps that target 24 or newer", Remedy::InstallAnyway},
        {"pm, storage", "adb: failed to install big.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n",
         "INSTALL_FAILED_INSUFFICIENT_STORAGE", "the device has not enough free storage", Remedy::None},
        {"PackageInstallerSession's exception ('Requested internal only, but not enough space')",
         "adb: failed to install big.apk: Exception occurred while executing 'install':\njava.io.IOException: "
         "Requested internal only, but not enough space\n",
         "", "the device has not enough free storage", Remedy::None},
        {"pm, 'Requires newer sdk version #%d (current version is #%d)'",
         "adb: failed to install new.apk: Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: "
         "/data/app/vmdl1.tmp/base.apk (at Binary XML file line #7): Requires newer sdk version #30 (current version "
         "is #28)]\n",
         "INSTALL_FAILED_OLDER_SDK", "needs Android API 30, the device has 28", Remedy::None},
        {"pm of Android 5+, 'Failed to extract native libraries, res=-113'",
         "adb: failed to install n.apk: Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native "
         "libraries, res=-113]\n",
         "INSTALL_FAILED_NO_MATCHING_ABIS", "its native code is for other processors than the device's", Remedy::None},
        {"pm of Android 4", "Failure [INSTALL_FAILED_CPU_ABI_INCOMPATIBLE]\n", "INSTALL_FAILED_CPU_ABI_INCOMPATIBLE",
         "its native code is for other processors than the device's", Remedy::None},
        {"pm of Android 7 ('has no certificates at entry AndroidManifest.xml')",
         "adb: failed to install u.apk: Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Package "
         "/data/app/vmdl1.tmp/base.apk has no certificates at entry AndroidManifest.xml]\n",
         "INSTALL_PARSE_FAILED_NO_CERTIFICATES", "the APK is not signed", Remedy::None},
        {"pm of Android 11+ ('Failed collecting certificates for')",
         "adb: failed to install u.apk: Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed collecting "
         "certificates for /data/app/vmdl1.tmp/base.apk]\n",
         "INSTALL_PARSE_FAILED_NO_CERTIFICATES", "the APK is not signed", Remedy::None},
        {"MIUI and others ('Install canceled by user')",
         "adb: failed to install a.apk: Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]\n",
         "INSTALL_FAILED_USER_RESTRICTED", declined, Remedy::None},
        {"pm, declined permissions",
         "adb: failed to install a.apk: Failure [INSTALL_FAILED_ABORTED: User rejected "
         "permissions]\n",
         "INSTALL_FAILED_ABORTED", declined, Remedy::None},
        {"pm", "Failure [INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install com.x without first uninstalling.]\n",
         "INSTALL_FAILED_ALREADY_EXISTS", "the package is already installed and may not be replaced", Remedy::None},
        {"pm",
         "Failure [INSTALL_FAILED_DUPLICATE_PERMISSION: Package com.b attempting to redeclare permission "
         "com.a.READ already owned by com.a]\n",
         "INSTALL_FAILED_DUPLICATE_PERMISSION", "it defines a permission that another installed app already defines",
         Remedy::None},
        {"pm",
         "Failure [INSTALL_FAILED_CONFLICTING_PROVIDER: Scanning Failed.: Can't install because provider name "
         "com.a.files (in package com.b) is already used by com.a]\n",
         "INSTALL_FAILED_CONFLICTING_PROVIDER", "its content provider's authority belongs to another installed app",
         Remedy::None},
        {"pm", "Failure [INSTALL_FAILED_MISSING_SPLIT: Missing split for com.x]\n", "INSTALL_FAILED_MISSING_SPLIT",
         "a split APK that the app needs is missing", Remedy::None},
        {"pm",
         "Failure [INSTALL_FAILED_MISSING_SHARED_LIBRARY: Package couldn't be installed in /data/app/com.x-1: "
         "Package com.x requires unavailable shared library com.google.android.maps; failing!]\n",
         "INSTALL_FAILED_MISSING_SHARED_LIBRARY", "it needs a shared library that the device does not have",
         Remedy::None},
        {"adb 29 install-multiple ('adb: failed to finalize session', then pm's line)",
         "adb: failed to finalize session\nFailure [INSTALL_FAILED_INVALID_APK: Full install must include a base "
         "package]\n",
         "INSTALL_FAILED_INVALID_APK", "the device does not take it as a valid APK", Remedy::None},
        {"pm", "Failure [INSTALL_FAILED_VERIFICATION_FAILURE]\n", "INSTALL_FAILED_VERIFICATION_FAILURE",
         "the device's package verifier rejected it", Remedy::None},
        {"pm of Android 12 (android:exported)",
         "Failure [INSTALL_PARSE_FAILED_MANIFEST_MALFORMED: Failed parse during installPackageLI: "
         "/data/app/vmdl1.tmp/base.apk (at Binary XML file line #20): com.x.Main: Targeting S+ (version 31 and above) "
         "requires that an explicit value for android:exported be defined when intent filters are present]\n",
         "INSTALL_PARSE_FAILED_MANIFEST_MALFORMED", "its AndroidManifest.xml is malformed for this Android",
         Remedy::None},
        {"pm",
         "Failure [INSTALL_FAILED_PERMISSION_MODEL_DOWNGRADE: Package com.x new target SDK 22 doesn't support "
         "runtime permissions but the old target SDK 23 does.]\n",
         "INSTALL_FAILED_PERMISSION_MODEL_DOWNGRADE",
         "it targets an older Android than the installed build, which would take back granted permissions",
         Remedy::UninstallAndInstall},
        // adb's own answers: adb 29's format strings, and newer adb's "adb: " for "error: ".
        {"adb 29 ('adb: failed to stat %s: %s')", "adb: failed to stat /home/me/gone.apk: No such file or directory\n",
         "", "adb cannot read the file", Remedy::None},
        {"adb 29", "error: device offline\n", "", "the device is offline", Remedy::None},
        {"newer adb", "adb: device offline\n", "", "the device is offline", Remedy::None},
        {"adb 29",
         "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' "
         "if that seems wrong.\nOtherwise check for a confirmation dialog on your device.\n",
         "", "the device has not allowed this computer yet", Remedy::None},
        {"adb 29 ('device '%s' not found')", "error: device '127.0.0.1:5555' not found\n", "",
         "the device is not connected", Remedy::None},
        {"newer adb", "adb: device 'R58M1234' not found\n", "", "the device is not connected", Remedy::None},
        {"newer adb", "adb: no devices/emulators found\n", "", "the device is not connected", Remedy::None},
        // Not in the table: adb's text stays as it is.
        {"a code the table does not know",
         "adb: failed to install a.apk: Failure [INSTALL_FAILED_SOMETHING_NEW: "
         "signatures do not match]\n",
         "-", "", Remedy::None},
        {"an answer without a known phrase", "adb: failed to install a.apk: something else went wrong\n", "-", "",
         Remedy::None},
    };
    for (const Fixture &f : fixtures) {
        const QString output = QString::fromUtf8(f.output);
        // Some adb set-ups end lines with CR LF. The second form has to give the same code and
        // cause, so a stray CR must not end up in a number, a code or the detail.
        QString crlf = output;
        crlf.replace("\n", "\r\n");
        // Named by its source and what it says, on one line.
        const QString said = QString(output).replace('\n', ' ').simplified().left(70);
        // The source alone would not do as a name, since several rows are just "pm". The start of
        // the answer tells them apart in the test's output.
        const QString name = QStringLiteral("%1: %2").arg(QString::fromUtf8(f.source), said);
        QTest::newRow(qPrintable(name + " (LF)")) << output << QString::fromUtf8(f.code) << f.cause << f.remedy;
        QTest::newRow(qPrintable(name + " (CRLF)")) << crlf << QString::fromUtf8(f.code) << f.cause << f.remedy;
    }
}

// Follows the two steps that callers use: explainInstallFailure() recognises the answer, then
// completeProblem() puts in what is known about the file and the device.
void TestInstallProblems::explainsAnswers()
{
    QFETCH(QString, output);
    QFETCH(QString, code);
    QFETCH(QString, cause);
    QFETCH(Remedy, remedy);
    std::optional<InstallProblem> problem = explainInstallFailure(output);
    // Such an answer must give no problem at all, not one with empty fields, so that adb's own
    // text can be shown instead. There is nothing further to check, hence the return.
    if (code == "-") {
        QVERIFY2(!problem, qPrintable(problem ? problem->cause : QString()));
        return;
    }
    QVERIFY(problem);
    // Called with no facts on purpose: the cause and the advice must be complete even when neither
    // the manifest nor the device could be read.
    completeProblem(*problem, {});
    QCOMPARE(problem->code, code);
    QCOMPARE(problem->cause, cause);
    QVERIFY(!problem->whatToDo.isEmpty());
    QCOMPARE(problem->remedy, remedy);
    // Nothing of a line end reaches the texts.
    QVERIFY(!problem->detail.contains('\r') && !problem->cause.contains('\r') && !problem->detail.endsWith(']'));
}

// Feeds facts in beside the answer. Plain numbers stand for unknown values, and the test turns
// them into unset fields.
void TestInstallProblems::factsMakeTheCauseExact_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("minSdk"); // 0: not known
    QTest::addColumn<int>("deviceSdk");
    QTest::addColumn<QStringList>("apkAbis");
    QTest::addColumn<QStringList>("deviceAbis");
    QTest::addColumn<qint64>("freeKiB"); // -1: not known
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("whatToDo");

    // pm's text says 30 and 28, and the first row passes 31 and 29 as facts. As the four numbers
    // differ, the cause shows which source was used.
    const QString olderSdk = "Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: /data/app/"
                             "vmdl1.tmp/base.apk (at Binary XML file line #7): Requires newer sdk version #30 "
                             "(current version is #28)]";
    QTest::newRow("API levels from the manifest and getprop win over pm's")
        << olderSdk << 31 << 29 << QStringList() << QStringList() << qint64(-1)
        << "needs Android API 31, the device has 29"
        << "";
    // Here pm gives no detail, so the numbers in the cause can come from the facts alone.
    QTest::newRow("API levels, only pm's code")
        << "Failure [INSTALL_FAILED_OLDER_SDK]" << 26 << 21 << QStringList() << QStringList() << qint64(-1)
        << "needs Android API 26, the device has 21"
        << "";
    QTest::newRow("API levels unknown: the plain cause")
        << "Failure [INSTALL_FAILED_OLDER_SDK]" << 0 << 0 << QStringList() << QStringList() << qint64(-1)
        << "needs a newer Android than the device has"
        << "";
    // The cause names both lists, the APK's and the device's, and keeps the device's order.
    QTest::newRow("ABIs of the APK beside the device's")
        << "Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]" << 0 << 0
        << QStringList{"x86_64"} << QStringList{"arm64-v8a", "armeabi-v7a"} << qint64(-1)
        << "it has native code for x86_64 only; the device runs arm64-v8a, armeabi-v7a"
        << "";
    // 2 * 1024 * 1024 + 512 * 1024 = 2621440 KiB, which divided by 1024 twice is 2.5, so GB here
    // means steps of 1024.
    QTest::newRow("free space of /data") << "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]" << 0 << 0 << QStringList()
                                         << QStringList() << qint64(2 * 1024 * 1024 + 512 * 1024)
                                         << "the device has not enough free storage"
                                         << "free some space on the device (/data has 2.5 GB free), then install again";
    // 300 * 1024 = 307200 KiB is less than one GB, so the text changes to MB and shows a whole
    // number.
    QTest::newRow("free space in MB") << "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]" << 0 << 0 << QStringList()
                                      << QStringList() << qint64(300 * 1024) << "the device has not enough free storage"
                                      << "free some space on the device (/data has 300 MB free), then install again";
}

void TestInstallProblems::factsMakeTheCauseExact()
{
    QFETCH(QString, output);
    QFETCH(int, minSdk);
    QFETCH(int, deviceSdk);
    QFETCH(QStringList, apkAbis);
    QFETCH(QStringList, deviceAbis);
    QFETCH(qint64, freeKiB);
    QFETCH(QString, cause);
    QFETCH(QString, whatToDo);
    InstallFacts facts;
    // The field stays unset for 0. Passing the 0 on would claim that API level 0 is known, and the
    // cause would then name it.
    if (minSdk)
        facts.minSdk = minSdk;
    if (deviceSdk)
        facts.deviceSdk = deviceSdk;
    facts.apkAbis = apkAbis;
    facts.deviceAbis = deviceAbis;
    // The mark for unknown is -1 and not 0, because a full device with 0 KiB free is a real
    // answer.
    if (freeKiB >= 0)
        facts.freeKiB = freeKiB;
    std::optional<InstallProblem> problem = explainInstallFailure(output);
    QVERIFY(problem);
    completeProblem(*problem, facts);
    QCOMPARE(problem->cause, cause);
    // An empty column means that the row does not check the advice, not that the advice must be
    // empty.
    if (!whatToDo.isEmpty())
        QCOMPARE(problem->whatToDo, whatToDo);
}

void TestInstallProblems::failureText()
{
    std::optional<InstallProblem> problem =
        explainInstallFailure(u"Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]");
    QVERIFY(problem);
    // The parts come in a fixed order: the cause, the code in brackets, then the advice after a
    // semicolon.
    QCOMPARE(problemText(*problem),
             "older than the installed build (INSTALL_FAILED_VERSION_DOWNGRADE); install it as "
             "an older build, or uninstall the installed one first");
    ItemResult result{"/a.apk", ItemResult::Outcome::Failed, "adb's text"};
    // The namespace is needed: inside this class the plain name finds the test method
    // failureText(), which takes no argument. At this point the result has no problem, so adb's
    // text is used as it is.
    QCOMPARE(brindle::failureText(result), "adb's text");
    result.problem = problem;
    // With a problem set, its text replaces adb's, although `reason` still holds the old words.
    QCOMPARE(brindle::failureText(result), problemText(*problem));
    // Found before adb: no code in the text.
    problem->code.clear();
    // An empty code takes its brackets with it, so no "()" is left in the text.
    QCOMPARE(problemText(*problem),
             "older than the installed build; install it as an older build, or uninstall the installed one first");
    QCOMPARE(remedyLabel(Remedy::InstallOlder), "Install the older build");
    // No label means there is no button to offer, so None must not get a text of its own.
    QCOMPARE(remedyLabel(Remedy::None), QString());
}

void TestInstallProblems::freeSpace_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<qint64>("kib"); // -1: none
    // toybox df of Android 8+ with -k.
    QTest::newRow("toybox df -k /data") << "Filesystem     1K-blocks     Used Available Use% Mounted on\n"
                                           "/dev/block/dm-5 52428800 50331648   2097152  96% /data\n"
                                        << qint64(2097152);
    // The row for /data is not the first one, and its mount point is followed by a CR. The result
    // must be 8000 from that row and not 1000 from the root file system.
    QTest::newRow("CRLF, /data among others")
        << "Filesystem 1K-blocks Used Available Use% Mounted on\r\n/dev/root 2000 1000 1000 50% /\r\n"
           "/dev/block/sda13 9000 1000 8000 11% /data\r\n"
        << qint64(8000);
    // With several file systems and none of them /data, no number is right. An unknown value is
    // better than the space of some other partition.
    QTest::newRow("two others, no /data") << "Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/a 2 1 1 50% /\n"
                                             "/dev/b 2 1 1 50% /system\n"
                                          << qint64(-1);
    QTest::newRow("an error") << "df: /data: Permission denied\n" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
}

void TestInstallProblems::freeSpace()
{
    QFETCH(QString, output);
    QFETCH(qint64, kib);
    const std::optional<qint64> parsed = parseFreeKiB(output);
    // An unset result becomes -1, the mark used in the column. A parser that returned 0 for
    // unreadable text would fail the rows that expect none.
    QCOMPARE(parsed.value_or(-1), kib);
}

void TestInstallProblems::nativeAbisOfAnApk()
{
    // x86_64 has two libraries and is listed once, at the place where it first came up. "lib/" and
    // "lib/mips/" are folder entries without a library, and assets/lib/x86 does not start at the
    // top of the archive, so neither mips nor x86 counts.
    QCOMPARE(nativeAbis({"AndroidManifest.xml", "lib/x86_64/liba.so", "lib/x86_64/libb.so", "lib/arm64-v8a/liba.so",
                         "lib/", "lib/mips/", "assets/lib/x86/x.so", "classes.dex"}),
             (QStringList{"x86_64", "arm64-v8a"}));
    QCOMPARE(nativeAbis({"classes.dex"}), QStringList());
}

void TestInstallProblems::manifestFacts()
{
    // aapt2 2.19 (Debian 12) d xmltree of a split with uses-sdk; older dumps type the value.
    const QString dump = "  E: manifest (line=1)\n"
                         "    A: http://schemas.android.com/apk/res/android:versionCode(0x0101021b)=5\n"
                         "    A: package=\"com.x.y\" (Raw: \"com.x.y\")\n"
                         "    A: split=\"config.x86\" (Raw: \"config.x86\")\n"
                         "      E: uses-sdk (line=1)\n"
                         "        A: http://schemas.android.com/apk/res/android:minSdkVersion(0x0101020c)=26\r\n"
                         "        A: http://schemas.android.com/apk/res/android:targetSdkVersion(0x01010270)=(type "
                         "0x10)0x16\n";
    const ManifestFacts facts = readManifestFacts(dump);
    // The line with minSdkVersion ends in CR LF, so the CR has to go before the value is read as a
    // number.
    QCOMPARE(facts.minSdk.value_or(-1), 26);
    // The older form "(type 0x10)0x16" gives its value in hex: 0x16 is 16 + 6 = 22. The 0x10 in
    // the brackets is the type and must not be taken for the value.
    QCOMPARE(facts.targetSdk.value_or(-1), 22);
    // The name comes without its quotes and without the Raw part that follows on the same line.
    QCOMPARE(facts.split, "config.x86");
    // minSdkVersion is the text "S" here, not a number. It has to stay unset: read as 0 it would
    // pass for a known API level.
    const ManifestFacts none = readManifestFacts(u"A: package=\"com.x\"\nA: minSdkVersion(0x0101020c)=\"S\"\n");
    QVERIFY(!none.minSdk && !none.targetSdk && none.split.isEmpty());
}

void TestInstallProblems::skipReason()
{
    // The second number is the installed version and the third the file's. The namespace is
    // written out because the test method has the same name as the function.
    QCOMPARE(brindle::skipReason("1.4.2", 142, 140), "the device has 1.4.2 (142), not older than this file's 140");
    // Without a version name the number stands alone, with no brackets. Equal versions count as
    // "not older", so this is a skip as well.
    QCOMPARE(brindle::skipReason("", 42, 42), "the device has 42, not older than this file's 42");
}

// A remedy waits for the device as long as adb does: Stop ends it, the row
// goes back to its failure and the remedy can be run again; closing the
// sheet ends one still running.
void TestInstallProblems::remedyCanBeStoppedAndEndsWithTheSheet()
{
#ifdef Q_OS_WIN
    QSKIP("the fake adb waits at a gate with flock");
#else
    // The order of these locals matters at the end of the test: they go in reverse, so the app is
    // destroyed while the fake adb and the gate still exist.
    FakeTools fakes;
    Gate gate(fakes.dir() + "/gate");
    const QString uninstalls = fakes.dir() + "/uninstalls";
    // The uninstall notes its start and its end (also when it is ended) and
    // waits at the gate.
    fakes.write("adb",
                QStringLiteral(R"SH(
case "$1" in devices) printf 'List of devices attached\nSER1\tdevice\n'; exit 0;; track-devices) exec tail -f /dev/null;; esac
if [ "$3" = uninstall ]; then
  echo start >> %1
  trap 'echo END >> "$LOG"; echo end >> %1' EXIT
  flock -s %2 true
  echo Success
fi)SH")
                    .arg(shellQuote(uninstalls), shellQuote(gate.path())));
    // Has to come before the app is created, which looks for devices with adb as it starts and
    // must find the fake.
    fakes.putFirstOnPath();
    // Counts whole lines, so "end" does not match "END" or part of another word. A file that is
    // not there yet counts as 0, which lets QTRY_COMPARE poll from the beginning.
    const auto count = [&uninstalls](const char *what) {
        QFile file(uninstalls);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().split('\n').count(what)) : 0;
    };
    Recorder rec;
    AppUnderTest app;
    // The serial comes from the fake's `adb devices`. Waiting for it makes sure that the app knows
    // SER1 before a remedy is sent there.
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));

    ItemResult failure(QStringLiteral("/home/me/key.apk"), ItemResult::Outcome::Failed,
                       QStringLiteral("adb: failed to install"));
    // The remedy works from the failure's own data: the device to go back to, and in the next line
    // the package to uninstall, which adb needs by name and not by file.
    failure.serial = QStringLiteral("SER1");
    failure.packageName = QStringLiteral("com.example.key");
    // The problem is made by the real table and not by hand, so the row offers the remedy that
    // this answer leads to in a batch.
    failure.problem = explainInstallFailure(u"adb: failed to install /home/me/key.apk: Failure "
                                            u"[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.key "
                                            u"signatures do not match the previously installed version; ignoring!]\n");
    // Checked here because another remedy would not uninstall. The fake would then not log
    // "start", and the test would run into a timeout that says little.
    QVERIFY(failure.problem && failure.problem->remedy == Remedy::UninstallAndInstall);
    const QVariantList problems = InstallProblemsState::rowsOf({failure}, {-1});
    // A function written in QML takes its parameters as QVariant, so the list is wrapped in one
    // before it is passed.
    QVERIFY(QMetaObject::invokeMethod(app.find("homePage"), "openProblems", Q_ARG(QVariant, QVariant(problems))));
    QTRY_VERIFY(app.find("problemsPage"));
    QVERIFY(app.waitStackIdle());
    QObject *page = app.find("problemsPage");
    QObject *state = page->property("pageState").value<QObject *>();
    QQuickItem *row = app.waitForItem("problemRow_0", "visible", true);
    QVERIFY(row);
    // Looks the item up afresh within this row at each use. value(0) gives null when nothing
    // matches.
    const auto part = [row](const char *name) { return qobject_cast<QQuickItem *>(findAll(row, name).value(0)); };
    // The row shows the cause and the code without the advice, unlike problemText(). The same text
    // has to come back after a stop.
    const QString failedCause = differentKey + " (INSTALL_FAILED_UPDATE_INCOMPATIBLE)";
    QCOMPARE(part("problemCause")->property("text").toString(), failedCause);
    QVERIFY(!part("problemStop")->isVisible());

    // Run twice: a remedy after a stopped one must not start stopped.
    for (int run = 1; run <= 2; ++run) {
        // In the second round this also checks that the row has recovered: the button must be
        // visible and enabled again after the stop.
        QTRY_VERIFY(part("problemRemedy")->isVisible() && part("problemRemedy")->isEnabled());
        app.click(part("problemRemedy"));
        // The remedy removes the installed app first, so it asks before it starts, and the test
        // says yes.
        QVERIFY(!app.answerConfirmation(true).isEmpty());
        // Once the line is there, the uninstall is waiting at the gate. What follows is therefore
        // checked with the remedy certainly in progress.
        QTRY_COMPARE(count("start"), run);
        QTRY_VERIFY(part("problemStop")->isVisible());
        QCOMPARE(part("problemCause")->property("text").toString(), QString::fromUtf8("Installing again\u2026"));
        QVERIFY(state->property("busy").toBool());
        QVERIFY(!part("problemRemedy")->isVisible());
        // The second run is left waiting on purpose, so that closing the page has something to
        // end.
        if (run == 2)
            break;
        app.click(part("problemStop"));
        // Ended while the gate still holds it: stopped, not finished.
        QTRY_COMPARE(count("end"), 1);
        // The row goes back only when the run has really ended, so these checks wait for `busy` to
        // drop before they compare the text.
        QTRY_VERIFY(!state->property("busy").toBool());
        QCOMPARE(part("problemCause")->property("text").toString(), failedCause);
        QVERIFY(!part("problemStop")->isVisible());
        QTRY_COMPARE(app.snackbarText(), QStringLiteral("Stopped: /home/me/key.apk was not installed on SER1."));
    }

    // Back to the main screen while the second run waits: it is ended too.
    app.click(qobject_cast<QQuickItem *>(findAll(page, "backButton").value(0)));
    QTRY_VERIFY(!app.find("problemsPage"));
    // The gate has not been opened, so the uninstall cannot have finished by itself: the second
    // "end" comes from closing the page.
    QTRY_COMPARE(count("end"), 2);
    // Still two starts: neither the stop nor the closing of the page set off another run.
    QCOMPARE(count("start"), 2);
    // A stop is no failure: nothing says "Error".
    for (const QString &line : std::as_const(rec.console))
        QVERIFY2(!line.startsWith("Error"), qPrintable(line));
#endif
}

// This test needs a program with a user interface, since it clicks on items of the Problems page,
// whereas the installer's test gets by with QTEST_GUILESS_MAIN.
BRINDLE_GUI_TEST_MAIN(TestInstallProblems)
#include "tst_installproblems.moc"
