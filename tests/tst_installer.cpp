// SPDX-License-Identifier: Apache-2.0
#include "tools/errors.h"
#include "install/installer.h"
#include "testsupport.h"

#include <QProcess>
#include <QTimer>
#include <QStandardPaths>

// The APK batch installer, with real aapt2 on APKs built here and a fake adb.
using namespace brindle;

// Runs installApks, installOnDevices and installWithRemedy against shell scripts that stand in for
// adb, then checks the recorded command lines, the progress signals and the returned summary.
// initTestCase() builds the shared APKs once. init() gives a test its own fakes, recorder and
// target, and a test that needs other answers overwrites the adb script before it starts a batch.
// runBatch() leaves its result in m_summary, and adbRuns() picks the recorded runs of one adb
// verb. Exact run counts matter here: they show what was not sent to a device.
class TestInstaller : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void serialIsReadForEveryFile();
    void goneDeviceKeepsTheRestOfTheBatch();
    void endsWhenItsProgressGoes();
    void batch();

    void failedInstallIsShownAndCounted();
    void hostilePackageNameReachesNoAdb();
    void missingAdbEndsTheBatch();
    void brokenSetsAreReported_data();
    void brokenSetsAreReported();
    void setWithSplitsAndExpansionFiles();
    void severalDevicesAtOnce();
    void devicesTakeTurnsAndShareManifests();
    void stopEndsTheRunInFlight_data();
    void stopEndsTheRunInFlight();
    void refusedBeforeAdb_data();
    void refusedBeforeAdb();
    void remediesRunTheFileAgain_data();
    void remediesRunTheFileAgain();

private:
    // Shared by the whole class and not emptied between tests. A test that writes its own APK or
    // set here needs a name that initTestCase() does not use, or later tests would install the
    // wrong file.
    QTemporaryDir m_apks;
    // The installer's temporary folders go here, so that a leftover is ours.
    QTemporaryDir m_temp;
    // The path is put together without a look at the disk, so it also serves for files still to be
    // written. A name may hold a subfolder, such as "folder with blanks/APP.APK".
    QString apk(const QString &name) const { return m_apks.filePath(name); }
    // `attributes` go on <manifest>, `inner` before <application/>.
    void buildApk(const QString &file, const QString &package, const QString &versionCode,
                  const QString &attributes = {}, const QString &inner = {});
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<ProgressRecorder> m_rec;
    // Shared with the batch in flight: a test changes `serial` or `gone` through this pointer
    // while files install, and the installer sees the change at the next file.
    std::shared_ptr<DeviceTarget> m_target;
    // Set when runBatch() returns. init() does not reset it, and a batch that throws leaves the
    // old value, so it says nothing after an exception.
    BatchSummary m_summary;
    void runBatch(const QStringList &paths);
    QByteArray fileBytes(const QString &path) const;
    // Looks in QDir::tempPath(), which initTestCase() points at m_temp. Without that, folders of
    // other processes in the system's temporary folder could be listed too.
    static QStringList leftoverSetFolders();
    QList<QStringList> adbRuns(const QString &verb) const;
};

// Writes a one-line manifest and has aapt2 link it into an APK without code. A check that fails
// here returns from this helper alone: the failure is recorded, but the calling test goes on with
// no usable APK.
void TestInstaller::buildApk(const QString &file, const QString &package, const QString &versionCode,
                             const QString &attributes, const QString &inner)
{
    // Named after the last part of the path, so "folder with blanks/APP.APK" gets APP.APK.xml
    // directly in m_apks. Two APKs with the same file name share this manifest file, which works
    // because aapt2 reads it before the next call writes it.
    const QString manifest = m_apks.filePath(QFileInfo(file).fileName() + ".xml");
    QFile out(manifest);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // An empty versionCode leaves the attribute out altogether, which is not the same as 0 in the
    // file. The four values go in with one arg() call, so a percent sign within one of them is not
    // taken for a placeholder.
    out.write(
        QStringLiteral("<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"%1\"%2 %3>"
                       "%4<application/></manifest>")
            .arg(package, versionCode.isEmpty() ? QString() : " android:versionCode=\"" + versionCode + "\"",
                 attributes, inner)
            .toUtf8());
    // Closed before aapt2 starts, since text still in QFile's buffer would be missing from the
    // manifest that the other process reads.
    out.close();
    QDir().mkpath(QFileInfo(file).path());
    // Blocks until aapt2 ends. execute() returns a negative number when the program cannot be
    // started or crashes, so the comparison with 0 covers these cases as well as a link error.
    const int rc = QProcess::execute(
        "aapt2",
        {"link", "-I", "/usr/share/android-framework-res/framework-res.apk", "--manifest", manifest, "-o", file});
    QCOMPARE(rc, 0);
}

