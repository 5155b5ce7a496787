// SPDX-License-Identifier: Apache-2.0
#include "tools/adboutput.h"
#include "install/apkset.h"
#include "tools/commands.h"
#include "tools/errors.h"
#include "testsupport.h"
#include "install/ziparchive.h"

// How an APK set is read: entry names, the XAPK manifest, ABI splits, and
// the zip archive itself, good and hostile.
using namespace brindle;

// Checks the chain that turns an APK set into adb commands: archive entries become a plan of base,
// splits and OBB files, the device's ABI list picks among the splits, and command builders give
// the argument lists. Qt Test runs the private slots in the order declared, and a slot ending in
// _data fills the table over which its namesake runs once per row. Refusals are expected as a
// thrown Failure whose message holds a given fragment. The tests share nothing but one temporary
// folder, where the zip tests each use file names of their own, so no test needs another to have
// run first.
class TestApkSet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitAbi_data();
    void splitAbi();
    void abiList();
    void unsafeNames_data();
    void unsafeNames();
    void plan_data();
    void plan();
    void refusedSets_data();
    void refusedSets();
    void splitsForDevice_data();
    void splitsForDevice();
    void noSplitForTheDevice();
    void suffixes_data();
    void suffixes();
    void deviceModels();
    void deviceGoneTexts_data();
    void deviceGoneTexts();
    void setCommandLines();
    void zipEntriesAndExtraction();
    void notAZip();
    void declaredSizeOverTheLimit();

private:
    // Lives as long as the test object and is deleted with it, so a test that fails half-way needs
    // no clean-up of its own.
    QTemporaryDir m_dir;
    static QList<SetEntry> entries(const QStringList &names);
};

// Keeps the order of the names, so an entry's index equals its name's position. The tests rely on
// this when they turn the indexes in a plan back into names.
QList<SetEntry> TestApkSet::entries(const QStringList &names)
{
    QList<SetEntry> list;
    for (const QString &name : names)
        list.append(SetEntry{name, 100});
    return list;
}

// An ABI counts only as a whole token. In the rows that match, it follows a dash, dot or
// underscore and is followed by a dot, an underscore or the end of the name.
void TestApkSet::splitAbi_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("abi");
    QTest::newRow("bundletool arm64") << "splits/base-arm64_v8a.apk"
                                      << "arm64_v8a";
    QTest::newRow("bundletool armv7") << "splits/base-armeabi_v7a.apk"
                                      << "armeabi_v7a";
    QTest::newRow("config split") << "split_config.arm64_v8a.apk"
                                  << "arm64_v8a";
    QTest::newRow("x86") << "config.x86.apk"
                         << "x86";
    // The underscore that ends x86 in "feature_x86_hd" also follows x86 here, so the longer name
    // has to win over the shorter one.
    QTest::newRow("x86_64 is not x86") << "config.x86_64.apk"
                                       << "x86_64";
    QTest::newRow("x86_64 at the end") << "base-x86_64"
                                       << "x86_64";
    QTest::newRow("x86 before another token") << "feature_x86_hd.apk"
                                              << "x86";
    QTest::newRow("density") << "splits/base-xxhdpi.apk"
                             << "";
    QTest::newRow("language") << "config.en.apk"
                              << "";
    QTest::newRow("inside a word") << "config.myx86.apk"
                                   << "";
    // Neither ABI may match: x86_64 runs on into another x, and falling back to x86 because an
    // underscore follows it would be wrong too.
    QTest::newRow("longer token") << "config.x86_64x.apk"
                                  << "";
    QTest::newRow("x866") << "config.x866.apk"
                          << "";
    QTest::newRow("old armeabi") << "config.armeabi.apk"
                                 << "";
    // ABI tokens are matched with their case, unlike the file suffixes in plan_data and
    // suffixes_data.
    QTest::newRow("capitals") << "config.ARM64_V8A.apk"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestApkSet::splitAbi()
{
    QFETCH(QString, name);
    QFETCH(QString, abi);
    // The namespace is needed: inside this class the plain name finds the test slot, which hides
    // the function under test.
    QCOMPARE(brindle::splitAbi(name), abi);
}

