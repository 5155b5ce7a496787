#include "testsupport.h"

// The Installed apps screen against a fake device.
class TestAppList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsAndShowsAppInfo();
    void uninstallClosesDialogAndReloads();
    void disableUserSendsOneCommandArgument();
    void appInfoEdgeCases_data();
    void appInfoEdgeCases();
    void closingWhileRunsAreInFlight();

private:
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<AppUnderTest> m_app;
    QString m_packages;
    void openScreen();
    QStringList rows() const;
    void tapRow(const QString &name);
    QList<QStringList> adbRuns(const QString &word) const;
};

void TestAppList::init()
{
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
    m_packages = m_fakes->dir() + "/packages.txt";
    QFile list(m_packages);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("package:com.example.notes\r\npackage:com.a\r\npackage:com.gone\r\npackage:com.old6\r\n"
               "package:com.x;reboot\r\n");
    list.close();
    m_fakes->write("adb", "PKGS=" + shellQuote(m_packages) + "\n" + R"SH(
[ -n "$SLOW" ] && sleep "$SLOW"
case "$1" in devices) printf 'List of devices attached\n%s\tdevice\n' "${SCANNED:-SER1}"; exit 0;; esac
if [ "$3 $4 $5 $6" = "shell pm list package" ]; then cat "$PKGS"; exit 0; fi
if [ "$3 $4 $5" = "shell dumpsys package" ]; then
  case "$6" in
    com.example.notes|com.a) printf 'Packages:\r\n  Package [%s] (5f3c2a1):\r\n    userId=10211\r\n    codePath=/data/app/com.example.notes-1\r\n    versionCode=42 minSdk=24 targetSdk=34\r\n    versionName=3.1.0\r\n    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\r\n' "$6";;
    com.old6) printf '  Package [com.old6] (1):\n    codePath=/system/app/Old\n    versionCode=23 targetSdk=23\n    versionName=6.0\n    flags=[ SYSTEM ]\n';;
    *) printf 'Dump of nothing\n';;
  esac
  exit 0
fi
if [ "$3" = uninstall ]; then grep -v -F "package:$4"$'\r' "$PKGS" > "$PKGS.new"; mv "$PKGS.new" "$PKGS"; echo Success; exit 0; fi
if [ "$3" = shell ]; then echo Success; exit 0; fi
)SH");
    m_app = std::make_unique<AppUnderTest>();
    QTRY_COMPARE(m_app->homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
}

void TestAppList::cleanup()
{
    m_app.reset();
    m_fakes.reset();
    qunsetenv("SLOW");
}

void TestAppList::openScreen()
{
    m_app->click("installedAction");
    QVERIFY(m_app->waitStackIdle());
    QTRY_VERIFY(m_app->shown("appListPage"));
    QCOMPARE(m_app->find("appListPage")->property("serial").toString(), QStringLiteral("SER1"));
}

QStringList TestAppList::rows() const
{
    QObject *page = m_app->find("appListPage");
    auto *model = page->property("pageState").value<QObject *>()->property("appTiles").value<QAbstractItemModel *>();
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i)
        names.append(model->index(i, 0).data().toString());
    return names;
}

void TestAppList::tapRow(const QString &name)
{
    QQuickItem *row = m_app->waitForItem("packageRow", "packageName", name);
    if (!row)
        QFAIL(qPrintable("no row " + name));
    m_app->click(row);
}

QList<QStringList> TestAppList::adbRuns(const QString &word) const
{
    QList<QStringList> found;
    for (const QStringList &run : m_fakes->runs("adb")) {
        if (run.contains(word))
            found.append(run);
    }
    return found;
}

void TestAppList::listsAndShowsAppInfo()
{
    openScreen();
    QTRY_COMPARE(rows(), (QStringList{"com.example.notes", "com.a", "com.gone", "com.old6", "com.x;reboot"}));
    QCOMPARE(adbRuns("list").first(), (QStringList{"-s", "SER1", "shell", "pm", "list", "package"}));
    QCOMPARE(m_app->find("appBarTitle")->property("text").toString(), QStringLiteral("Installed Apps"));
    QCOMPARE(m_app->find("reloadAction")->property("tip").toString(), QStringLiteral("ReloadList"));

    tapRow("com.example.notes");
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    QCOMPARE(adbRuns("dumpsys").first(),
             (QStringList{"-s", "SER1", "shell", "dumpsys", "package", "com.example.notes"}));
    QCOMPARE(m_app->find("dialogTitle")->property("text").toString(), QStringLiteral("App info"));
    QCOMPARE(m_app->find("infoName")->property("text").toString(), QStringLiteral("com.example.notes"));
    QCOMPARE(m_app->find("infoVersion")->property("text").toString(), QStringLiteral("Version: 3.1.0 | 42"));
    QCOMPARE(m_app->find("infoSdk")->property("text").toString(), QStringLiteral("Min 24. Target 34"));
    QCOMPARE(m_app->find("infoCodePath")->property("text").toString(), QStringLiteral("/data/app/com.example.notes-1"));
    QCOMPARE(m_app->find("infoFlags")->property("text").toString(),
             QStringLiteral(" HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP "));
    // Name and version can be selected and copied; the others are plain.
    QVERIFY(m_app->find("infoVersion")->property("selectByMouse").toBool());
    QVERIFY(m_app->find("infoName")->property("readOnly").toBool());
    QVERIFY(m_app->shown("uninstallButton"));
    QVERIFY(m_app->shown("disableUserButton"));
}