void TestInstaller::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the whole class, not just this one, so
    // a machine without aapt2 reports a skip and not a row of failures.
    if (QStandardPaths::findExecutable("aapt2").isEmpty())
        QSKIP("aapt2 is not installed");
    QVERIFY(m_temp.isValid());
    // QDir::tempPath() reads TMPDIR on Unix. It has to be set before the first batch unpacks a
    // set, or leftoverSetFolders() would look in a different folder than the installer used.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    buildApk(apk("notes.apk"), "com.example.notes", "42");
    // 0x2a is 2 * 16 + 10 = 42, the version that the fake device reports for this package. A
    // reader that stopped at the "x" would see 0, and the reason text checked in batch() would
    // differ.
    buildApk(apk("hex.apk"), "com.example.hex", "0x2a");
    buildApk(apk("older.apk"), "com.example.older", "3");
    buildApk(apk("nover.apk"), "com.example.nover", "");
    buildApk(apk("fresh.apk"), "com.example.fresh", "1");
    buildApk(apk("folder with blanks/APP.APK"), "com.example.caps", "7");
    buildApk(apk("willfail.apk"), "com.example.willfail", "9");
    // Opening it for writing is enough to create it. It stays empty, because the batch is expected
    // to refuse it without a manifest look-up on the device.
    QFile txt(apk("notes.txt"));
    QVERIFY(txt.open(QIODevice::WriteOnly));
}

// Qt Test calls this before every test function and before every data row, so a row does not see
// the adb runs or the changed scripts of the row before it.
void TestInstaller::init()
{
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
    // Installed versions: notes 41 (older than the APK), hex 42 (equal),
    // older 5 (newer than the APK), nover 0, caps 6; fresh is not installed.
    m_fakes->write("adb", R"SH(
if [ "$3 $4 $5" = "shell dumpsys package" ]; then
  case "$6" in
    com.example.notes) v=41;; com.example.hex) v=42;; com.example.older) v=5;;
    com.example.nover) v=0;; com.example.caps) v=6;; com.example.willfail) v=1;;
    *) printf 'Unable to find package: %s\n' "$6"; exit 0;;
  esac
  printf 'Packages:\n  Package [%s] (1):\n    codePath=/data/app/%s-1\n    versionCode=%s minSdk=24 targetSdk=34\n    versionName=1.0\n    flags=[ HAS_CODE ]\n' "$6" "$6" "$v"
  exit 0
fi
if [ "$3" = install ]; then
  case "$5" in
    *willfail*) printf 'adb: failed to install %s: Failure [INSTALL_FAILED_OLDER_SDK]\n' "$5" >&2; exit 1;;
  esac
  printf 'Performing Streamed Install\nSuccess\n'
  exit 0
fi
)SH");
    // A fresh target with `gone` empty. Tests that switch the device or mark it gone change this
    // object, and the next test must not inherit that.
    m_target = std::make_shared<DeviceTarget>(DeviceTarget{"SER1"});
    m_rec = std::make_unique<ProgressRecorder>();
}

// Runs after a failed test too, where the early return has left the test half done. The recorder
// goes first, while the fakes still exist.
void TestInstaller::cleanup()
{
    m_rec.reset();
    m_fakes.reset();
}

// Hands the batch the recorder's progress and stop objects and keeps the summary for the checks.
// The target goes in as the shared pointer itself, so that changes made during the run reach the
// installer.
void TestInstaller::runBatch(const QStringList &paths)
{
    // It may throw: QCoro::waitFor would never return then.
    m_summary = awaitTask(installApks(paths, m_target, &m_rec->progress, &m_rec->stop));
}

// A recorded run is the argument list without the program name: in "-s SER1 install -r x.apk" the
// verb has index 2. The size check skips shorter runs that have no such argument, which run[2]
// could not be asked for.
QList<QStringList> TestInstaller::adbRuns(const QString &verb) const
{
    QList<QStringList> found;
    for (const QStringList &run : m_fakes->runs("adb")) {
        if (run.size() > 2 && run[2] == verb)
            found.append(run);
    }
    return found;
}