void TestApkSet::abiList()
{
    // Dashes become underscores, so the device's ABIs are spelled as splitAbi spells those of a
    // split and the two can be compared. The order is kept, because it is the device's preference.
    QCOMPARE(parseAbiList(u"arm64-v8a,armeabi-v7a,armeabi\n"), (QStringList{"arm64_v8a", "armeabi_v7a", "armeabi"}));
    QCOMPARE(parseAbiList(u"x86_64,x86\r\n"), (QStringList{"x86_64", "x86"}));
    // A blank property must give an empty list, not a list holding one empty string.
    QCOMPARE(parseAbiList(u"\n"), QStringList());
}

void TestApkSet::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
    QTest::newRow("plain") << "splits/base-master.apk" << false;
    // Dots are refused only when ".." is a whole path component; here they are part of longer
    // names.
    QTest::newRow("dots in a name") << "a..b/c...apk" << false;
    QTest::newRow("parent") << "../x" << true;
    QTest::newRow("parent inside") << "splits/../../x.apk" << true;
    QTest::newRow("parent at the end") << "splits/.." << true;
    QTest::newRow("absolute") << "/etc/passwd" << true;
    QTest::newRow("backslash") << "..\\x.apk" << true;
    // There is no slash or ".." in this name, so the colon alone has to make it unsafe.
    QTest::newRow("drive letter") << "C:x.apk" << true;
    QTest::newRow("line feed") << "a\nb.apk" << true;
    QTest::newRow("empty") << "" << true;
}

void TestApkSet::unsafeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    QCOMPARE(isUnsafeEntryName(name), unsafe);
}

void TestApkSet::plan_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("splits");
    QTest::addColumn<QStringList>("obbs");
    // The standalone APK lands neither in the base nor in the splits, and toc.pb is passed over
    // because it is no APK. The splits keep the order they have in the archive.
    QTest::newRow("bundletool") << QStringList{"toc.pb", "splits/base-master.apk", "splits/base-xxhdpi.apk",
                                               "splits/base-arm64_v8a.apk", "standalones/standalone-arm64_v8a.apk"}
                                << QByteArray() << "splits/base-master.apk"
                                << QStringList{"splits/base-xxhdpi.apk", "splits/base-arm64_v8a.apk"} << QStringList();
    // The base is the file whose manifest id is "base", as its own name does not say so. The OBB
    // file is found among the entries, since the manifest does not mention it. The adjacent raw
    // strings join into one JSON text.
    QTest::newRow("xapk manifest")
        << QStringList{"manifest.json",        "icon.png",      "com.x.apk",
                       "config.arm64_v8a.apk", "config.en.apk", "Android/obb/com.x/main.3.com.x.obb"}
        << QByteArray(
               R"({"package_name":"com.x","split_apks":[{"file":"com.x.apk","id":"base"},)"
               R"({"file":"config.arm64_v8a.apk","id":"config.arm64_v8a"},{"file":"config.en.apk","id":"config.en"}]})")
        << "com.x.apk" << QStringList{"config.arm64_v8a.apk", "config.en.apk"}
        << QStringList{"Android/obb/com.x/main.3.com.x.obb"};
    // This manifest has no split_apks, so the plan has to come from the entry names, and the only
    // APK is the base whatever it is called.
    QTest::newRow("old xapk, one APK") << QStringList{"manifest.json", "com.x.apk",
                                                      "Android/obb/com.x/main.3.com.x.obb"}
                                       << QByteArray(R"({"package_name":"com.x","expansions":[]})") << "com.x.apk"
                                       << QStringList() << QStringList{"Android/obb/com.x/main.3.com.x.obb"};
    QTest::newRow("apkm top level") << QStringList{"info.json", "base.apk", "split_config.x86_64.apk",
                                                   "split_config.xhdpi.apk", "icon.png"}
                                    << QByteArray() << "base.apk"
                                    << QStringList{"split_config.x86_64.apk", "split_config.xhdpi.apk"}
                                    << QStringList();
    QTest::newRow("one APK in capitals") << QStringList{"APP.APK", "readme.txt"} << QByteArray() << "APP.APK"
                                         << QStringList() << QStringList();
}

void TestApkSet::plan()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, base);
    QFETCH(QStringList, splits);
    QFETCH(QStringList, obbs);
    const QList<SetEntry> list = entries(names);
    const SetPlan plan = planApkSet(list, manifest);
    // A plan holds indexes into the list it was made from, so it is only meaningful together with
    // that same list.
    QCOMPARE(list[plan.base].name, base);
    QStringList splitNames, obbNames;
    for (int i : plan.splits)
        splitNames.append(list[i].name);
    for (int i : plan.obbs)
        obbNames.append(list[i].name);
    // Comparing lists checks the order as well as the content.
    QCOMPARE(splitNames, splits);
    QCOMPARE(obbNames, obbs);
}

