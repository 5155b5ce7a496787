#include "myhomepagestate.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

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
    void batchOnAllDevices();
    void droppedFilesGoToTheSelectedDevice();
    void scriptThroughTheDevice();
    void stopEndsTheRunsInFlight_data();
    void stopEndsTheRunsInFlight();
    void deviceGoneMidBatch();
    void listFollowsDevicesWithoutAPress();

private:
    static constexpr int devices = 3;
    QTemporaryDir m_state;
    QTemporaryDir m_files;
    // The installer's temporary folders go here, so that a leftover is ours.
    QTemporaryDir m_temp;
    QString m_script;
    QStringList m_serials;
    QStringList m_dirs;
    QList<qint64> m_pids;
    bool m_started = false;
    std::unique_ptr<AppUnderTest> m_app;
    std::unique_ptr<FakeFileChooser> m_chooser;
    std::unique_ptr<Recorder> m_rec;

    QString file(const QString &name) const { return m_files.filePath(name); }
    void buildApk(const QString &path, const QString &package, int versionCode, const QString &split = {},
                  int minSdk = 21);
    QJsonObject database(int device) const;
    void writeDatabase(int device, const QJsonObject &db);
    void setDelays(int device, const QJsonObject &delays);
    void setPackageVersion(int device, const QString &package, int versionCode);
    void setProperty(int device, const QString &key, const QString &value);
    QJsonObject package(int device, const QString &name) const;
    // The device's commands since this test function began.
    QString commandLog(int device) const;
    QList<qint64> m_logStart;
    void openPickerAndInstallOnAll();
    void startApp();
    QStringList listed() const { return m_app->homeState()->property("deviceSerials").toStringList(); }
    // The fake device (0-based, as in the environment) of a serial.
    int deviceOf(const QString &serial) const { return int(m_serials.indexOf(serial)); }
    int selectedDevice() const { return deviceOf(m_app->homeState()->property("selectedSerial").toString()); }
};