// One file for each decision the installer takes: newer, equal, older, without a version, not on
// the device, capitals in the suffix, and no APK at all. The later checks rely on the order of
// this list.
void TestInstaller::batch()
{
    const QStringList paths{apk("notes.apk"), apk("hex.apk"),   apk("older.apk"),
                            apk("nover.apk"), apk("fresh.apk"), apk("folder with blanks/APP.APK"),
                            apk("notes.txt")};
    runBatch(paths);

    // Installed: the newer one, the one the device lacks, the capitals one.
    const QList<QStringList> installs = adbRuns("install");
    // Three of seven: hex, older and nover are skipped, and notes.txt is refused.
    QCOMPARE(installs.size(), 3);
    QCOMPARE(installs[0], (QStringList{"-s", "SER1", "install", "-r", apk("notes.apk")}));
    // Index 4 is the file, after -s, the serial, install and -r. The path with blanks must arrive
    // as this one argument.
    QCOMPARE(installs[1][4], apk("fresh.apk"));
    QCOMPARE(installs[2][4], apk("folder with blanks/APP.APK"));

    // Look-ups carry the serial and the package name as one argument each.
    const QList<QStringList> lookups = adbRuns("shell");
    // Six look-ups for seven files, as notes.txt is refused before the device is asked about it.
    QCOMPARE(lookups.size(), 6);
    QCOMPARE(lookups[0], (QStringList{"-s", "SER1", "shell", "dumpsys", "package", "com.example.notes"}));

    const QStringList &console = m_rec->console;
    QVERIFY(console.contains("{\"packagename\":\"com.example.notes\",\"version\":\"42\"}"));
    // Built from the fake's dumpsys text. The flags keep the blanks inside their brackets, and the
    // line is compared as a whole, so the order of the keys counts too.
    QVERIFY(
        console.contains("{\"versionName\":\"1.0\",\"versionCode\":\"41\",\"minSdk\":\"24\",\"flags\":\" HAS_CODE \","
                         "\"codePath\":\"/data/app/com.example.notes-1\",\"targetSdk\":\"34\"}"));
    // The package the device lacks: its second JSON line is null.
    const int fresh = console.indexOf("{\"packagename\":\"com.example.fresh\",\"version\":\"1\"}");
    // indexOf() gives -1 for a missing line, and fresh + 1 would then be 0 and compare an
    // unrelated line. So the position is checked before it is used.
    QVERIFY(fresh >= 0);
    QCOMPARE(console[fresh + 1], QStringLiteral("null"));
    // Equal (0x2a against 42), older, and no version against 0: skipped.
    // The line after each says why, on the console and in the status line.
    const QList<QPair<const char *, QString>> skipped{
        {"hex.apk", "the device has 1.0 (42), not older than this file's 42"},
        {"older.apk", "the device has 1.0 (5), not older than this file's 3"},
        {"nover.apk", "the device has 1.0 (0), not older than this file's 0"}};
    for (const auto &[name, why] : skipped) {
        // The lower-case "ignore" line goes to the console, the capital one to the status.
        // value(at + 1) gives an empty string past the end of the list, so a missing reason fails
        // the comparison and does not stop the program.
        const qsizetype at = console.indexOf("ignore " + apk(name));
        QVERIFY2(at >= 0, name);
        QCOMPARE(console.value(at + 1), why);
        QVERIFY2(m_rec->status.contains("Ignore " + apk(name) + "\n" + why), name);
    }
    // Item 1 is hex.apk, the first entry of `skipped`: the result object carries the same words as
    // the console.
    QCOMPARE(m_rec->items[1].reason, skipped[0].second);
    // The status line showed each install and then its output.
    const int installing = m_rec->status.indexOf("Install " + apk("notes.apk"));
    QVERIFY(installing >= 0);
    QCOMPARE(m_rec->status[installing + 1], QStringLiteral("Performing Streamed Install\nSuccess\n"));

    QCOMPARE(m_summary.items, 7);
    // Only notes.txt counts as failed. The three skipped files are results of their own kind and
    // do not raise this number.
    QCOMPARE(m_summary.failed, 1);
    QCOMPARE(m_rec->items.size(), 7);
    using Outcome = ItemResult::Outcome;
    const QList<Outcome> outcomes{Outcome::Done, Outcome::Skipped, Outcome::Skipped, Outcome::Skipped,
                                  Outcome::Done, Outcome::Done,    Outcome::Failed};
    for (int i = 0; i < outcomes.size(); ++i) {
        QCOMPARE(m_rec->items[i].item, paths[i]);
        QCOMPARE(m_rec->items[i].outcome, outcomes[i]);
        QCOMPARE(m_rec->items[i].serial, QStringLiteral("SER1"));
    }
    QCOMPARE(m_summary.results.last().reason, QStringLiteral("not an APK file or APK set, not installable"));
}

void TestInstaller::serialIsReadForEveryFile()
{
    // The user picks another device while the first file installs.
    QObject::connect(&m_rec->progress, &Progress::status, &m_rec->progress, [this](const QString &text) {
        // This status comes just before adb's install. The first file still goes to SER1, so its
        // serial was settled by then, and the new one takes effect with the next file. The second
        // "Install " merely sets SER2 again.
        if (text.startsWith("Install "))
            m_target->serial = "SER2";
    });
    runBatch({apk("notes.apk"), apk("fresh.apk")});
    const QList<QStringList> installs = adbRuns("install");
    QCOMPARE(installs.size(), 2);
    QCOMPARE(installs[0][1], QStringLiteral("SER1"));
    QCOMPARE(installs[1][1], QStringLiteral("SER2"));
    QCOMPARE(m_rec->items[1].serial, QStringLiteral("SER2"));
}

