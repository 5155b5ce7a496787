// SPDX-License-Identifier: Apache-2.0
#include "install/batchreport.h"
#include "batchresultsmodel.h"
#include "tools/consolelog.h"
#include "myhomepagestate.h"
#include "testsupport.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

// The installer and the script runner through Debian's real adb and three
// fake devices: batches on all of them at once, an APK set, dropped files,
// a device that goes away, and Stop.
class TestInstallDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    // Qt Test runs these slots in the order they are declared, and the fake devices keep their
    // databases from one to the next. Moving a test can therefore change the package versions that
    // a later one finds.
    void batchOnAllDevices();
    void droppedFilesGoToTheSelectedDevice();
    void scriptThroughTheDevice();
    void stopEndsTheRunsInFlight_data();
    void stopEndsTheRunsInFlight();
    void deviceGoneMidBatch();
    void runStaysOnTheDeviceItWasGiven_data();
    void runStaysOnTheDeviceItWasGiven();
    void listFollowsDevicesWithoutAPress();
    void problemsSheetAndRemedies();
    void resultsAcrossFourDevices();

private:
    // The devices that stay for the whole run. resultsAcrossFourDevices() adds a fourth and
    // removes it again, so loops up to this constant leave that one out.
    static constexpr int devices = 3;
    FakeDevices m_devices;
    QTemporaryDir m_files;
    // The installer's temporary folders go here, so that a leftover is ours.
    QTemporaryDir m_temp;
    // The three devices' serials, as they started.
    QStringList m_serials;
    // cleanup() drops the app first, then the recorder that watches its home state, then the file
    // chooser. Keep that order, so that nothing the app still uses goes before it.
    std::unique_ptr<AppUnderTest> m_app;
    std::unique_ptr<FakeFileChooser> m_chooser;
    std::unique_ptr<Recorder> m_rec;

    // Builds a path in the fixture folder and does not check that the file exists. The same string
    // serves as the chooser's answer and as the text expected in console lines, so both must come
    // from here.
    QString file(const QString &name) const { return m_files.filePath(name); }
    void buildApk(const QString &path, const QString &package, int versionCode, const QString &split = {},
                  int minSdk = 21);
    QJsonObject database(int device) const { return m_devices.database(device); }
    void writeDatabase(int device, const QJsonObject &db);
    void setDelays(int device, const QJsonObject &delays);
    void setPackageVersion(int device, const QString &package, int versionCode);
    void setProperty(int device, const QString &key, const QString &value);
    QJsonObject package(int device, const QString &name) const;
    // The device's commands since this test function began.
    QString commandLog(int device) const;
    // One offset for each device, taken in init(). commandLog() reads from there, which keeps
    // commands of earlier tests out of the checks that something was not sent.
    QList<qint64> m_logStart;
    void openPickerAndInstallOnAll();
    void startApp();
    QStringList listed() const { return m_app->homeState()->property("deviceSerials").toStringList(); }
    // The fake device (0-based, as in the environment) of a serial.
    int deviceOf(const QString &serial) const { return int(m_serials.indexOf(serial)); }
    // Gives -1 when the selected serial is not one of the three, an empty selection included. Call
    // it after startApp(), which waits for the list to fill.
    int selectedDevice() const { return deviceOf(m_app->homeState()->property("selectedSerial").toString()); }
};

// Writes a manifest beside the APK and lets aapt2 link it into a package without code. The check
// macros return from this helper alone: the caller goes on, but the test is already marked as
// failed.
void TestInstallDevice::buildApk(const QString &path, const QString &package, int versionCode, const QString &split,
                                 int minSdk)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString manifest = path + ".xml";
    QFile out(manifest);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The first arg() call fills %1 and %2 in one pass, the later ones %3 and %4. Version code 42
    // gives android:versionCode="42" and android:versionName="42.0". A split adds an attribute
    // such as split="config.x86"; a base APK gets nothing there.
    out.write(QStringLiteral("<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"%1\"%2"
                             " android:versionCode=\"%3\" android:versionName=\"%3.0\"><uses-sdk "
                             "android:minSdkVersion=\"%4\" android:targetSdkVersion=\"30\"/><application/></manifest>")
                  .arg(package, split.isEmpty() ? QString() : " split=\"" + split + "\"")
                  .arg(versionCode)
                  .arg(minSdk)
                  .toUtf8());
    out.close();
    // The -I option names the framework package, from which aapt2 resolves the android: attributes
    // of the manifest.
    QCOMPARE(QProcess::execute("aapt2",
                               {"link", "-I", "/usr/share/android-framework-res/framework-res.apk", "--manifest",
                                manifest, "-o", path}),
             0);
}