void TestApkSet::refusedSets_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no APK") << QStringList{"readme.txt"} << QByteArray() << "holds no APK";
    // Two APKs are needed for this case: a lone one would be taken as the base, as the "one APK"
    // rows of plan_data show.
    QTest::newRow("no base among splits")
        << QStringList{"splits/a-xxhdpi.apk", "splits/a-en.apk"} << QByteArray() << "no base APK";
    QTest::newRow("parent entry") << QStringList{"base.apk", "../x"} << QByteArray() << "unsafe entry name \"../x\"";
    QTest::newRow("absolute entry") << QStringList{"base.apk", "/tmp/x"} << QByteArray() << "unsafe entry name";
    QTest::newRow("manifest names a missing file")
        << QStringList{"manifest.json", "base.apk"}
        << QByteArray(R"({"split_apks":[{"file":"base.apk","id":"base"},{"file":"gone.apk","id":"x"}]})")
        << "names \"gone.apk\"";
    // The manifest is satisfied, since base.apk is present. The refusal comes from an entry that
    // it does not list, so every name in the archive counts, not just those to be installed.
    QTest::newRow("manifest names no APK")
        << QStringList{"manifest.json", "base.apk", "../../etc"}
        << QByteArray(R"({"split_apks":[{"file":"base.apk","id":"base"}]})") << "unsafe";
}

void TestApkSet::refusedSets()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, reason);
    try {
        // Reaching the next line means that nothing was thrown. Only Failure is caught here, so an
        // exception of another type does not pass for a refusal.
        planApkSet(entries(names), manifest);
        QFAIL("the set was accepted");
    } catch (const Failure &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

void TestApkSet::splitsForDevice_data()
{
    QTest::addColumn<QStringList>("abis"); // the device's, best first
    QTest::addColumn<QStringList>("kept");
    const QStringList all{"config.arm64_v8a.apk", "config.armeabi_v7a.apk", "config.x86.apk",
                          "config.x86_64.apk",    "config.xxhdpi.apk",      "config.de.apk"};
    // The phone can run armeabi_v7a too, but only the split for the best ABI that the set offers
    // is kept. Splits without an ABI, such as density and language, stay for every device.
    QTest::newRow("arm64 phone") << QStringList{"arm64_v8a", "armeabi_v7a", "armeabi"}
                                 << QStringList{"config.arm64_v8a.apk", "config.xxhdpi.apk", "config.de.apk"};
    QTest::newRow("32-bit arm") << QStringList{"armeabi_v7a", "armeabi"}
                                << QStringList{"config.armeabi_v7a.apk", "config.xxhdpi.apk", "config.de.apk"};
    QTest::newRow("x86_64 emulator") << QStringList{"x86_64", "x86"}
                                     << QStringList{"config.x86_64.apk", "config.xxhdpi.apk", "config.de.apk"};
    QTest::newRow("x86 only") << QStringList{"x86"}
                              << QStringList{"config.x86.apk", "config.xxhdpi.apk", "config.de.apk"};
}

void TestApkSet::splitsForDevice()
{
    QFETCH(QStringList, abis);
    QFETCH(QStringList, kept);
    const QList<SetEntry> list = entries({"base.apk", "config.arm64_v8a.apk", "config.armeabi_v7a.apk",
                                          "config.x86.apk", "config.x86_64.apk", "config.xxhdpi.apk", "config.de.apk"});
    // Index 0 is base.apk, which is not a split and so is left out.
    const QList<int> splits{1, 2, 3, 4, 5, 6};
    QVERIFY(hasAbiSplits(list, splits));
    QStringList names;
    for (int i : brindle::splitsForDevice(list, splits, abis))
        names.append(list[i].name);
    QCOMPARE(names, kept);
}

void TestApkSet::noSplitForTheDevice()
{
    // An arm64-only set on an x86 emulator is refused, not installed without its code.
    const QList<SetEntry> list = entries({"base.apk", "config.arm64_v8a.apk", "config.en.apk"});
    // Only the indexes passed in are looked at: entry 1 of the list has an ABI, but index 2 is the
    // language split.
    QVERIFY(!hasAbiSplits(list, {2}));
    try {
        // The message has to name both sides, what the set holds and what the device runs, in the
        // device's order.
        brindle::splitsForDevice(list, {1, 2}, {"x86_64", "x86"});
        QFAIL("no ABI split fits, yet splits were chosen");
    } catch (const Failure &e) {
        QVERIFY2(e.message().contains("arm64_v8a only") && e.message().contains("x86_64, x86"),
                 qPrintable(e.message()));
    }
}

void TestApkSet::suffixes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("installable");
    QTest::addColumn<bool>("set");
    QTest::newRow("apk") << "/a/b.apk" << true << false;
    QTest::newRow("APKS") << "/a/B.APKS" << true << true;
    QTest::newRow("xapk") << "/a/b.XaPk" << true << true;
    QTest::newRow("apkm") << "/a/b.apkm" << true << true;
    QTest::newRow("zip") << "/a/b.zip" << false << false;
    // The suffix is taken from the last path component, not from a folder above it.
    QTest::newRow("folder named like a set") << "/a.apks/b.txt" << false << false;
    // A name that is nothing but the suffix is a hidden file without a base name, and is not taken
    // for a set.
    QTest::newRow("only a suffix") << "/a/.apks" << false << false;
}