void TestInstallDevice::buildApk(const QString &path, const QString &package, int versionCode, const QString &split,
                                 int minSdk)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString manifest = path + ".xml";
    QFile out(manifest);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"%1\"%2"
                             " android:versionCode=\"%3\" android:versionName=\"%3.0\"><uses-sdk "
                             "android:minSdkVersion=\"%4\" android:targetSdkVersion=\"30\"/><application/></manifest>")
                  .arg(package, split.isEmpty() ? QString() : " split=\"" + split + "\"")
                  .arg(versionCode)
                  .arg(minSdk)
                  .toUtf8());
    out.close();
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
    m_script = QFINDTESTDATA("fakedevice/adb-env.sh");
    QVERIFY(!m_script.isEmpty());
    QVERIFY(m_state.isValid() && m_files.isValid() && m_temp.isValid());
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(m_script, {"start", m_state.path(), QString::number(devices)});
    QVERIFY(start.waitForFinished(180000));
    if (start.exitCode() == 77)
        QSKIP("the fake devices cannot start here (no adb or python3)");
    QCOMPARE(start.exitCode(), 0);
    m_started = true;
    // The private adb server and keys, for every adb the program starts.
    QFile env(m_state.path() + "/env");
    QVERIFY(env.open(QIODevice::ReadOnly));
    for (const QByteArray &line : env.readAll().split('\n')) {
        if (!line.startsWith("export "))
            continue;
        const QByteArray assignment = line.mid(7);
        const qsizetype eq = assignment.indexOf('=');
        QByteArray value = assignment.mid(eq + 1);
        if (value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        qputenv(assignment.left(eq), value);
    }
    qunsetenv("ANDROID_SERIAL");
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    for (int i = 1; i <= devices; ++i) {
        m_serials.append(qEnvironmentVariable(qPrintable(QStringLiteral("FAKEDEVICE_SERIAL_%1").arg(i))));
        m_dirs.append(qEnvironmentVariable(qPrintable(QStringLiteral("FAKEDEVICE_DIR_%1").arg(i))));
        m_pids.append(qEnvironmentVariable(qPrintable(QStringLiteral("FAKEDEVICE_PID_%1").arg(i))).toLongLong());
        QVERIFY(!m_serials.last().isEmpty() && m_pids.last() > 0);
    }

    buildApk(file("notes.apk"), "com.example.notes", 42);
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
    for (const char *name : {"base-master.apk", "base-arm64_v8a.apk", "base-x86.apk", "base-xxhdpi.apk"}) {
        QFile apk(parts + "/" + QLatin1String(name));
        QVERIFY(apk.open(QIODevice::ReadOnly));
        entries.append({QStringLiteral("splits/") + QLatin1String(name), apk.readAll()});
    }
    QVERIFY(writeZip(file("Game.APKS"), entries));
    // An XAPK: manifest.json lists the APKs, an expansion file beside them.
    buildApk(parts + "/atlas.apk", "com.example.atlas", 5);
    buildApk(parts + "/atlas-en.apk", "com.example.atlas", 5, "config.en");
    QFile atlas(parts + "/atlas.apk"), atlasEn(parts + "/atlas-en.apk");
    QVERIFY(atlas.open(QIODevice::ReadOnly) && atlasEn.open(QIODevice::ReadOnly));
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

void TestInstallDevice::cleanupTestCase()
{
    m_app.reset();
    if (m_started)
        QProcess::execute(m_script, {"stop", m_state.path()});
}

void TestInstallDevice::init()
{
    failOnWarnings();
    m_chooser = std::make_unique<FakeFileChooser>();
    m_rec = std::make_unique<Recorder>();
    m_logStart.clear();
    for (const QString &dir : std::as_const(m_dirs))
        m_logStart.append(QFileInfo(dir + "/commands.log").size());
}

void TestInstallDevice::cleanup()
{
    m_app.reset();
    MyHomePageState::setDeviceTracking(false);
    m_rec.reset();
    m_chooser.reset();
    for (int i = 0; i < devices; ++i)
        setDelays(i, {});
}

void TestInstallDevice::startApp()
{
    m_app = std::make_unique<AppUnderTest>();
    // adb lists them in its own order.
    QTRY_VERIFY_WITH_TIMEOUT(listed().size() == devices, 20000);
    QStringList sorted = listed();
    sorted.sort();
    QStringList expected = m_serials;
    expected.sort();
    QCOMPARE(sorted, expected);
    m_rec->watchStatus(m_app->homeState());
}

QJsonObject TestInstallDevice::database(int device) const
{
    QFile db(m_dirs[device] + "/packages.json");
    if (!db.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(db.readAll()).object();
}

void TestInstallDevice::writeDatabase(int device, const QJsonObject &db)
{
    // The device re-reads it at every command; replaced at once, as it does.
    const QString path = m_dirs[device] + "/packages.json";
    QFile out(path + ".new");
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(db).toJson());
    out.close();
    QVERIFY(std::rename(qPrintable(path + ".new"), qPrintable(path)) == 0);
}

void TestInstallDevice::setDelays(int device, const QJsonObject &delays)
{
    QJsonObject db = database(device);
    db["delays"] = delays;
    writeDatabase(device, db);
}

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

void TestInstallDevice::setProperty(int device, const QString &key, const QString &value)
{
    QJsonObject db = database(device);
    QJsonObject properties = db["properties"].toObject();
    properties[key] = value;
    db["properties"] = properties;
    writeDatabase(device, db);
}

QJsonObject TestInstallDevice::package(int device, const QString &name) const
{
    for (const QJsonValue &p : database(device)["packages"].toArray()) {
        if (p.toObject()["name"].toString() == name)
            return p.toObject();
    }
    return {};
}

QString TestInstallDevice::commandLog(int device) const
{
    QFile log(m_dirs[device] + "/commands.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(m_logStart.value(device));
    return QString::fromUtf8(log.readAll());
}

void TestInstallDevice::openPickerAndInstallOnAll()
{
    QTRY_VERIFY(m_app->shown("selectDeviceAction"));
    m_app->click("selectDeviceAction");
    QTRY_VERIFY(m_app->find("devicePicker") && m_app->find("devicePicker")->property("opened").toBool());
    // Each serial with its model under it, from `adb devices -l`.
    for (int i = 0; i < devices; ++i) {
        const QString serial = m_app->find(QStringLiteral("pickSerial_%1").arg(i))->property("text").toString();
        QCOMPARE(serial, listed()[i]);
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
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(), QStringLiteral("Install done 6 files on 3 devices! (4 failed)"),
                              120000);
    QVERIFY(!m_app->shown("stopButton"));
    QCOMPARE(m_app->homeState()->property("statusText").toString(), QString());
    QVERIFY(std::any_of(m_rec->values.cbegin(), m_rec->values.cend(),
                        [&](const QString &v) { return v.startsWith(m_serials[2] + ": Install "); }));

    const QStringList &console = m_rec->console;
    const auto said = [&console](const QString &line) { return console.contains(line); };
    // Skipped on device 2 only, refused on device 3 only, the text file on each.
    QVERIFY(said(m_serials[1] + ": ignore " + file("notes.apk")));
    QVERIFY(!said(m_serials[0] + ": ignore " + file("notes.apk")));
    const QString refused = m_serials[2] + ": Error: " + file("maps.apk") + ": ";
    QVERIFY2(
        std::any_of(console.cbegin(), console.cend(),
                    [&](const QString &l) { return l.startsWith(refused) && l.contains("INSTALL_FAILED_OLDER_SDK"); }),
        qPrintable(console.join('\n')));
    for (const QString &serial : m_serials)
        QVERIFY(said(serial + ": Error: " + file("notes.txt") + ": not an APK file or APK set, not installable"));

    // What the devices' databases say now.
    for (int i = 0; i < devices; ++i) {
        QCOMPARE(package(i, "com.example.notes")["versionCode"].toInt(), i == 1 ? 50 : 42);
        QCOMPARE(package(i, "org.example.maps")["versionCode"].toInt(), i == 2 ? 310 : 311);
        QCOMPARE(package(i, "com.example.fresh")["versionCode"].toInt(), 1);
        const QJsonObject game = package(i, "com.example.game");
        QCOMPARE(game["versionCode"].toInt(), 58);
        QCOMPARE(game["splits"].toArray().toVariantList(), (QVariantList{"config.arm64_v8a", "config.xxhdpi"}));
        const QJsonObject atlasRecord = package(i, "com.example.atlas");
        QCOMPARE(atlasRecord["versionCode"].toInt(), 5);
        QCOMPARE(atlasRecord["splits"].toArray().toVariantList(), QVariantList{"config.en"});
        QFile obb(m_dirs[i] + "/files/sdcard/Android/obb/com.example.atlas/main.5.com.example.atlas.obb");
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
    QCOMPARE(package(target, "com.example.reader")["versionCode"].toInt(), 2);
    // As a file manager drops them: file URLs in the drag's data.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file("reader.apk")), QUrl::fromLocalFile(file("notes.txt")),
                  QUrl("https://example.com/a.apk")});
    QQuickWindow *window = m_app->window();
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);

    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(), QStringLiteral("Install done 3 files! (2 failed)"), 60000);
    QCOMPARE(package(target, "com.example.reader")["versionCode"].toInt(), 3);
    QCOMPARE(package(other, "com.example.reader")["versionCode"].toInt(), 2);
    QVERIFY(m_rec->console.contains("Error: " + file("notes.txt") + ": not an APK file or APK set, not installable"));
    QVERIFY(m_rec->console.contains("Error: https://example.com/a.apk: not a file on this computer, not installable"));
}