void TestInstallDevice::initTestCase()
{
    if (QStandardPaths::findExecutable("aapt2").isEmpty()
        || !QFile::exists("/usr/share/android-framework-res/framework-res.apk"))
        QSKIP("aapt2 or framework-res.apk is not installed");
    QVERIFY(m_files.isValid() && m_temp.isValid());
    FAKE_DEVICES_START_OR_SKIP(m_devices, devices);
    // Qt takes its temporary folder from TMPDIR, so this must be set before the app unpacks a set.
    // batchOnAllDevices() later searches this folder for leftovers.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    m_serials = m_devices.serials();

    buildApk(file("notes.apk"), "com.example.notes", 42);
    // The minimum API of 26 is what makes the device set to API 21 refuse this file, while the
    // other APKs keep the default minimum of 21.
    buildApk(file("maps.apk"), "org.example.maps", 311, {}, 26);
    buildApk(file("fresh.apk"), "com.example.fresh", 1);
    buildApk(file("reader.apk"), "com.example.reader", 3);
    // A bundletool set: base, two ABI splits, a density split.
    const QString parts = file("parts");
    buildApk(parts + "/base-master.apk", "com.example.game", 58);
    buildApk(parts + "/base-arm64_v8a.apk", "com.example.game", 58, "config.arm64_v8a");
    buildApk(parts + "/base-x86.apk", "com.example.game", 58, "config.x86");
    buildApk(parts + "/base-xxhdpi.apk", "com.example.game", 58, "config.xxhdpi");
    QList<QPair<QString, QByteArray>> entries{{"toc.pb", "toc"}};
    // Each part is stored under splits/ in the archive. The x86 part is there to be left out: the
    // devices are expected to receive the arm64 and xxhdpi splits only.
    for (const char *name : {"base-master.apk", "base-arm64_v8a.apk", "base-x86.apk", "base-xxhdpi.apk"}) {
        QFile apk(parts + "/" + QLatin1String(name));
        QVERIFY(apk.open(QIODevice::ReadOnly));
        entries.append({QStringLiteral("splits/") + QLatin1String(name), apk.readAll()});
    }
    // The upper-case ending is deliberate: the set must be recognised whatever the case of its
    // extension.
    QVERIFY(writeZip(file("Game.APKS"), entries));
    // An XAPK: manifest.json lists the APKs, an expansion file beside them.
    buildApk(parts + "/atlas.apk", "com.example.atlas", 5);
    buildApk(parts + "/atlas-en.apk", "com.example.atlas", 5, "config.en");
    QFile atlas(parts + "/atlas.apk"), atlasEn(parts + "/atlas-en.apk");
    QVERIFY(atlas.open(QIODevice::ReadOnly) && atlasEn.open(QIODevice::ReadOnly));
    // The manifest refers to the APKs by their names inside the archive, which differ from the
    // names on disk. The expansion file's entry path is also where it must end up under the
    // device's sdcard folder.
    QVERIFY(writeZip(file("atlas.xapk"),
                     {{"manifest.json",
                       R"({"package_name":"com.example.atlas","split_apks":[)"
                       R"({"file":"com.example.atlas.apk","id":"base"},)"
                       R"({"file":"config.en.apk","id":"config.en"}]})"},
                      {"com.example.atlas.apk", atlas.readAll()},
                      {"config.en.apk", atlasEn.readAll()},
                      {"icon.png", "png"},
                      {"Android/obb/com.example.atlas/main.5.com.example.atlas.obb", "expansion data"}}));
    QFile text(file("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not an app\n");
}

// The app goes before the devices, so that it is not still talking to them while they are shut
// down.
void TestInstallDevice::cleanupTestCase()
{
    m_app.reset();
    m_devices.stop();
}

void TestInstallDevice::init()
{
    failOnWarnings();
    m_chooser = std::make_unique<FakeFileChooser>();
    m_rec = std::make_unique<Recorder>();
    m_logStart.clear();
    // Taken before the test body runs, so every command the body causes lies after the offset.
    for (int i = 0; i < m_devices.count(); ++i)
        m_logStart.append(m_devices.commandLogSize(i));
}

// Qt Test calls this after a failed test too. Delays are cleared here, but package versions,
// properties and refusals stay in the databases, which is why several tests first write the
// versions they depend on.
void TestInstallDevice::cleanup()
{
    m_app.reset();
    // Two tests and the four-device one switch tracking on before they start the app. It is
    // switched off here so that the next test begins without it.
    MyHomePageState::setDeviceTracking(false);
    m_rec.reset();
    m_chooser.reset();
    for (int i = 0; i < devices; ++i)
        setDelays(i, {});
}

// Starts the program and returns once all three devices are listed. Delays, versions and tracking
// that must hold from the start have to be set before this call; the recorder is attached at the
// end, so status values from the first scan are not in it.
void TestInstallDevice::startApp()
{
    m_app = std::make_unique<AppUnderTest>();
    // adb lists them in its own order.
    QTRY_VERIFY_WITH_TIMEOUT(listed().size() == devices, 20000);
    // Both sides are sorted copies, so this compares which devices are listed and not their order.
    // Code that needs a device's index goes through deviceOf() instead of the list position.
    QStringList sorted = listed();
    sorted.sort();
    QStringList expected = m_serials;
    expected.sort();
    QCOMPARE(sorted, expected);
    m_rec->watchStatus(m_app->homeState());
}

void TestInstallDevice::writeDatabase(int device, const QJsonObject &db)
{
    QVERIFY(m_devices.writeDatabase(device, db));
}

// Replaces the whole set of delays: the keys are command names, the values seconds. {{"install",
// 30}} makes installs wait half a minute and drops a delay set earlier for dumpsys; an empty
// object removes them all.
void TestInstallDevice::setDelays(int device, const QJsonObject &delays)
{
    QJsonObject db = database(device);
    db["delays"] = delays;
    writeDatabase(device, db);
}

// Qt's JSON types hand out copies, so the changed entry has to go back into the array and the
// array back into the database. A name that is not installed changes nothing and reports nothing.
void TestInstallDevice::setPackageVersion(int device, const QString &name, int versionCode)
{
    QJsonObject db = database(device);
    QJsonArray packages = db["packages"].toArray();
    for (int i = 0; i < packages.size(); ++i) {
        QJsonObject p = packages[i].toObject();
        if (p["name"].toString() == name) {
            p["versionCode"] = versionCode;
            packages[i] = p;
        }
    }
    db["packages"] = packages;
    writeDatabase(device, db);
}

// Adds the property when the device does not have it yet. As with the packages, the inner object
// is a copy and must be stored again before writing.
void TestInstallDevice::setProperty(int device, const QString &key, const QString &value)
{
    QJsonObject db = database(device);
    QJsonObject properties = db["properties"].toObject();
    properties[key] = value;
    db["properties"] = properties;
    writeDatabase(device, db);
}

// Reads the database again on each call, so it shows the device's present state. For a missing
// package the result is an empty object: isEmpty() tells that apart, while reading versionCode
// from it gives 0.
QJsonObject TestInstallDevice::package(int device, const QString &name) const
{
    for (const QJsonValue &p : database(device)["packages"].toArray()) {
        if (p.toObject()["name"].toString() == name)
            return p.toObject();
    }
    return {};
}

// The log is read afresh on each call, which lets the QTRY macros wait for a command to arrive.
QString TestInstallDevice::commandLog(int device) const
{
    return m_devices.commandLog(device, m_logStart.value(device));
}

// Expects the app to be started and the chooser's answer to be queued already, because the last
// click leads straight to the file dialog. The picker must show the three devices of startApp().
void TestInstallDevice::openPickerAndInstallOnAll()
{
    QTRY_VERIFY(m_app->shown("selectDeviceAction"));
    m_app->click("selectDeviceAction");
    // The picker does not exist until it is opened, so the lookup is checked for null before its
    // property is read.
    QTRY_VERIFY(m_app->find("devicePicker") && m_app->find("devicePicker")->property("opened").toBool());
    // Each serial with its model under it, from `adb devices -l`.
    for (int i = 0; i < devices; ++i) {
        // Rows follow the order of the app's list, so the model is worked out from the serial. If
        // the second fake device is listed first, row 0 must read FakePhone2.
        const QString serial = m_app->find(QStringLiteral("pickSerial_%1").arg(i))->property("text").toString();
        QCOMPARE(serial, listed()[i]);
        // The serial is there at once, but the model may come later, hence the wait for this text
        // alone.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->find(QStringLiteral("pickModel_%1").arg(i))->property("text").toString(),
                                  QStringLiteral("FakePhone%1").arg(deviceOf(serial) + 1), 15000);
    }
    m_app->click("installOnAllButton");
    // Gone, exit transition and all: until then it takes the clicks.
    QTRY_VERIFY(!m_app->find("devicePicker"));
}