void TestApkSet::suffixes()
{
    QFETCH(QString, path);
    QFETCH(bool, installable);
    QFETCH(bool, set);
    QCOMPARE(isInstallablePath(path), installable);
    QCOMPARE(isApkSetPath(path), set);
}

void TestApkSet::deviceModels()
{
    const QString output =
        "List of devices attached\n"
        "127.0.0.1:40123        device product:fake model:FakePhone1 device:fake transport_id:1\n"
        "R58M1234ABC            device usb:1-1 product:a52 model:Galaxy_A52 device:a52q transport_id:3\n"
        "emulator-5554          offline transport_id:4\n"
        "\n";
    const QMap<QString, QString> models = parseDeviceModels(output);
    // Three devices are listed but only two have a model field. The heading, the offline device
    // and the blank line add nothing to the map.
    QCOMPARE(models.size(), 2);
    QCOMPARE(models.value("127.0.0.1:40123"), QStringLiteral("FakePhone1"));
    QCOMPARE(models.value("R58M1234ABC"), QStringLiteral("Galaxy_A52"));
}

void TestApkSet::deviceGoneTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gone");
    QTest::newRow("not found") << "error: device '127.0.0.1:5555' not found" << true;
    QTest::newRow("offline") << "adb: error: device offline" << true;
    // The phrase is recognised inside a longer message, after text that the program has put before
    // it.
    QTest::newRow("closed") << "package look-up failed (exit code 1): error: closed" << true;
    // "not found" alone is not enough: here a package is missing while the device still answers.
    QTest::newRow("package not found") << "Failure [not found: com.x]" << false;
    QTest::newRow("file not found") << "adb: error: cannot stat 'x.apk': No such file or directory" << false;
    QTest::newRow("refused") << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]" << false;
}

void TestApkSet::deviceGoneTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, gone);
    QCOMPARE(commands::saysDeviceGone(text), gone);
}

void TestApkSet::setCommandLines()
{
    const Command multiple = commands::installMultiple("SER 1", {"/t/00-base.apk", "/t/01-split x.apk"});
    // A serial or path with a space stays one list item, unquoted, because the arguments are
    // passed as a list and not as a shell line.
    QCOMPARE(multiple.arguments,
             (QStringList{"-s", "SER 1", "install-multiple", "-r", "/t/00-base.apk", "/t/01-split x.apk"}));
    QCOMPARE(commands::push("S", "/t/a b.obb", commands::obbPath("com.x", "main.1.com.x.obb")).arguments,
             (QStringList{"-s", "S", "push", "/t/a b.obb", "/sdcard/Android/obb/com.x/main.1.com.x.obb"}));
    QCOMPARE(commands::getprop("S", commands::abiListProperty).arguments,
             (QStringList{"-s", "S", "shell", "getprop", "ro.product.cpu.abilist"}));
    QCOMPARE(commands::devicesWithDetails().arguments, (QStringList{"devices", "-l"}));
    // Gives the last path component, or an empty string for a name that it refuses, such as one
    // with shell characters or a leading dot.
    QCOMPARE(obbFileName(u"Android/obb/com.x/main.1.com.x.obb"), QStringLiteral("main.1.com.x.obb"));
    QCOMPARE(obbFileName(u"Android/obb/com.x/$(reboot).obb"), QString());
    QCOMPARE(obbFileName(u"Android/obb/com.x/.hidden"), QString());
}