void TestInstaller::goneDeviceKeepsTheRestOfTheBatch()
{
    // The desk marks the batch's device gone while the first file installs:
    // the rest fail at once, and nothing is sent anywhere.
    QObject::connect(&m_rec->progress, &Progress::status, &m_rec->progress, [this](const QString &text) {
        // Set when the first file is already on its way, so that one still counts as done. The
        // installer has to look at `gone` before it starts the next file.
        if (text.startsWith("Install "))
            m_target->gone = "SER1 is no longer connected";
    });
    runBatch({apk("notes.apk"), apk("fresh.apk"), apk("older.apk")});
    // The first file's install was adb's last run.
    QCOMPARE(adbRuns("install").size(), 1);
    // Nothing follows the first install in adb's log, not even a look-up for the two files that
    // are left.
    QCOMPARE(m_fakes->runs("adb").last(), adbRuns("install").first());
    QCOMPARE(m_summary.done, 1);
    QCOMPARE(m_summary.failed, 2);
    // The files not reached are counted among the failed ones as well: both numbers are 2 for the
    // same two files, so they must not be added together.
    QCOMPARE(m_summary.notReached, 2);
    QCOMPARE(m_summary.deviceGone, QStringLiteral("SER1 is no longer connected"));
    for (int i : {1, 2}) {
        QCOMPARE(m_rec->items[i].outcome, ItemResult::Outcome::Failed);
        QCOMPARE(m_rec->items[i].serial, QStringLiteral("SER1"));
        QCOMPARE(m_rec->items[i].reason, QStringLiteral("not installed, SER1 is no longer connected"));
    }
    // No serial yet (adb not asked): not a device that went.
    m_target->gone.clear();
    // With `gone` cleared and no serial, the batch has to run as usual. An empty serial alone must
    // not be taken for a lost device.
    m_target->serial.clear();
    // The new recorder also drops the connection made above, which hangs on the old progress
    // object. Otherwise the next "Install " status would mark the device gone again.
    m_rec = std::make_unique<ProgressRecorder>();
    runBatch({apk("fresh.apk"), apk("older.apk")});
    QCOMPARE(m_summary.notReached, 0);
    // The fake's log runs on through the whole test: one install from the first batch and one for
    // fresh.apk now. older.apk is skipped, since the device has 5 against its 3.
    QCOMPARE(adbRuns("install").size(), 2);

    // The user picks a device again: it takes what is left, as any pick does.
    m_target->gone.clear();
    m_target->serial = "SER2";
    m_rec = std::make_unique<ProgressRecorder>();
    runBatch({apk("fresh.apk")});
    QCOMPARE(adbRuns("install").last()[1], QStringLiteral("SER2"));
    QCOMPARE(m_summary.notReached, 0);
}

void TestInstaller::endsWhenItsProgressGoes()
{
    // The screen goes away during the first look-up: nothing more runs.
    auto *progress = new Progress;
    // deleteLater() waits for the event loop, so the object outlives the signal that is being sent
    // and goes while the batch waits for its look-up. A plain delete here would destroy the sender
    // in the middle of its own signal.
    QObject::connect(progress, &Progress::consoleLine, progress, [progress] { progress->deleteLater(); });
    const BatchSummary summary =
        QCoro::waitFor(installApks({apk("notes.apk"), apk("fresh.apk")}, fixedTarget("SER1"), progress));
    QVERIFY(adbRuns("install").isEmpty());
    // The one look-up is that of notes.apk, which was under way. fresh.apk is not even looked up,
    // and the file in progress leaves no result behind.
    QCOMPARE(adbRuns("shell").size(), 1);
    QVERIFY(summary.results.isEmpty());
}

void TestInstaller::failedInstallIsShownAndCounted()
{
    // One newer, one equal, one failing: the user's everyday mix.
    runBatch({apk("notes.apk"), apk("hex.apk"), apk("willfail.apk")});
    // notes and willfail reach adb's install, while hex is skipped as equal. The failure therefore
    // comes from adb's answer and not from a check before it.
    QCOMPARE(adbRuns("install").size(), 2);
    const ItemResult &failed = m_rec->items.last();
    QCOMPARE(failed.item, apk("willfail.apk"));
    QCOMPARE(failed.outcome, ItemResult::Outcome::Failed);
    QVERIFY2(failed.reason.contains("INSTALL_FAILED_OLDER_SDK"), qPrintable(failed.reason));
    // Explained: the manifest names no minSdk and the fake device no API level, so pm's code alone.
    QVERIFY(failed.problem);
    QCOMPARE(failed.problem->code, QStringLiteral("INSTALL_FAILED_OLDER_SDK"));
    QCOMPARE(failed.problem->cause, QStringLiteral("needs a newer Android than the device has"));
    QCOMPARE(failed.packageName, QStringLiteral("com.example.willfail"));
    QCOMPARE(m_summary.failed, 1);
}

void TestInstaller::hostilePackageNameReachesNoAdb()
{
    // The fake aapt2 reports a package name with a semicolon in it. `adb shell` passes its
    // arguments to a shell on the device, where the semicolon would end the dumpsys command and
    // start another one.
    m_fakes->write("aapt2", "printf 'A: package=\"com.x;reboot\"\\nA: android:versionCode(0x0101021b)=5\\n'");
    runBatch({apk("notes.apk")});
    QVERIFY(m_fakes->runs("adb").isEmpty());
    // One run of aapt2 shows that the file was read and then refused for its name, so the empty
    // adb log is not due to a batch that ended earlier.
    QCOMPARE(m_fakes->runs("aapt2").size(), 1);
    QVERIFY(m_rec->items.last().reason.contains("not a valid Android package name"));
    QCOMPARE(m_summary.failed, 1);
}