void TestInstallDevice::batchOnAllDevices()
{
    // Device 2 has a newer notes than the APK; device 3 runs Android 5,
    // older than maps needs. The set's ABI splits: arm64 only, as the
    // devices say (arm64-v8a first).
    setPackageVersion(1, "com.example.notes", 50);
    setProperty(2, "ro.build.version.sdk", "21");
    const QStringList chosen{file("notes.apk"), file("maps.apk"),   file("fresh.apk"),
                             file("Game.APKS"), file("atlas.xapk"), file("notes.txt")};
    m_chooser->answers.enqueue(chosen);
    startApp();
    openPickerAndInstallOnAll();
    QCOMPARE(m_chooser->askedExtensions.value(0), (QStringList{"apk", "apks", "xapk", "apkm"}));
    // While it runs, the status line carries a serial and offers Stop.
    QTRY_VERIFY(m_app->shown("stopButton"));
    // Six files on three devices make 18 pairs. The text file fails on each device and maps on the
    // third, which is 4 failures; notes is skipped on the second. That leaves 13 installed.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(),
                              QStringLiteral("Install done 6 files on 3 devices! (4 failed) 13 installed, 1 skipped"),
                              120000);
    QVERIFY(!m_app->shown("stopButton"));
    QCOMPARE(m_app->homeState()->property("statusText").toString(), QString());
    QVERIFY(std::any_of(m_rec->values.cbegin(), m_rec->values.cend(),
                        [&](const QString &v) { return v.startsWith(m_serials[2] + ": Install "); }));

    const QStringList &console = m_rec->console;
    // Matches a whole console entry. Where the end of a line is not fixed, the checks below search
    // by prefix instead.
    const auto said = [&console](const QString &line) { return console.contains(line); };
    // Skipped on device 2 only, refused on device 3 only, the text file on each.
    QVERIFY(said(m_serials[1] + ": ignore " + file("notes.apk")));
    QVERIFY(!said(m_serials[0] + ": ignore " + file("notes.apk")));
    const QString refused = m_serials[2] + ": Error: " + file("maps.apk") + ": ";
    QVERIFY2(std::any_of(console.cbegin(), console.cend(),
                         [&](const QString &l) {
                             return l.startsWith(refused) && l.contains("needs Android API 26, the device has 21");
                         }),
             qPrintable(console.join('\n')));
    for (const QString &serial : m_serials)
        QVERIFY(said(serial + ": Error: " + file("notes.txt") + ": not an APK file or APK set, not installable"));

    // What the devices' databases say now.
    for (int i = 0; i < devices; ++i) {
        // A skipped or refused file must leave the installed build alone: notes stays at 50 on the
        // second device, and maps at 310 on the third.
        QCOMPARE(package(i, "com.example.notes")["versionCode"].toInt(), i == 1 ? 50 : 42);
        QCOMPARE(package(i, "org.example.maps")["versionCode"].toInt(), i == 2 ? 310 : 311);
        QCOMPARE(package(i, "com.example.fresh")["versionCode"].toInt(), 1);
        const QJsonObject game = package(i, "com.example.game");
        QCOMPARE(game["versionCode"].toInt(), 58);
        // The base APK is not counted among the splits, and config.x86 must be missing. The
        // comparison also fixes the order of the two that were chosen.
        QCOMPARE(game["splits"].toArray().toVariantList(), (QVariantList{"config.arm64_v8a", "config.xxhdpi"}));
        const QJsonObject atlasRecord = package(i, "com.example.atlas");
        QCOMPARE(atlasRecord["versionCode"].toInt(), 5);
        QCOMPARE(atlasRecord["splits"].toArray().toVariantList(), QVariantList{"config.en"});
        QFile obb(m_devices.dir(i) + "/files/sdcard/Android/obb/com.example.atlas/main.5.com.example.atlas.obb");
        QVERIFY2(obb.open(QIODevice::ReadOnly), qPrintable(obb.fileName()));
        QCOMPARE(obb.readAll(), QByteArray("expansion data"));
        // The ABIs were asked once, for the set with ABI splits.
        QCOMPARE(commandLog(i).count("getprop ro.product.cpu.abilist"), 1);
    }
    // No unpacked set is left behind.
    QCOMPARE(QDir(m_temp.path()).entryList({"brindle-set-*"}, QDir::AllEntries), QStringList());
}

void TestInstallDevice::droppedFilesGoToTheSelectedDevice()
{
    startApp();
    const int target = selectedDevice();
    const int other = (target + 1) % devices;
    // This relies on the version in the starting database. The test runs before those that also
    // install reader, and the check stops it early if that ever changes.
    QCOMPARE(package(target, "com.example.reader")["versionCode"].toInt(), 2);
    // As a file manager drops them: file URLs in the drag's data.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file("reader.apk")), QUrl::fromLocalFile(file("notes.txt")),
                  QUrl("https://example.com/a.apk")});
    QQuickWindow *window = m_app->window();
    const QPoint at(window->width() / 2, window->height() / 2);
    // A drop reaches its target only after the drag has entered and moved there, so the three
    // events go in this order. sendEvent() delivers each one before it returns, which is why the
    // MIME data can live on the stack.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);

    // Three URLs were dropped: reader is installed, the text file is no app, and the web address
    // is not a local file. The last two are counted as failures and do not hold up the first.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(), QStringLiteral("Install done 3 files! (2 failed) 1 installed"),
                              60000);
    QCOMPARE(package(target, "com.example.reader")["versionCode"].toInt(), 3);
    QCOMPARE(package(other, "com.example.reader")["versionCode"].toInt(), 2);
    // One device: each line names it after the file.
    const QString on = " on " + m_serials[target] + ": ";
    QVERIFY(
        m_rec->console.contains("Error: " + file("notes.txt") + on + "not an APK file or APK set, not installable"));
    QVERIFY(m_rec->console.contains("Error: https://example.com/a.apk" + on
                                    + "not a file on this computer, not installable"));
}