void TestApkSet::zipEntriesAndExtraction()
{
    const QString path = m_dir.filePath("set.apks");
    QByteArray big(3 << 20, 'z'); // over one chunk, so the copy turns the event loop
    // One odd byte among equal ones makes the comparison below notice data that has been shifted
    // or swapped, which a run of the same letter would hide.
    big[12345] = 'q';
    QVERIFY(writeZip(path, {{"splits/base-master.apk", "base"}, {"splits/base-en.apk", big}, {"../evil", "x"}}));
    const ZipArchive zip(path);
    QCOMPARE(zip.entries().size(), 3);
    // Opening and listing the archive does not judge names: the entry is reported as stored, and
    // refusing it is left to planApkSet.
    QCOMPARE(zip.entries()[2].name, QStringLiteral("../evil"));
    QCOMPARE(zip.entries()[1].size, quint64(big.size()));
    QCOMPARE(zip.read(0, 100), QByteArray("base"));
    // The second argument is the most bytes the caller accepts. "base" has 4 and passes, while the
    // 3145728 bytes of entry 1 exceed 100 and throw instead of being cut short.
    QVERIFY_THROWS_EXCEPTION(Failure, zip.read(1, 100));

    const QString target = m_dir.filePath("out.apk");
    // The callback is asked whether to go on, and the result tells whether the copy was completed.
    // awaitTask is used because extraction may throw.
    QVERIFY(awaitTask(zip.extract(1, target, [] { return true; })));
    QFile out(target);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), big);
    // Asked to stop between chunks, the copy ends early and says so.
    QVERIFY(!awaitTask(zip.extract(1, target, [] { return false; })));
    // The hostile name is refused before anything is unpacked.
    QVERIFY_THROWS_EXCEPTION(Failure, planApkSet(zip.entries(), {}));
}

void TestApkSet::notAZip()
{
    const QString path = m_dir.filePath("broken.xapk");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Starts with the two letters that zip signatures start with, so a check of those alone would
    // let this file through.
    file.write("PK but no zip at all, just text");
    // Closing flushes the buffered text, so that the archive reader sees it on disk.
    file.close();
    try {
        ZipArchive zip(path);
        QFAIL("a text file opened as a zip");
    } catch (const Failure &e) {
        QVERIFY2(e.message().contains("not a zip archive"), qPrintable(e.message()));
    }
}

void TestApkSet::declaredSizeOverTheLimit()
{
    // Two entries whose directory says 4 GiB - 2 each (all ones would mean
    // "see the zip64 field"): over the limit by what the directory says,
    // without unpacking a byte.
    const QString path = m_dir.filePath("bomb.apks");
    QVERIFY(writeZip(path, {{"base.apk", "a"}, {"split.apk", "b"}}));
    QFile file(path);
    // ReadWrite keeps the archive's content; opening it with WriteOnly would empty the file first.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    int patched = 0;
    // These four bytes open each record of the zip's central directory. The local headers before
    // the data have another signature and keep their true sizes, so only the directory lies.
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        bytes[at + 24] = char(0xfe); // uncompressed size, little-endian
        // Together with the byte above this gives fe ff ff ff, which is 4294967294. One such entry
        // is 2 bytes below 4096 MiB, so it takes the sum of both, 8589934588, to pass the limit.
        for (int i = 1; i < 4; ++i)
            bytes[at + 24 + i] = char(0xff);
        ++patched;
    }
    // Makes sure that both records were found and that the signature did not turn up by chance
    // elsewhere.
    QCOMPARE(patched, 2);
    // Reading left the position at the end, where a write would append. From the start, the
    // patched bytes, equal in length, replace the old ones exactly.
    file.seek(0);
    file.write(bytes);
    file.close();
    const ZipArchive zip(path);
    QCOMPARE(zip.entries()[0].size, quint64(0xfffffffeu));
    try {
        planApkSet(zip.entries(), {});
        QFAIL("more than 4 GiB was accepted");
    } catch (const Failure &e) {
        QVERIFY2(e.message().contains("more than 4096 MiB"), qPrintable(e.message()));
    }
    // And an entry that holds less than its directory says is not taken whole.
    QVERIFY_THROWS_EXCEPTION(Failure, awaitTask(zip.extract(0, m_dir.filePath("x"), [] { return true; })));
}

// Uses a main without a GUI: nothing here needs a window, and the core application is enough for
// the event loop in awaitTask.
QTEST_GUILESS_MAIN(TestApkSet)
#include "tst_apkset.moc"