void TestInstaller::missingAdbEndsTheBatch()
{
    QFile::remove(m_fakes->dir() + "/adb");
    // aapt2 stays reachable; adb is nowhere.
    m_fakes->write("aapt2", "printf 'A: package=\"com.example.notes\"\\n'");
    // Removing the fake adb is not enough, because a real one further along PATH would be found.
    // With the fakes' folder as the whole PATH the real aapt2 is out of reach too, hence the fake
    // written above.
    m_fakes->makeOnlyPath();
    QString error;
    // A tool that cannot be started is no failure of one file: it leaves the batch as an
    // exception. Without an exception `error` stays empty, and the last check fails.
    try {
        runBatch({apk("notes.apk"), apk("hex.apk")});
    } catch (const ToolStartError &e) {
        error = e.message();
    }
    // Put back before the checks, since a failing check returns at once and would leave the narrow
    // PATH in place.
    m_fakes->putFirstOnPath();
    // The second file was not begun: its manifest would have been a second run.
    QCOMPARE(m_fakes->runs("aapt2").size(), 1);
    QVERIFY2(error.startsWith("cannot start adb"), qPrintable(error));
}

// A file that cannot be read gives the same empty array as an empty file. The callers compare with
// bytes that are not empty, so a missing file shows up as a difference there.
QByteArray TestInstaller::fileBytes(const QString &path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TestInstaller::leftoverSetFolders()
{
    return QDir(QDir::tempPath()).entryList({"brindle-set-*"}, QDir::AllEntries);
}

// `reason` is a part of the expected text, looked for with contains(), while `kind` chooses the
// set that the test writes.
void TestInstaller::brokenSetsAreReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a zip") << "text"
                               << "not a zip archive";
    QTest::newRow("no base") << "nobase"
                             << "no base APK";
    QTest::newRow("parent entry") << "parent"
                                  << "unsafe entry name \"../x\"";
    QTest::newRow("absolute entry") << "absolute"
                                    << "unsafe entry name \"/tmp/x\"";
    QTest::newRow("base is no APK") << "garbage"
                                    << "cannot read its manifest";
}

void TestInstaller::brokenSetsAreReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The suffix in capitals checks that sets, too, are known by it whatever its case. The kind in
    // the name keeps the rows from sharing a file.
    const QString set = apk("broken-" + kind + ".XAPK");
    const QByteArray base = fileBytes(apk("fresh.apk"));
    if (kind == "text") {
        QFile f(set);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just text");
    } else if (kind == "nobase") {
        // Both entries hold fresh.apk, whose manifest names no split, and still neither of them is
        // accepted as the base of the set.
        QVERIFY(writeZip(set, {{"splits/x-en.apk", base}, {"splits/x-xxhdpi.apk", base}}));
    } else if (kind == "parent") {
        // The base is a good APK, so the entry name is the sole reason to refuse. The whole set
        // has to fail; leaving out the one entry and installing the rest would not do.
        QVERIFY(writeZip(set, {{"base.apk", base}, {"../x", "x"}}));
    } else if (kind == "absolute") {
        QVERIFY(writeZip(set, {{"base.apk", base}, {"/tmp/x", "x"}}));
    } else {
        QVERIFY(writeZip(set, {{"base.apk", "not an APK"}}));
    }
    // The broken set is reported; the APK after it still installs.
    runBatch({set, apk("notes.apk")});
    QCOMPARE(m_summary.failed, 1);
    QCOMPARE(m_summary.results[0].outcome, ItemResult::Outcome::Failed);
    QVERIFY2(m_summary.results[0].reason.contains(reason), qPrintable(m_summary.results[0].reason));
    QCOMPARE(m_summary.results[1].outcome, ItemResult::Outcome::Done);
    QVERIFY(adbRuns("install-multiple").isEmpty());
    QCOMPARE(adbRuns("install").size(), 1);
    // The sets that fail must clean up as well. Comparing with an empty list, and not just its
    // size, prints the names of leftover folders when this fails.
    QCOMPARE(leftoverSetFolders(), QStringList());
}

void TestInstaller::setWithSplitsAndExpansionFiles()
{
    // An XAPK for an x86_64 emulator: its manifest lists the APKs, the
    // expansion file lies under Android/obb/.
    m_fakes->write("adb", R"SH(
case "$3 $4" in
  "shell dumpsys") printf 'Unable to find package: %s\n' "$6";;
  "shell getprop") printf 'x86_64,x86\n';;
  install-multiple*) for f in "$@"; do [ -f "$f" ] && cat "$f" >> "$(dirname "$0")/received"; done; echo Success;;
  push*) cat "$4" > "$(dirname "$0")/pushed"; echo "1 file pushed";;