void TestInstallDevice::scriptThroughTheDevice()
{
    const QString script = file("script.txt");
    QFile out(script);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The lines end in CR LF, as in a file written on Windows. A carriage return left in place
    // would become part of the property name, and the model would not be found.
    out.write("shell getprop ro.product.model\r\nshell pm list package -3\r\nshell no-such-tool\r\n");
    out.close();
    m_chooser->answers.enqueue(QStringList{script});
    startApp();
    m_app->click("loadShellAction");
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(), QStringLiteral("Shell completed! (1 failed)"), 60000);
    const int target = selectedDevice();
    // On a string list, contains() looks for an equal entry, so the model and its newline must be
    // the complete output of that command.
    QVERIFY(m_rec->console.contains(QStringLiteral("FakePhone%1\n").arg(target + 1)));
    QVERIFY(std::any_of(m_rec->console.cbegin(), m_rec->console.cend(),
                        [](const QString &l) { return l.contains("package:com.example.notes"); }));
    QVERIFY(std::any_of(m_rec->console.cbegin(), m_rec->console.cend(), [](const QString &l) {
        return l.startsWith("Error: shell no-such-tool: ") && l.contains("not found");
    }));
    // Only the selected device ran them.
    QVERIFY(commandLog(target).contains("getprop ro.product.model"));
    QVERIFY(!commandLog((target + 1) % devices).contains("getprop ro.product.model"));
}

void TestInstallDevice::stopEndsTheRunsInFlight_data()
{
    QTest::addColumn<QString>("what"); // "all", "one" or "script"
    QTest::newRow("batch on every device") << "all";
    QTest::newRow("batch on one device") << "one";
    QTest::newRow("script") << "script";
}

// Queues two steps, holds the first one on the device and presses Stop. The second step, maps or
// the echo line, must then leave no trace in any device's log.
void TestInstallDevice::stopEndsTheRunsInFlight()
{
    QFETCH(QString, what);
    // Every command takes a minute: only Stop can end it in time.
    for (int i = 0; i < devices; ++i)
        setDelays(i, QJsonObject{{"dumpsys", 60}, {"getprop", 60}});
    const QString script = file("slow.txt");
    QFile out(script);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("shell getprop ro.product.model\r\nshell echo never\r\n");
    out.close();
    m_chooser->answers.enqueue(what == "script" ? QStringList{script}
                                                : QStringList{file("fresh.apk"), file("maps.apk")});
    startApp();
    if (what == "all")
        openPickerAndInstallOnAll();
    else if (what == "one")
        m_app->click("titleButton");
    else
        m_app->click("loadShellAction");
    // The command has reached the device and waits there.
    const QString waiting = what == "script" ? "getprop ro.product.model" : "dumpsys package com.example.fresh";
    // Stop is pressed only after the command shows up in the device's log. Earlier, there might be
    // no run in flight and the test would prove less.
    QTRY_VERIFY_WITH_TIMEOUT(commandLog(selectedDevice()).contains(waiting), 30000);
    QTRY_VERIFY(m_app->shown("stopButton"));
    m_app->click("stopButton");

    // The count is 0 because the first file was still being looked up when the run was stopped, so
    // not one file was finished.
    const QString expected = what == "all" ? "Install stopped after 0 files on 3 devices!"
        : what == "one"                    ? "Install stopped after 0 files!"
                                           : "Shell stopped!";
    // The limit of 30 seconds is shorter than the 60 second delay, so a run that merely waited for
    // the device to answer would fail here.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(), expected, 30000);
    QVERIFY(!m_app->shown("stopButton"));
    // Nothing after the stopped step was started.
    for (int i = 0; i < devices; ++i) {
        QVERIFY(!commandLog(i).contains("org.example.maps"));
        QVERIFY(!commandLog(i).contains("echo never"));
    }
}

void TestInstallDevice::deviceGoneMidBatch()
{
    // Device 2 goes away while its first install waits on it; the other
    // two finish, device 2's remaining files fail with the reason.
    setDelays(1, QJsonObject{{"install", 30}});
    // Earlier tests may have installed fresh at version 1. Setting it to 0 makes the APK newer
    // again, so the install really starts on each device.
    for (int i = 0; i < devices; ++i)
        setPackageVersion(i, "com.example.fresh", 0);
    m_chooser->answers.enqueue(QStringList{file("fresh.apk"), file("notes.apk"), file("reader.apk")});
    startApp();
    openPickerAndInstallOnAll();
    QTRY_VERIFY_WITH_TIMEOUT(commandLog(1).contains("package 'install'"), 30000);
    QVERIFY(m_devices.dropConnections(1));

    // This waits for the run to end with any count. The check after it then asks for the exact
    // number and prints the whole message if it differs.
    QTRY_VERIFY_WITH_TIMEOUT(m_app->snackbarText().startsWith("Install done 3 files on 3 devices! ("), 120000);
    // Device 2's three files failed; what the others did is counted after.
    QVERIFY2(m_app->snackbarText().startsWith("Install done 3 files on 3 devices! (3 failed) "),
             qPrintable(m_app->snackbarText()));
    const QStringList &console = m_rec->console;
    // The file after the one in flight meets the gone device; the one after
    // that is not even tried.
    const QString prefix = m_serials[1] + ": Error: ";
    const auto logged = [&console](const QString &start, const QString &part) {
        return std::any_of(console.cbegin(), console.cend(),
                           [&](const QString &l) { return l.startsWith(start) && l.contains(part); });
    };
    // Which wording comes back depends on whether adb still lists the device as offline or has
    // already dropped it, so either is accepted.
    QVERIFY2(logged(prefix + file("notes.apk") + ": ", "device offline")
                 || logged(prefix + file("notes.apk") + ": ", "not found"),
             qPrintable(console.join('\n')));
    QVERIFY(logged(prefix + file("reader.apk") + ": not installed, the device went away: ", "device"));
    QVERIFY(!commandLog(1).contains("com.example.reader"));
    for (int i : {0, 2})
        QCOMPARE(package(i, "com.example.fresh")["versionCode"].toInt(), 1);
    // Back again for whatever runs after.
    setDelays(1, {});
    QVERIFY(m_devices.listenAgain(1));
}

void TestInstallDevice::runStaysOnTheDeviceItWasGiven_data()
{
    QTest::addColumn<QString>("what");  // "install" or "script"
    QTest::addColumn<QString>("event"); // what happens while the first item runs: "gone" or "picked"
    QTest::newRow("batch, its device goes") << "install"
                                            << "gone";
    QTest::newRow("script, its device goes") << "script"
                                             << "gone";
    QTest::newRow("batch, the user picks another") << "install"
                                                   << "picked";
}