void TestInstallDevice::scriptThroughTheDevice()
{
    const QString script = file("script.txt");
    QFile out(script);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("shell getprop ro.product.model\r\nshell pm list package -3\r\nshell no-such-tool\r\n");
    out.close();
    m_chooser->answers.enqueue(QStringList{script});
    startApp();
    m_app->click("loadShellAction");
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackbarText(), QStringLiteral("Shell completed! (1 failed)"), 60000);
    const int target = selectedDevice();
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
    QTRY_VERIFY_WITH_TIMEOUT(commandLog(selectedDevice()).contains(waiting), 30000);
    QTRY_VERIFY(m_app->shown("stopButton"));
    m_app->click("stopButton");

    const QString expected = what == "all" ? "Install stopped after 0 files on 3 devices!"
        : what == "one"                    ? "Install stopped after 0 files!"
                                           : "Shell stopped!";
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
    for (int i = 0; i < devices; ++i)
        setPackageVersion(i, "com.example.fresh", 0);
    m_chooser->answers.enqueue(QStringList{file("fresh.apk"), file("notes.apk"), file("reader.apk")});
    startApp();
    openPickerAndInstallOnAll();
    QTRY_VERIFY_WITH_TIMEOUT(commandLog(1).contains("package 'install'"), 30000);
    QCOMPARE(::kill(pid_t(m_pids[1]), SIGUSR1), 0);

    QTRY_VERIFY_WITH_TIMEOUT(m_app->snackbarText().startsWith("Install done 3 files on 3 devices! ("), 120000);
    QCOMPARE(m_app->snackbarText(), QStringLiteral("Install done 3 files on 3 devices! (3 failed)"));
    const QStringList &console = m_rec->console;
    // The file after the one in flight meets the gone device; the one after
    // that is not even tried.
    const QString prefix = m_serials[1] + ": Error: ";
    const auto logged = [&console](const QString &start, const QString &part) {
        return std::any_of(console.cbegin(), console.cend(),
                           [&](const QString &l) { return l.startsWith(start) && l.contains(part); });
    };
    QVERIFY2(logged(prefix + file("notes.apk") + ": ", "device offline")
                 || logged(prefix + file("notes.apk") + ": ", "not found"),
             qPrintable(console.join('\n')));
    QVERIFY(logged(prefix + file("reader.apk") + ": not installed, the device went away: ", "device"));
    QVERIFY(!commandLog(1).contains("com.example.reader"));
    for (int i : {0, 2})
        QCOMPARE(package(i, "com.example.fresh")["versionCode"].toInt(), 1);
    // Back again for whatever runs after.
    setDelays(1, {});
    QCOMPARE(::kill(pid_t(m_pids[1]), SIGUSR2), 0);
}

void TestInstallDevice::listFollowsDevicesWithoutAPress()
{
    MyHomePageState::setDeviceTracking(true);
    startApp();
    QObject *home = m_app->homeState();
    // Pick device 1, then disconnect it from a terminal: the list and the
    // selection follow, with no scan pressed.
    home->setProperty("selectedSerial", m_serials[1]);
    QVERIFY(home->property("selectedReady").toBool());
    QCOMPARE(QProcess::execute("adb", {"disconnect", m_serials[1]}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!listed().contains(m_serials[1]), 30000);
    QCOMPARE(listed().size(), devices - 1);
    QVERIFY(listed().contains(home->property("selectedSerial").toString()));
    QVERIFY(home->property("selectedReady").toBool());
    // A device connected again appears by itself, and the selection stays.
    const QString selected = home->property("selectedSerial").toString();
    QCOMPARE(QProcess::execute("adb", {"connect", m_serials[1]}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(m_serials[1]), 30000);
    QCOMPARE(home->property("selectedSerial").toString(), selected);
}

BRINDLE_GUI_TEST_MAIN(TestInstallDevice)
#include "tst_install_device.moc"