esac)SH");
    const QByteArray base = fileBytes(apk("fresh.apk"));
    const QString set = apk("game.xapk");
    // Of the five APKs listed, the base, x86_64 and de should go to the device. The short texts in
    // place of real splits make it easy to see which bytes arrived.
    QVERIFY(writeZip(set,
                     {{"manifest.json",
                       R"({"package_name":"com.example.fresh","split_apks":[)"
                       R"({"file":"com.example.fresh.apk","id":"base"},)"
                       R"({"file":"config.arm64_v8a.apk","id":"config.arm64_v8a"},)"
                       R"({"file":"config.x86_64.apk","id":"config.x86_64"},)"
                       R"({"file":"config.x86.apk","id":"config.x86"},)"
                       R"({"file":"config.de.apk","id":"config.de"}]})"},
                      {"com.example.fresh.apk", base},
                      {"config.arm64_v8a.apk", "<arm64>"},
                      {"config.x86_64.apk", "<x86_64>"},
                      {"config.x86.apk", "<x86>"},
                      {"config.de.apk", "<de>"},
                      {"Android/obb/com.example.fresh/main.1.com.example.fresh.obb", "<obb>"}}));
    runBatch({set, apk("notes.apk")});
    // The fake has no case for a plain install: notes.apk gets no output and exit code 0, which is
    // enough not to count as failed.
    QCOMPARE(m_summary.failed, 0);

    const QList<QStringList> multiple = adbRuns("install-multiple");
    QCOMPARE(multiple.size(), 1);
    const QStringList &args = multiple[0];
    QCOMPARE(args.mid(0, 4), (QStringList{"-s", "SER1", "install-multiple", "-r"}));
    // Four fixed arguments and three files. x86 stays behind although the device lists it, because
    // x86_64 comes first in its "x86_64,x86".
    QCOMPARE(args.size(), 4 + 3);
    // The base and the x86_64 and language splits; their bytes reached adb.
    QCOMPARE(fileBytes(m_fakes->dir() + "/received"), base + "<x86_64><de>");
    QVERIFY(QFileInfo(args[4]).fileName().endsWith("com.example.fresh.apk"));
    const QList<QStringList> pushes = adbRuns("push");
    QCOMPARE(pushes.size(), 1);
    // For "-s SER1 push source target" index 4 is the target. value() gives an empty string if the
    // argument is missing.
    QCOMPARE(pushes[0].value(4), QStringLiteral("/sdcard/Android/obb/com.example.fresh/main.1.com.example.fresh.obb"));
    QCOMPARE(fileBytes(m_fakes->dir() + "/pushed"), QByteArray("<obb>"));
    // The ABIs are asked once per batch, and the unpacked files are gone.
    QCOMPARE(adbRuns("shell").size(), 3); // two look-ups, one getprop
    for (const QString &path : args.mid(4))
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    QCOMPARE(leftoverSetFolders(), QStringList());
}

void TestInstaller::severalDevicesAtOnce()
{
    auto *progress = &m_rec->progress;
    const MultiDeviceSummary summary = QCoro::waitFor(
        installOnDevices({apk("notes.apk"), apk("willfail.apk"), apk("notes.txt")}, {"SER1", "SER2"}, progress));
    // `items` counts the files once, while `finished` and `failed` count a file on a device: 3
    // files on 2 devices give 6.
    QCOMPARE(summary.items, 3);
    QCOMPARE(summary.devices, 2);
    QCOMPARE(summary.finished, 6);
    QCOMPARE(summary.failed, 4); // willfail and the text file, on each device
    QVERIFY(!summary.stopped);
    for (const QString serial : {"SER1", "SER2"}) {
        QVERIFY(adbRuns("install").contains(QStringList{"-s", serial, "install", "-r", apk("notes.apk")}));
        // Every line and status carries its device.
        QVERIFY(m_rec->console.contains(serial + ": Performing Streamed Install\n" + serial + ": Success"));
        QVERIFY(m_rec->status.contains(serial + ": Install " + apk("notes.apk")));
        // Each failure is a value that names its device.
        QVERIFY(std::any_of(m_rec->items.cbegin(), m_rec->items.cend(), [&](const ItemResult &r) {
            return r.serial == serial && r.item == apk("willfail.apk") && r.outcome == ItemResult::Outcome::Failed
                && r.reason.contains("INSTALL_FAILED_OLDER_SDK");
        }));
    }
    // The results of two devices may arrive in any order, which is why the loop above searches the
    // list and does not use fixed positions.
    QCOMPARE(m_rec->items.size(), 6);
}