// Starts a run on the selected device and changes the selection while the first item is held
// there. If the device vanished, the rest must fail and not move to the one selected in its place;
// if the user picked another, the rest must go to the picked one.
void TestInstallDevice::runStaysOnTheDeviceItWasGiven()
{
    QFETCH(QString, what);
    QFETCH(QString, event);
    MyHomePageState::setDeviceTracking(true);
    // Older builds everywhere: each file installs wherever it goes.
    for (int i = 0; i < devices; ++i) {
        setPackageVersion(i, "com.example.fresh", 0);
        setPackageVersion(i, "com.example.notes", 41);
        setPackageVersion(i, "com.example.reader", 2);
    }
    // Three lines, so that one is in flight and two remain. The clear command and the uninstall
    // would destroy data on the wrong device, which is the harm the run must not do.
    const QString script = file("clear.txt");
    QFile out(script);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("shell pm clear com.example.notes\nshell getprop ro.product.model\nuninstall com.example.reader\n");
    out.close();
    m_chooser->answers.enqueue(what == "install" ? QStringList{file("fresh.apk"), file("notes.apk"), file("reader.apk")}
                                                 : QStringList{script});
    startApp();
    const int first = selectedDevice();
    const QString serial = m_serials[first];
    // The first item waits on its device until the test has acted.
    setDelays(first, QJsonObject{{what == "install" ? "install" : "clear", event == "gone" ? 60 : 3}});
    m_app->click(what == "install" ? "installButton" : "runScriptButton");
    QTRY_VERIFY_WITH_TIMEOUT(commandLog(first).contains(what == "install" ? "install" : "pm clear"), 30000);

    // Stays -1 unless the user's pick is tested. It then matches no index in the loop below, so
    // the device selected automatically is checked as well.
    int picked = -1;
    // Back again for whatever runs after, however this ends.
    const auto reconnect = qScopeGuard([&] {
        // Runs when the function is left, also after a failed check, and before cleanup() drops
        // the app whose list it waits on. Without the reconnect, startApp() in the next test would
        // wait in vain for three devices.
        if (event == "gone" && m_devices.connect(first))
            (void)QTest::qWaitFor([&] { return listed().contains(serial); }, 30000);
    });
    if (event == "gone") {
        // `adb disconnect` from a terminal: the desk selects another device.
        QVERIFY(m_devices.disconnect(first));
        QTRY_VERIFY_WITH_TIMEOUT(selectedDevice() != first, 30000);
    } else {
        picked = (first + 1) % devices;
        m_app->click(m_app->waitForItem("deviceCard", "serial", m_serials[picked]));
        QCOMPARE(selectedDevice(), picked);
    }
    const QString done = what == "install" ? "Install done 3 files!" : "Shell completed!";
    QTRY_VERIFY_WITH_TIMEOUT(m_app->snackbarText().startsWith(done), 120000);
    const QString message = m_app->snackbarText();
    for (int i = 0; i < devices; ++i) {
        if (i == first || i == picked)
            continue;
        // Nothing reached a device that nobody gave the run.
        const QString log = commandLog(i);
        // These strings cover the steps of both kinds of run: the install command, the two
        // packages that are cleared or removed, and the property that is read.
        for (const char *sent : {"package 'install'", "com.example.notes", "com.example.reader", "ro.product.model"})
            QVERIFY2(!log.contains(QLatin1String(sent)), qPrintable(m_serials[i] + " got " + sent + ":\n" + log));
    }
    if (event == "picked") {
        // The user's pick took the rest, and the message names both devices.
        QVERIFY(commandLog(picked).contains("com.example.reader"));
        QVERIFY(!commandLog(first).contains("com.example.reader"));
        QCOMPARE(message,
                 QStringLiteral("Install done 3 files! 3 installed; on %1, then %2").arg(serial, m_serials[picked]));
    } else if (what == "install") {
        // The closing message says why the rest failed.
        QVERIFY2(message.startsWith("Install done 3 files! (3 failed) " + serial + " is no longer connected, "),
                 qPrintable(message));
        QVERIFY(!commandLog(first).contains("com.example.reader"));
    } else {
        // The line in flight may end well or not as the connection drops.
        QVERIFY2(message.startsWith("Shell completed! (")
                     && message.contains(") " + serial + " is no longer connected, "),
                 qPrintable(message));
    }
}

void TestInstallDevice::listFollowsDevicesWithoutAPress()
{
    MyHomePageState::setDeviceTracking(true);
    startApp();
    QObject *home = m_app->homeState();
    // Pick device 1, then disconnect it from a terminal: the list and the
    // selection follow, with no scan pressed.
    home->setProperty("selectedSerial", m_serials[1]);
    // The newly set selection must be usable before the device is taken away, or the checks after
    // it would show nothing about the change.
    QVERIFY(home->property("selectedReady").toBool());
    QVERIFY(m_devices.disconnect(1));
    QTRY_VERIFY_WITH_TIMEOUT(!listed().contains(m_serials[1]), 30000);
    QCOMPARE(listed().size(), devices - 1);
    // Which of the two remaining devices is selected is not fixed; it just has to be one that is
    // listed and ready.
    QVERIFY(listed().contains(home->property("selectedSerial").toString()));
    QVERIFY(home->property("selectedReady").toBool());
    // A device connected again appears by itself, and the selection stays.
    const QString selected = home->property("selectedSerial").toString();
    QVERIFY(m_devices.connect(1));
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(m_serials[1]), 30000);
    // The returning device must not take the selection back, even though it held it before.
    QCOMPARE(home->property("selectedSerial").toString(), selected);
}