void TestAppList::uninstallClosesDialogAndReloads()
{
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    tapRow("com.example.notes");
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    m_app->click("uninstallButton");
    QTRY_VERIFY(!m_app->find("appInfoDialog"));
    QCOMPARE(adbRuns("uninstall").first(), (QStringList{"-s", "SER1", "uninstall", "com.example.notes"}));
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Success\n"));
    QTRY_COMPARE(rows(), (QStringList{"com.a", "com.gone", "com.old6", "com.x;reboot"}));
    // The screen itself stays.
    QVERIFY(m_app->shown("appListPage"));
}

void TestAppList::disableUserSendsOneCommandArgument()
{
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    tapRow("com.a");
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    m_app->click("disableUserButton");
    QTRY_VERIFY(!m_app->find("appInfoDialog"));
    const QList<QStringList> runs = adbRuns("pm uninstall --user 0 com.a");
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first(), (QStringList{"-s", "SER1", "shell", "pm uninstall --user 0 com.a"}));
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Success\n"));
}

void TestAppList::appInfoEdgeCases_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("expected"); // the sdk row, or a part of the error
    QTest::addColumn<bool>("lookedUp");
    QTest::newRow("package gone from the dump") << "com.gone" << false << "not found" << true;
    QTest::newRow("Android 6 dump without minSdk") << "com.old6" << true << "Min . Target 23" << true;
    QTest::newRow("name with shell characters")
        << "com.x;reboot" << false << "not a valid Android package name" << false;
}

void TestAppList::appInfoEdgeCases()
{
    QFETCH(QString, package);
    QFETCH(bool, dialog);
    QFETCH(QString, expected);
    QFETCH(bool, lookedUp);
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    tapRow(package);
    if (dialog) {
        QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
        QCOMPARE(m_app->find("infoSdk")->property("text").toString(), expected);
    } else {
        QTRY_VERIFY(m_app->snackbarText().startsWith("Error: "));
        QVERIFY2(m_app->snackbarText().contains(expected), qPrintable(m_app->snackbarText()));
        QVERIFY(!m_app->find("appInfoDialog"));
    }
    QCOMPARE(!adbRuns("dumpsys").isEmpty(), lookedUp);
}

void TestAppList::closingWhileRunsAreInFlight()
{
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    // A slow device: a reload and a look-up are in flight when the screen goes.
    qputenv("SLOW", "1");
    QObject *state = m_app->find("appListPage")->property("pageState").value<QObject *>();
    QMetaObject::invokeMethod(state, "startLoadApps");
    tapRow("com.example.notes");
    QTRY_COMPARE(adbRuns("dumpsys").size(), 1);
    m_app->click("backButton");
    QVERIFY(m_app->waitStackIdle());
    QTRY_VERIFY(!m_app->find("appListPage"));
    // Let both runs end; their results must find no screen and no dialog appear.
    const int runs = int(m_fakes->runs("adb").size());
    QTRY_COMPARE_WITH_TIMEOUT(m_fakes->finishedRuns("adb"), runs, 5000);
    // One more run through the window: the ended runs' results were handled before it.
    qunsetenv("SLOW");
    qputenv("SCANNED", "SER9");
    QMetaObject::invokeMethod(m_app->homeState(), "startCheckDevice");
    QTRY_COMPARE(m_app->homeState()->property("selectedSerial").toString(), QStringLiteral("SER9"));
    qunsetenv("SCANNED");
    QVERIFY(!m_app->find("appInfoDialog"));
    QVERIFY(m_app->shown("homePage"));
}

BRINDLE_GUI_TEST_MAIN(TestAppList)
#include "tst_applist.moc"