void TestInstaller::devicesTakeTurnsAndShareManifests()
{
    // Each install notes its start and end in one log and waits at a gate,
    // so that the first devices are all in flight before any ends.
    const QString dir = m_fakes->dir();
    // While the gate is shut, `flock -s` in the fake adb waits for the lock, so an install that
    // has begun cannot end. Once open, later installs pass straight through.
    Gate gate(dir + "/gate");
    m_fakes->write("adb",
                   QStringLiteral(R"SH(
if [ "$3" = shell ]; then printf 'Unable to find package: %s\n' "$6"; exit 0; fi
if [ "$3" = install ]; then
  echo "start $2" >> %1/turns
  flock -s %1/gate true
  echo "end $2" >> %1/turns
  printf 'Success\n'
fi)SH")
                       .arg(shellQuote(dir)));
    // The real aapt2, counted.
    m_fakes->write("aapt2",
                   QStringLiteral("echo \"$*\" >> %1/aapt2-runs; exec /usr/bin/aapt2 \"$@\"").arg(shellQuote(dir)));
    QStringList serials;
    // More devices than maxDevicesAtOnce allows, so that some have to wait for a turn.
    for (int i = 1; i <= 6; ++i)
        serials.append(QStringLiteral("SER%1").arg(i));
    // The task is kept and not awaited here: it runs while QTRY_COMPARE turns the event loop.
    // Waiting for it now would hang, as the gate is still shut.
    QCoro::Task<MultiDeviceSummary> batch =
        installOnDevices({apk("fresh.apk"), apk("notes.apk")}, serials, &m_rec->progress);
    // Read from the installs' own lines: they say when each began and ended.
    const auto started = [&dir] {
        // The file does not exist before the first install, and that counts as 0, so the function
        // can be polled from the start.
        QFile turns(dir + "/turns");
        return turns.open(QIODevice::ReadOnly) ? int(turns.readAll().count("start ")) : 0;
    };
    QTRY_COMPARE(started(), maxDevicesAtOnce);
    gate.open();
    const MultiDeviceSummary summary = QCoro::waitFor(std::move(batch));
    QCOMPARE(summary.done, 12);
    QCOMPARE(summary.failed, 0);

    // Never more than four at once, and a device's turn began only after
    // another device had ended its files.
    QFile turns(dir + "/turns");
    QVERIFY(turns.open(QIODevice::ReadOnly));
    // Replays the log: `open` holds 1 for a device with an install running, and inFlight counts
    // those devices. "start SER1", "start SER2", "end SER1" takes it to 1, 2 and back to 1.
    QMap<QString, int> open;
    int inFlight = 0, most = 0;
    for (const QByteArray &line : turns.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QString serial = QString::fromLatin1(line.mid(line.indexOf(' ') + 1));
        if (line.startsWith("start")) {
            if (open.value(serial) == 0)
                ++inFlight;
            open[serial] = 1;
            most = std::max(most, inFlight);
        } else {
            open[serial] = 0;
            --inFlight;
        }
    }
    // Equality checks both sides: the limit was reached and was not exceeded.
    QCOMPARE(most, maxDevicesAtOnce);
    QCOMPARE(started(), 12);
    // Two files, six devices: each manifest read once.
    QFile aaptRuns(dir + "/aapt2-runs");
    QVERIFY(aaptRuns.open(QIODevice::ReadOnly));
    // The wrapper writes one line a run. Reading the manifests anew for each device would give 2 *
    // 6 = 12 lines.
    QCOMPARE(aaptRuns.readAll().count('\n'), 2);
}

void TestInstaller::stopEndsTheRunInFlight_data()
{
    QTest::addColumn<bool>("deviceFinished"); // the device installed it before adb was ended
    QTest::newRow("not installed") << false;
    QTest::newRow("installed all the same") << true;
}

// The fake's install execs tail, so the process that the installer ends is the hanging one itself
// and leaves no child behind. The marker has to be touched before that exec, as the script does
// not come back from it.
void TestInstaller::stopEndsTheRunInFlight()
{
    QFETCH(bool, deviceFinished);
    // The install hangs until it is ended; the device may have installed
    // the file by then (the marker), which a look-up then shows.
    m_fakes->write("adb",
                   QStringLiteral(R"SH(
case "$3" in
  shell)
    if [ -e "$FAKE_DIR/installed" ]; then
      printf 'Packages:\n  Package [%s] (1):\n    versionCode=1 minSdk=24 targetSdk=34\n' "$6"
    else
      printf 'Unable to find package: %s\n' "$6"
    fi;;
  install) %1 exec tail -f /dev/null;;
esac)SH")
                       .arg(deviceFinished ? "touch \"$FAKE_DIR/installed\";" : ""));
    qputenv("FAKE_DIR", QFile::encodeName(m_fakes->dir()));
    QCoro::Task<BatchSummary> batch =
        installApks({apk("fresh.apk"), apk("notes.apk")}, m_target, &m_rec->progress, &m_rec->stop);
    // Stop once the install has reached adb; the batch then ends at once.
    QTRY_COMPARE(adbRuns("install").size(), 1);
    m_rec->stop.stop();
    m_summary = QCoro::waitFor(std::move(batch));
    // Removed before the checks, because a failing one returns and the variable would stay set for
    // the tests that follow.
    qunsetenv("FAKE_DIR");
    QVERIFY(m_summary.stopped);
    // The install was ended, not waited for; the device was asked what it
    // did with the file, and nothing after it ran.
    QCOMPARE(adbRuns("install").size(), 1);
    // Both look-ups are for fresh.apk: the usual one before the install, and one after the stop to
    // learn what the device did.
    QCOMPARE(adbRuns("shell").size(), 2);
    // With the marker the device reports versionCode 1, which is the file's own, and the file
    // counts as done although adb was ended. Without it the file gets no result at all, neither
    // failed nor skipped.
    if (deviceFinished) {
        QCOMPARE(m_summary.results.size(), 1);
        QCOMPARE(m_summary.done, 1);
        QCOMPARE(m_rec->items.size(), 1);
        QCOMPARE(m_rec->items[0].item, apk("fresh.apk"));
        QCOMPARE(m_rec->items[0].outcome, ItemResult::Outcome::Done);
    } else {
        QVERIFY(m_summary.results.isEmpty());
        QVERIFY(m_rec->items.isEmpty());
    }
}

void TestInstaller::refusedBeforeAdb_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("minSdk above the device's API level") << "minsdk"
                                                         << "needs Android API 26, the device has 21";
    QTest::newRow("a set of one split, no base") << "splitonly"
                                                 << "the set has no base APK, only the split config.x86_64";
    QTest::newRow("a set whose ABI splits all miss the device")
        << "abis"
        << "the set has native code for x86, x86_64 only; the device runs arm64_v8a, armeabi_v7a";
}