void TestInstallDevice::problemsSheetAndRemedies()
{
    // Four files the device refuses: an older build (as pm sees it), one
    // signed with another key, a test-only build and an unsigned one.
    buildApk(file("down.apk"), "com.example.down", 8);
    buildApk(file("key.apk"), "com.example.key", 2);
    buildApk(file("testonly.apk"), "com.example.testonly", 1);
    buildApk(file("unsigned.apk"), "com.example.unsigned", 1);
    for (int i = 0; i < devices; ++i) {
        QJsonObject db = database(i);
        QJsonArray packages = db["packages"].toArray();
        // The installed build of down is 7 and the APK is 8, so the app has no reason of its own
        // to skip the file. The refusal comes from the device's table below, keyed by package
        // name.
        for (const auto &[name, version] : {std::pair{"com.example.down", 7}, std::pair{"com.example.key", 1}})
            packages.append(QJsonObject{{"name", name},
                                        {"versionCode", version},
                                        {"versionName", QString::number(version)},
                                        {"kind", "user"},
                                        {"codePath", QStringLiteral("/data/app/%1-1").arg(name)}});
        db["packages"] = packages;
        db["refusals"] = QJsonObject{{"com.example.down", "INSTALL_FAILED_VERSION_DOWNGRADE"},
                                     {"com.example.key", "INSTALL_FAILED_UPDATE_INCOMPATIBLE"},
                                     {"com.example.testonly", "INSTALL_FAILED_TEST_ONLY"},
                                     {"com.example.unsigned", "INSTALL_PARSE_FAILED_NO_CERTIFICATES"}};
        writeDatabase(i, db);
    }
    const QStringList files{file("down.apk"), file("key.apk"), file("testonly.apk"), file("unsigned.apk")};
    m_chooser->answers.enqueue(files);
    startApp();
    const int target = selectedDevice();
    const QString serial = m_serials[target];
    m_app->click("titleButton");
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(), QStringLiteral("Install done 4 files! (4 failed)"), 60000);
    // Each failure's line: the file, the device, the cause, pm's code and what to do.
    const QStringList &console = m_rec->console;
    QVERIFY2(console.contains("Error: " + file("down.apk") + " on " + serial
                              + ": older than the installed build (INSTALL_FAILED_VERSION_DOWNGRADE); install it as "
                                "an older build, or uninstall the installed one first"),
             qPrintable(console.join('\n')));
    QVERIFY(console.contains("Error: " + file("unsigned.apk") + " on " + serial
                             + ": the APK is not signed (INSTALL_PARSE_FAILED_NO_CERTIFICATES); sign it (apksigner, or "
                               "a debug build from the IDE), then install again"));

    QTRY_VERIFY(m_app->shown("snackbarDetails"));
    m_app->click("snackbarDetails");
    QTRY_VERIFY(m_app->find("problemsPage"));
    QVERIFY(m_app->waitStackIdle());
    struct Expected {
        QString cause;
        QString remedy;
    };
    // In the order of the chosen files, since row numbers index both lists. An empty remedy means
    // that the row must show no remedy button.
    const QList<Expected> expected{
        {"older than the installed build (INSTALL_FAILED_VERSION_DOWNGRADE)", "Install the older build"},
        {"signed with a different key than the installed build (INSTALL_FAILED_UPDATE_INCOMPATIBLE)",
         "Uninstall and install"},
        {"built as a test-only APK (INSTALL_FAILED_TEST_ONLY)", "Install as test build"},
        {"the APK is not signed (INSTALL_PARSE_FAILED_NO_CERTIFICATES)", ""},
    };
    // Looks the item up anew on each call and keeps no pointer, because a row may be rebuilt when
    // its state changes. Gives null when the row or the named part is missing, so callers check
    // once before they read from it.
    const auto part = [this](int row, const QString &name) -> QQuickItem * {
        QQuickItem *card = m_app->waitForItem(QStringLiteral("problemRow_%1").arg(row), "visible", true);
        if (!card)
            return nullptr;
        const QList<QObject *> found = findAll(card, name);
        return found.isEmpty() ? nullptr : qobject_cast<QQuickItem *>(found.first());
    };
    for (int row = 0; row < expected.size(); ++row) {
        QVERIFY(part(row, "problemFile"));
        QCOMPARE(part(row, "problemFile")->property("text").toString(), files[row]);
        QCOMPARE(part(row, "problemCause")->property("text").toString(), expected[row].cause);
        QVERIFY(part(row, "problemWhatToDo")->isVisible());
        QCOMPARE(part(row, "problemRemedy")->isVisible(), !expected[row].remedy.isEmpty());
        if (!expected[row].remedy.isEmpty())
            QCOMPARE(part(row, "problemRemedy")->property("text").toString(), expected[row].remedy);
    }
    // Screenshots under Xvfb when asked for (BRINDLE_SHOT_DIR), for a person to look at.
    const auto shot = [this](const QString &name) {
        if (!qEnvironmentVariableIsSet("BRINDLE_SHOT_DIR"))
            return;
        // The spy is set up before the update is requested, so the frame cannot be swapped
        // unnoticed. Only then is the window grabbed, with its latest state drawn.
        QSignalSpy frame(m_app->window(), &QQuickWindow::frameSwapped);
        m_app->window()->update();
        QVERIFY(frame.wait());
        m_app->window()->grabWindow().save(qEnvironmentVariable("BRINDLE_SHOT_DIR") + "/" + name + ".png");
    };
    shot("problems");

    const auto installed = [this, target](const QString &name) {
        // An entry without an "installed" key counts as installed, which is what the default of
        // true means. A package that is absent altogether would pass on that default too, so
        // emptiness is checked as well.
        return package(target, name)["installed"].toBool(true) && !package(target, name).isEmpty();
    };
    // A remedy that worked turns the text of the cause into "installed" and leaves the row in
    // place, so row numbers stay usable throughout.
    const auto finished = [&](int row) {
        return part(row, "problemCause") && part(row, "problemCause")->property("text").toString() == "installed";
    };
    // Install the older build: the same file with -d.
    m_app->click(part(0, "problemRemedy"));
    QTRY_VERIFY_WITH_TIMEOUT(finished(0), 30000);
    // The version moved from 7 to 8, so the device took the file and the row did not just change
    // its text.
    QCOMPARE(package(target, "com.example.down")["versionCode"].toInt(), 8);
    QVERIFY2(commandLog(target).contains("'install' '-r' '-d' -S "), qPrintable(commandLog(target)));

    // Uninstall and install: asked first, naming the package and the device.
    const auto uninstalled = [this, target] {
        // Both words must be in the same line. The package name alone also appears in other
        // commands, such as a query for its installed version.
        const QStringList lines = commandLog(target).split('\n');
        return std::any_of(lines.cbegin(), lines.cend(),
                           [](const QString &l) { return l.contains("uninstall") && l.contains("com.example.key"); });
    };
    m_app->click(part(1, "problemRemedy"));
    QTRY_VERIFY(m_app->find("confirmDialog") && m_app->find("confirmDialog")->property("opened").toBool());
    // Nothing may be removed until the question is answered.
    QVERIFY(!uninstalled());
    shot("problems-uninstall-question");
    const QString question = m_app->answerConfirmation(true);
    QVERIFY2(question.contains("com.example.key") && question.contains(serial), qPrintable(question));
    QTRY_VERIFY_WITH_TIMEOUT(finished(1), 30000);
    QVERIFY(uninstalled());
    // The old build was 1, so 2 shows that the install followed the uninstall.
    QCOMPARE(package(target, "com.example.key")["versionCode"].toInt(), 2);

    // Install as test build: -t.
    m_app->click(part(2, "problemRemedy"));
    QTRY_VERIFY_WITH_TIMEOUT(finished(2), 30000);
    QVERIFY(installed("com.example.testonly"));
    QVERIFY(commandLog(target).contains("'install' '-r' '-t' -S "));
    // The unsigned one stays refused, and the other devices got nothing.
    QVERIFY(package(target, "com.example.unsigned").isEmpty());
    for (int i = 0; i < devices; ++i) {
        if (i != target)
            QVERIFY(package(i, "com.example.testonly").isEmpty());
    }

    // Open log lands on the unsigned file's failing line (the last row, scrolled to).
    QVERIFY(QMetaObject::invokeMethod(m_app->find("problemList"), "positionViewAtEnd"));
    // The row must be scrolled into view before it is clicked, and the list needs a moment to get
    // there.
    QTRY_VERIFY(m_app->find("problemList")->property("atYEnd").toBool());
    shot("problems-after-remedies");
    m_app->click(part(3, "problemOpenLog"));
    QTRY_VERIFY(m_app->find("logPage"));
    QVERIFY(m_app->waitStackIdle());
    const int sequence = m_app->find("logPage")->property("startSequence").toInt();
    QVERIFY(sequence >= 0);
    const brindle::ConsoleLog *log = brindle::ConsoleLog::instance();
    // The page gives a running number that also counts lines the log has since dropped, while at()
    // takes a position among those kept. With number 120 and 20 lines dropped, the line is at
    // position 100.
    const QString line = log->at(sequence - log->dropped());
    QVERIFY2(line.startsWith("Error: " + file("unsigned.apk") + " on " + serial + ": the APK is not signed"),
             qPrintable(line));
    // The view shows that line.
    const auto showsLine = [&] {
        // The rows are collected again at each try, because the page may still be scrolling to the
        // line.
        const QList<QObject *> rows = findAll(m_app->window(), "logLine");
        return std::any_of(rows.cbegin(), rows.cend(), [&](QObject *o) {
            auto *item = qobject_cast<QQuickItem *>(o);
            return item && item->isVisible() && o->property("text").toString() == line;
        });
    };
    QTRY_VERIFY(showsLine());
}

// The test defined below still runs: the macro needs the class, which declares that slot, and not
// the function bodies.
BRINDLE_GUI_TEST_MAIN(TestInstallDevice)
void TestInstallDevice::resultsAcrossFourDevices()
{
    // A fourth phone whose user never accepts the key.
    const int lockedDevice = m_devices.add({"--unauthorized"});
    QVERIFY2(lockedDevice >= 0, qPrintable(m_devices.error()));
    const QString locked = m_devices.serial(lockedDevice);
    // Removes the extra phone however the test ends, so that later work finds the usual three
    // devices.
    const auto removeLocked = qScopeGuard([&] { m_devices.remove(lockedDevice); });
    // Device 2 goes away during its first install; device 3 refuses notes
    // as a downgrade (lifted by -d).
    for (int i = 0; i < devices; ++i) {
        // Each version is one below that of its APK, so no file is skipped and every pair ends as
        // installed or failed.
        setPackageVersion(i, "com.example.fresh", 0);
        setPackageVersion(i, "com.example.notes", 41);
        setPackageVersion(i, "com.example.reader", 2);
    }
    QJsonObject db = database(2);
    db["refusals"] = QJsonObject{{"com.example.notes", "INSTALL_FAILED_VERSION_DOWNGRADE"}};
    writeDatabase(2, db);
    setDelays(1, QJsonObject{{"install", 30}});
    const QStringList files{file("fresh.apk"), file("notes.apk"), file("reader.apk")};
    m_chooser->answers.enqueue(files);

    MyHomePageState::setDeviceTracking(true);
    startApp();
    QObject *home = m_app->homeState();
    // The unauthorized phone is not in the normal list, which is why startApp() still finds
    // exactly three devices. It must be known here before the batch starts, or the table would
    // lack its column.
    QTRY_VERIFY_WITH_TIMEOUT(home->property("waitingDevices").toStringList().join('\n').contains(locked), 30000);
    openPickerAndInstallOnAll();
    QTRY_VERIFY_WITH_TIMEOUT(commandLog(1).contains("package 'install'"), 30000);
    // While it runs, the status line opens the table.
    QTRY_VERIFY(m_app->shown("resultsButton"));
    // Gone as a cable pulled out: adb drops it at once.
    QVERIFY(m_devices.disconnect(1));
    // Three files on four devices make 12 pairs. The lost device and the locked phone fail all
    // three each, and the third device refuses notes: 7 failures, which leaves 5 installed.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(),
                              QStringLiteral("Install done 3 files on 4 devices! (7 failed) 5 installed"), 120000);

    auto *results = home->property("results").value<BatchResultsModel *>();
    QVERIFY(results);
    QCOMPARE(results->rowCount(), 3);
    QCOMPARE(results->columnCount(), 4);
    // Columns follow the app's own device order, so each serial is mapped to its column once and
    // the checks below ask by serial.
    QMap<QString, int> column;
    for (int c = 0; c < 4; ++c)
        column[results->data(results->index(0, c), BatchResultsModel::SerialRole).toString()] = c;
    // The unauthorized phone comes last, with a heading of its own.
    QCOMPARE(column.value(locked), 3);
    QCOMPARE(results->deviceName(column[m_serials[0]]), "FakePhone1\n" + m_serials[0]);
    // Pass only serials that are in the map. For an unknown one, operator[] would insert column 0
    // and the answer would silently be that of the first device.
    const auto state = [&](int row, const QString &serial) {
        return results->data(results->index(row, column[serial]), BatchResultsModel::StateRole).toString();
    };
    const auto cause = [&](int row, const QString &serial) {
        return results->data(results->index(row, column[serial]), BatchResultsModel::CauseRole).toString();
    };
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(state(row, m_serials[0]), QStringLiteral("installed"));
        QCOMPARE(state(row, m_serials[1]), QStringLiteral("failed"));
        QCOMPARE(state(row, locked), QStringLiteral("failed"));
        QVERIFY2(cause(row, locked).contains("unauthorized: accept the prompt on the phone"),
                 qPrintable(cause(row, locked)));
        QCOMPARE(state(row, m_serials[2]), row == 1 ? QStringLiteral("failed") : QStringLiteral("installed"));
    }
    QVERIFY(cause(2, m_serials[1]).startsWith("not installed, the device went away: "));
    // This index is used again after the remedy is chosen, so the table must keep its rows and
    // columns until then.
    const QModelIndex downgrade = results->index(1, column[m_serials[2]]);
    QCOMPARE(results->data(downgrade, BatchResultsModel::CodeRole).toString(),
             QStringLiteral("INSTALL_FAILED_VERSION_DOWNGRADE"));
    QCOMPARE(results->data(downgrade, BatchResultsModel::RemedyRole).toString(),
             QStringLiteral("Install the older build"));

    // Details opens the table; the refused cell offers its remedy.
    QTRY_VERIFY(m_app->shown("snackbarDetails"));
    m_app->click("snackbarDetails");
    QTRY_VERIFY(m_app->shown("resultsPage"));
    QVERIFY(m_app->waitStackIdle());
    QCOMPARE(m_app->find("resultsSummary")->property("text").toString(),
             QStringLiteral("5 installed \u00b7 0 skipped \u00b7 7 failed"));
    // Cells are named by row and column. Row 1 is notes, and the column is the refusing device's,
    // wherever that was placed.
    const QString refusedCell = QStringLiteral("cell_1_%1").arg(column[m_serials[2]]);
    QTRY_VERIFY(m_app->shown(refusedCell));
    m_app->click(refusedCell);
    QTRY_VERIFY(m_app->shown("detailRemedy"));
    QCOMPARE(m_app->find("detailCause")->property("text").toString(),
             QStringLiteral("older than the installed build (INSTALL_FAILED_VERSION_DOWNGRADE)"));
    m_app->click("detailRemedy");
    // Choosing a remedy here marks the cell and installs nothing yet. The reports below still
    // compare equal to the table, and the install with -d is counted after Retry failed.
    QTRY_VERIFY(results->data(downgrade, BatchResultsModel::RemedyChosenRole).toBool());

    // The reports list every pair.
    const QString csvPath = m_temp.filePath("report.csv");
    const QString jsonPath = m_temp.filePath("report.json");
    // Save report…: the name's ending decides, whichever type was picked.
    m_chooser->saveAnswers.enqueue(FileChooser::SaveChoice{csvPath, 1});
    // The number is the file type picked in the dialog. It contradicts the name's ending in both
    // answers, so a save that followed the type would write the wrong format.
    m_chooser->saveAnswers.enqueue(FileChooser::SaveChoice{jsonPath, 0});
    m_app->click("saveReportButton");
    QTRY_VERIFY(QFile::exists(csvPath));
    m_app->click("saveReportButton");
    QTRY_VERIFY(QFile::exists(jsonPath));
    QFile csv(csvPath), json(jsonPath);
    QVERIFY(csv.open(QIODevice::ReadOnly) && json.open(QIODevice::ReadOnly));
    const QStringList csvLines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // One heading line and one line for each of the 12 pairs.
    QCOMPARE(csvLines.size(), 1 + 12);
    const QJsonArray pairs = QJsonDocument::fromJson(json.readAll()).array();
    QCOMPARE(pairs.size(), 12);
    // Twelve entries could still hold one pair twice. The set keeps distinct pairs, so its final
    // size of 12 shows that none is missing.
    QSet<QString> seen;
    for (const QJsonValue &v : pairs) {
        const QJsonObject pair = v.toObject();
        const int row = int(files.indexOf(pair["file"].toString()));
        QVERIFY(row >= 0);
        QCOMPARE(pair["outcome"].toString(), state(row, pair["serial"].toString()));
        seen.insert(pair["file"].toString() + ' ' + pair["serial"].toString());
        // The CSV says the same of the pair (its quoting is tested on its own).
        QStringList fields;
        // The keys are in the order of the CSV columns, because the joined fields must equal a
        // complete line of that file.
        for (const char *key : {"file", "serial", "model", "outcome", "cause", "code"})
            fields.append(brindle::csvField(pair[key].toString()));
        QVERIFY2(csvLines.contains(fields.join(',')), qPrintable(fields.join(',')));
    }
    QCOMPARE(seen.size(), 12);
    m_app->click("copyReportButton");
    // The file was read to its end above, so it must be rewound. Otherwise the clipboard would be
    // compared with nothing.
    csv.seek(0);
    QCOMPARE(QGuiApplication::clipboard()->text().toUtf8(), csv.readAll());

    // The device comes back; Retry failed runs only the failed cells.
    QTRY_VERIFY_WITH_TIMEOUT(!listed().contains(m_serials[1]), 30000);
    // The delay goes first; otherwise each of the three installs on the returned device would be
    // held for 30 seconds again.
    setDelays(1, {});
    QVERIFY(m_devices.connect(1));
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(m_serials[1]), 30000);
    // commandLog() counts from the start of the test and would include the first batch. These
    // offsets separate the retry from it.
    QList<qint64> before;
    for (int i = 0; i < devices; ++i)
        before.append(m_devices.commandLogSize(i));
    const auto since = [&](int device) { return m_devices.commandLog(device, before[device]); };
    m_app->click("retryFailedButton");
    // Seven cells had failed. The returned device installs its three files and the third device
    // takes notes, which makes 4; the locked phone fails its three again. The first device had no
    // failures, so the message speaks of 3 devices.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(),
                              QStringLiteral("Retry done 3 files on 3 devices! (3 failed) 4 installed"), 120000);
    // The quotes are part of the search, so an uninstall command is not counted as an install.
    QCOMPARE(since(0).count("'install'"), 0);
    QCOMPARE(since(1).count("'install'"), 3);
    QCOMPARE(since(2).count("'install'"), 1);
    QVERIFY2(since(2).contains("-d"), qPrintable(since(2)));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(state(row, m_serials[1]), QStringLiteral("installed"));
        QCOMPARE(state(row, m_serials[2]), QStringLiteral("installed"));
        QCOMPARE(state(row, locked), QStringLiteral("failed"));
    }
    QCOMPARE(package(2, "com.example.notes")["versionCode"].toInt(), 42);
}

#include "tst_install_device.moc"