void TestInstaller::refusedBeforeAdb()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    // Android 5 on an ARM phone.
    m_fakes->write("adb", R"SH(
case "$3 $4 $5" in
  "shell getprop ro.build.version.sdk") echo 21; exit 0;;
  "shell getprop ro.product.cpu.abilist") echo arm64-v8a,armeabi-v7a; exit 0;;
  "shell dumpsys package") printf 'Unable to find package: %s\n' "$6"; exit 0;;
esac
printf 'Success\n'
)SH");
    QString path;
    if (kind == "minsdk") {
        path = apk("needs26.apk");
        buildApk(path, "com.example.needs", "3", {}, "<uses-sdk android:minSdkVersion=\"26\"/>");
    } else {
        // The split attribute on <manifest> is what makes this APK a split. Its entry name below
        // starts with "base-", yet the expected cause calls it the split config.x86_64, so the
        // manifest decides.
        const QString split = apk("split-x86_64.apk");
        buildApk(split, "com.example.game", "3", "split=\"config.x86_64\"");
        QList<QPair<QString, QByteArray>> entries{{"splits/base-x86_64.apk", fileBytes(split)}};
        if (kind == "abis") {
            const QString base = apk("game-base.apk");
            buildApk(base, "com.example.game", "3");
            const QString x86 = apk("split-x86.apk");
            buildApk(x86, "com.example.game", "3", "split=\"config.x86\"");
            // Now there is a base, but the splits are for x86 and x86_64 and the device runs ARM.
            // Installing the base alone would leave the app without its native code.
            entries = {{"splits/base-master.apk", fileBytes(base)},
                       {"splits/base-x86.apk", fileBytes(x86)},
                       {"splits/base-x86_64.apk", fileBytes(split)}};
        }
        path = apk(kind + ".apks");
        QVERIFY(writeZip(path, entries));
    }
    runBatch({path});
    QCOMPARE(m_summary.failed, 1);
    const ItemResult &result = m_rec->items.last();
    QVERIFY(result.problem);
    QCOMPARE(result.problem->cause, cause);
    // `code` holds pm's failure code. It is empty here because pm was not asked, while the advice
    // must be there all the same.
    QVERIFY(result.problem->code.isEmpty());
    QVERIFY(!result.problem->whatToDo.isEmpty());
    // Nothing went to the device.
    QVERIFY(adbRuns("install").isEmpty() && adbRuns("install-multiple").isEmpty());
}

void TestInstaller::remediesRunTheFileAgain_data()
{
    QTest::addColumn<int>("remedy");
    // The arguments between "-s SER1" and the file, in the order adb must get them.
    QTest::addColumn<QStringList>("install");
    QTest::addColumn<bool>("uninstallsFirst");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("package");
    // older.apk (3) is older than the device's 5: asked for on purpose, no skip.
    QTest::newRow("older build") << int(Remedy::InstallOlder) << QStringList{"install", "-r", "-d"} << false
                                 << "older.apk"
                                 << "com.example.older";
    QTest::newRow("test build") << int(Remedy::InstallTestBuild) << QStringList{"install", "-r", "-t"} << false
                                << "notes.apk"
                                << "com.example.notes";
    QTest::newRow("anyway") << int(Remedy::InstallAnyway)
                            << QStringList{"install", "-r", "--bypass-low-target-sdk-block"} << false << "notes.apk"
                            << "com.example.notes";
    QTest::newRow("uninstall first") << int(Remedy::UninstallAndInstall) << QStringList{"install", "-r"} << true
                                     << "notes.apk"
                                     << "com.example.notes";
}

void TestInstaller::remediesRunTheFileAgain()
{
    QFETCH(int, remedy);
    QFETCH(QStringList, install);
    QFETCH(bool, uninstallsFirst);
    QFETCH(QString, file);
    QFETCH(QString, package);
    const ItemResult result =
        awaitTask(installWithRemedy(apk(file), "SER1", Remedy(remedy), package, &m_rec->progress, &m_rec->stop));
    QCOMPARE(result.outcome, ItemResult::Outcome::Done);
    QCOMPARE(result.serial, QStringLiteral("SER1"));
    QList<QStringList> runs;
    // Look-ups are left out, so the test does not depend on how often a remedy asks the device
    // about the package.
    for (const QStringList &run : m_fakes->runs("adb")) {
        if (run.value(2) != "shell")
            runs.append(run);
    }
    // For the row "older build" this gives -s SER1 install -r -d and the path of older.apk.
    const QStringList expected = QStringList{"-s", "SER1"} + install + QStringList{apk(file)};
    if (uninstallsFirst) {
        QCOMPARE(runs.size(), 2);
        // The uninstall has to come first: an installed build with another key blocks the install.
        // The fake answers it with no text and exit code 0, and the remedy goes on from there.
        QCOMPARE(runs[0], (QStringList{"-s", "SER1", "uninstall", package}));
    } else {
        QCOMPARE(runs.size(), 1);
    }
    QCOMPARE(runs.last(), expected);
}

QTEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
