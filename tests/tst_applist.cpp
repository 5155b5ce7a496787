// SPDX-License-Identifier: Apache-2.0
#include "myhomepagestate.h"
#include "testsupport.h"
#include "theme.h"

#include <QClipboard>
#include <QFont>

// The Installed apps screen against a fake device.
class TestAppList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before every test function and, for a test with a _data slot, before
    // every data row. Each row therefore gets its own fake tools, list files and app, and nothing
    // it changes in them reaches the next.
    void init();
    void cleanup();
    void listsAndShowsAppInfo();
    void uninstallClosesDialogAndReloads();
    void disableUserSendsOneCommandArgument();
    // Qt Test pairs a _data slot with the test of the same name by that suffix. It fills the
    // table, then runs the test once for each row; a column is fetched by the exact name and type
    // it was added with.
    void appInfoEdgeCases_data();
    void appInfoEdgeCases();
    void closingWhileRunsAreInFlight();
    void keyboardWalksTheList();
    void searchNarrowsAsYouType_data();
    void searchNarrowsAsYouType();
    void kindsRunTheirCommands_data();
    void kindsRunTheirCommands();
    void restoreAndEnable_data();
    void restoreAndEnable();
    void hostileNamesRunNothing_data();
    void hostileNamesRunNothing();
    void copyPackageName_data();
    void copyPackageName();
    void placeKeptAfterAction_data();
    void placeKeptAfterAction();
    void messageLetsTapsThrough_data();
    void messageLetsTapsThrough();
    void titleNamesTheDeviceAndLoadingIsSaid_data();
    void titleNamesTheDeviceAndLoadingIsSaid();
    void rowsAreMarkedAndEnableIsOffered_data();
    void rowsAreMarkedAndEnableIsOffered();
    void sortByNameForThisVisit();
    void emptySearchSaysSo();
    void filterMenuHasRadioMarksInsideTheWindow();
    void searchHintIsReadable();

private:
    // Declared before m_app, so that even without cleanup the app would be destroyed first:
    // members go in reverse order of declaration.
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<AppUnderTest> m_app;
    // Path of the plain package list. The lists for pm's options lie beside it with the option
    // added to the name, so "-d" means packages.txt-d.
    QString m_packages;
    // Needs the home page in front and SER1 selected, which is the state init leaves behind.
    void openScreen();
    QStringList rows() const;
    void tapRow(const QString &name);
    // Gives the recorded adb runs, oldest first, that have word as one whole argument.
    QList<QStringList> adbRuns(const QString &word) const;
    QObject *state() const;
    void writeList(const QString &suffix, const QStringList &names);
    QStringList manyPackages() const;
    void chooseKind(const QString &item);
    QString firstVisible() const;
    void scrollTo(int row);
};

// The order matters: the fakes must lead the path and the list file and script must exist before
// the app starts, because the app looks for devices as it comes up.
void TestAppList::init()
{
    failOnWarnings();
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
    m_packages = m_fakes->dir() + "/packages.txt";
    QFile list(m_packages);
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Three of the names stand for special cases in the script below: com.gone has no package
    // block in its dump, com.old6 has one without minSdk, and com.x;reboot holds a shell
    // character. Lines end in CR LF, and the script's grep patterns count on the CR when they
    // remove a name.
    list.write("package:com.example.notes\r\npackage:com.a\r\npackage:com.gone\r\npackage:com.old6\r\n"
               "package:com.x;reboot\r\n");
    list.close();
    // PKGS is fixed in the script, while SLOW, GATE, MODEL and the other switches are read from
    // the environment at each run, so a test can change them midway. $1 and $2 are -s and the
    // serial, so $3 starts the command. For a list, $7 is pm's option or nothing: "-3" prints
    // packages.txt-3, and an option without a file gives an empty list with exit code 0. Restore,
    // enable and uninstall edit these files, so the next list shows their effect. Other shell
    // commands, the one for Disable User among them, print Success and change nothing.
    m_fakes->write("adb", "PKGS=" + shellQuote(m_packages) + "\n" + R"SH(
[ -n "$SLOW" ] && sleep "$SLOW"
case "$1" in devices) printf 'List of devices attached\n%s\tdevice\n' "${SCANNED:-SER1}"; exit 0;; track-devices) exec tail -f /dev/null;; esac
if [ "$3 $4" = "shell getprop" ] && [ -n "$MODEL" ]; then printf '[ro.product.model]: [%s]\n' "$MODEL"; exit 0; fi
if [ "$3 $4 $5 $6" = "shell pm list package" ]; then
  if [ -n "$GATE" ]; then flock -s "$GATE" true; fi
  cat "$PKGS$7"; exit 0
fi
if [ "$3 $4 $5" = "shell cmd package" ]; then
  if [ -n "$NOCMD" ]; then echo "/system/bin/sh: cmd: not found" >&2; exit 127; fi
  if [ -n "$RESTOREFAIL" ]; then echo "Package $9 doesn't exist" >&2; exit 1; fi
  printf 'package:%s\r\n' "$9" >> "$PKGS"; echo "Package $9 installed for user: 0"; exit 0
fi
if [ "$3 $4 $5" = "shell pm install-existing" ]; then
  printf 'package:%s\r\n' "$8" >> "$PKGS"; echo "Package $8 installed for user: 0"; exit 0
fi
if [ "$3 $4 $5" = "shell pm enable" ]; then
  grep -v -F "package:$8"$'\r' "$PKGS-d" > "$PKGS.new"; mv "$PKGS.new" "$PKGS-d"; echo "Package $8 new state: enabled"; exit 0
fi
if [ "$3 $4 $5" = "shell dumpsys package" ]; then
  case "$6" in
    com.example.notes|com.a|com.removed|com.off|com.example.app*) printf 'Packages:\r\n  Package [%s] (5f3c2a1):\r\n    userId=10211\r\n    codePath=/data/app/com.example.notes-1\r\n    versionCode=42 minSdk=24 targetSdk=34\r\n    versionName=3.1.0\r\n    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\r\n' "$6";;
    com.old6) printf '  Package [com.old6] (1):\n    codePath=/system/app/Old\n    versionCode=23 targetSdk=23\n    versionName=6.0\n    flags=[ SYSTEM ]\n';;
    *) printf 'Dump of nothing\n';;
  esac
  exit 0
fi
if [ "$3" = uninstall ]; then grep -v -F "package:$4"$'\r' "$PKGS" > "$PKGS.new"; mv "$PKGS.new" "$PKGS"; echo Success; exit 0; fi
if [ "$3" = shell ]; then echo Success; exit 0; fi
)SH");
    m_app = std::make_unique<AppUnderTest>();
    // Waits for the first device scan to end; openScreen and the expected command lines rely on
    // SER1 being selected.
    QTRY_COMPARE(m_app->homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
}

void TestAppList::cleanup()
{
    // The reverse of init: the app goes first, while the fakes it runs still exist.
    m_app.reset();
    m_fakes.reset();
    // The environment belongs to the whole process and is inherited by each fake adb, so a switch
    // left set would change later tests. Qt Test runs cleanup after a failed check too, which is
    // why the tests can leave these to it.
    qunsetenv("SLOW");
    qunsetenv("NOCMD");
    qunsetenv("RESTOREFAIL");
    qunsetenv("MODEL");
    // A static setting, which outlives the app object; the title test turns it on.
    MyHomePageState::setDeviceTracking(false);
    qunsetenv("GATE");
}

// A failed check in a helper such as this one returns from the helper only. The test is marked as
// failed, but its own next line still runs.
void TestAppList::openScreen()
{
    m_app->click("installedAction");
    // The page slides in on a stack; looking for it or clicking in it before the stack is at rest
    // could meet the page halfway.
    QVERIFY(m_app->waitStackIdle());
    QTRY_VERIFY(m_app->shown("appListPage"));
    QCOMPARE(m_app->find("appListPage")->property("serial").toString(), QStringLiteral("SER1"));
}

// Reads the model rather than the view, because a ListView creates items only for the rows near
// the visible part. All 303 names of a long list are seen this way, in model order. The page must
// be open; while its list is still being read the result may be empty.
QStringList TestAppList::rows() const
{
    QObject *page = m_app->find("appListPage");
    auto *model = page->property("pageState").value<QObject *>()->property("appTiles").value<QAbstractItemModel *>();
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i)
        names.append(model->index(i, 0).data().toString());
    return names;
}

// Works on the row's item, not on the model, so the row has to be in or near the visible part. In
// a long list, call scrollTo first.
void TestAppList::tapRow(const QString &name)
{
    QQuickItem *row = m_app->waitForItem("packageRow", "packageName", name);
    // Without this a row that never appears would be passed on to click as a null pointer.
    if (!row)
        QFAIL(qPrintable("no row " + name));
    m_app->click(row);
}

QList<QStringList> TestAppList::adbRuns(const QString &word) const
{
    QList<QStringList> found;
    for (const QStringList &run : m_fakes->runs("adb")) {
        // The comparison is with whole arguments, not with parts of them. "uninstall" finds the
        // run "-s SER1 uninstall com.a", but not the one whose single argument is "pm uninstall
        // --user 0 com.a".
        if (run.contains(word))
            found.append(run);
    }
    return found;
}

void TestAppList::listsAndShowsAppInfo()
{
    openScreen();
    // The names come in the order adb printed them, with the "package:" prefix and the line's CR
    // taken off.
    QTRY_COMPARE(rows(), (QStringList{"com.example.notes", "com.a", "com.gone", "com.old6", "com.x;reboot"}));
    QCOMPARE(adbRuns("list").first(), (QStringList{"-s", "SER1", "shell", "pm", "list", "package"}));
    QCOMPARE(m_app->find("appBarTitle")->property("text").toString(), QStringLiteral("Installed Apps"));
    QCOMPARE(m_app->find("reloadAction")->property("tip").toString(), QStringLiteral("ReloadList"));

    tapRow("com.example.notes");
    // The dialog does not exist until the look-up has answered, so find has to be tested before
    // its property is read. "opened" turns true only when the opening transition has ended, and
    // clicks are reliable from then on.
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    QCOMPARE(adbRuns("dumpsys").first(),
             (QStringList{"-s", "SER1", "shell", "dumpsys", "package", "com.example.notes"}));
    QCOMPARE(m_app->find("dialogTitle")->property("text").toString(), QStringLiteral("App info"));
    QCOMPARE(m_app->find("infoName")->property("text").toString(), QStringLiteral("com.example.notes"));
    // The dump has versionCode=42, minSdk and targetSdk on one line and versionName on another;
    // the dialog puts name and code together and leaves the SDK values to the next row.
    QCOMPARE(m_app->find("infoVersion")->property("text").toString(), QStringLiteral("Version: 3.1.0 | 42"));
    QCOMPARE(m_app->find("infoSdk")->property("text").toString(), QStringLiteral("Min 24. Target 34"));
    QCOMPARE(m_app->find("infoCodePath")->property("text").toString(), QStringLiteral("/data/app/com.example.notes-1"));
    // The text between the brackets of flags=[ ... ] is taken as it is, so the blank at each end
    // belongs to the expected value.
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
    // Asked first, naming the package and the device; Cancel runs nothing.
    QCOMPARE(m_app->answerConfirmation(false),
             QStringLiteral("Uninstall com.example.notes from SER1? Its data on the device is deleted with it."));
    // Cancel leaves the App info dialog open as well, which lets the same button be clicked again
    // without another look-up.
    QVERIFY(adbRuns("uninstall").isEmpty());
    QVERIFY(m_app->find("appInfoDialog")->property("opened").toBool());
    m_app->click("uninstallButton");
    QVERIFY(!m_app->answerConfirmation(true).isEmpty());
    // The dialog must be gone from the object tree, not just hidden.
    QTRY_VERIFY(!m_app->find("appInfoDialog"));
    QCOMPARE(adbRuns("uninstall").first(), (QStringList{"-s", "SER1", "uninstall", "com.example.notes"}));
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Success"));
    // The fake took the name out of its file, so the list read after the action has four of the
    // five names, in the old order.
    QTRY_COMPARE(rows(), (QStringList{"com.a", "com.gone", "com.old6", "com.x;reboot"}));
    // The screen itself stays.
    QVERIFY(m_app->shown("appListPage"));
}

// Uninstall passes its words to adb one by one; Disable User hands over the whole device command
// as one argument after "shell". The test pins that form down.
void TestAppList::disableUserSendsOneCommandArgument()
{
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    tapRow("com.a");
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    m_app->click("disableUserButton");
    QCOMPARE(m_app->answerConfirmation(true),
             QStringLiteral("Remove com.a for user 0 on SER1? The app's data for that user is deleted with it."));
    QTRY_VERIFY(!m_app->find("appInfoDialog"));
    // The search word is the complete command, since adbRuns matches whole arguments; "uninstall"
    // alone would find nothing here.
    const QList<QStringList> runs = adbRuns("pm uninstall --user 0 com.a");
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first(), (QStringList{"-s", "SER1", "shell", "pm uninstall --user 0 com.a"}));
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Success"));
}

void TestAppList::appInfoEdgeCases_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("expected"); // the sdk row, or a part of the error
    // Whether dumpsys has to run at all. It tells a name refused beforehand from one that was
    // asked about and not found.
    QTest::addColumn<bool>("lookedUp");
    // The fake answers "Dump of nothing" for this name and exits with 0, so the error comes from
    // reading the text and not from the exit code.
    QTest::newRow("package gone from the dump") << "com.gone" << false << "not found" << true;
    // The value that the dump lacks stays empty in the row, which gives "Min . Target 23". This
    // dump also ends its lines with LF alone, unlike the others.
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
        // The look-up runs in the background, so the message is waited for; once it is there, its
        // reason can be checked directly.
        QTRY_VERIFY(m_app->snackbarText().startsWith("Error: "));
        QVERIFY2(m_app->snackbarText().contains(expected), qPrintable(m_app->snackbarText()));
        QVERIFY(!m_app->find("appInfoDialog"));
    }
    // For com.gone a dumpsys run must be on record; for com.x;reboot there must be none, as the
    // name is refused before adb is started.
    QCOMPARE(!adbRuns("dumpsys").isEmpty(), lookedUp);
}

void TestAppList::closingWhileRunsAreInFlight()
{
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    // A slow device: a reload and a look-up are in flight when the screen goes.
    qputenv("SLOW", "1");
    // Taken while the page is open: the state is reached through the page and may not be used once
    // the page has gone.
    QObject *state = m_app->find("appListPage")->property("pageState").value<QObject *>();
    QMetaObject::invokeMethod(state, "startLoadApps");
    tapRow("com.example.notes");
    // Waits until the look-up is really under way. Going back earlier could leave the screen
    // before there was any run to outlive it.
    QTRY_COMPARE(adbRuns("dumpsys").size(), 1);
    m_app->click("backButton");
    QVERIFY(m_app->waitStackIdle());
    // The page itself has to be destroyed, so that the late results arrive when their screen no
    // longer exists.
    QTRY_VERIFY(!m_app->find("appListPage"));
    // Let both runs end; their results must find no screen and no dialog appear.
    const int runs = int(m_fakes->runs("adb").size());
    // Each delayed run sleeps for a second, so five seconds leave room for both to end.
    QTRY_COMPARE_WITH_TIMEOUT(m_fakes->finishedRuns("adb"), runs, 5000);
    // One more run through the window: the ended runs' results were handled before it.
    qunsetenv("SLOW");
    // Another serial makes the end of this scan visible. With SER1, which is already selected, the
    // wait below would pass at once and prove nothing about the earlier results.
    qputenv("SCANNED", "SER9");
    QMetaObject::invokeMethod(m_app->homeState(), "startCheckDevice");
    QTRY_COMPARE(m_app->homeState()->property("selectedSerial").toString(), QStringLiteral("SER9"));
    qunsetenv("SCANNED");
    // A check that something is absent means little until the late results have had their chance,
    // hence the extra scan before it.
    QVERIFY(!m_app->find("appInfoDialog"));
    QVERIFY(m_app->shown("homePage"));
}

// Fetched anew on each call, because every opening of the screen can have its own state object.
// The page must be open.
QObject *TestAppList::state() const { return m_app->find("appListPage")->property("pageState").value<QObject *>(); }

// The suffix is the pm option that will ask for the file; "" replaces the plain list that init
// wrote. Call it before the adb run that should see the names, which for the plain list means
// before openScreen.
void TestAppList::writeList(const QString &suffix, const QStringList &names)
{
    QFile list(m_packages + suffix);
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The same line form as in init: the script removes a name by matching it together with its
    // CR.
    for (const QString &name : names)
        list.write(("package:" + name + "\r\n").toUtf8());
}

// A few hundred packages, three of which hold "g".
QStringList TestAppList::manyPackages() const
{
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names.append(QString::asprintf("com.example.app%03d", i));
    // Each position counts in the list as it stands after the insert before it, so the three end
    // up at 10, 100 and 250 of 303 and match in that order. The numbered names hold no "g" in
    // either case, and GOOD holds it only as a capital, so it is found only when case is ignored.
    names.insert(10, "com.google.android.gms");
    names.insert(100, "com.example.GOOD");
    names.insert(250, "org.goat");
    return names;
}

// Returns when the menu has closed, not when the new list has been read; the caller has to wait
// for the rows it expects.
void TestAppList::chooseKind(const QString &item)
{
    m_app->click("filterAction");
    // An item clicked during the opening transition could still be moving.
    QTRY_VERIFY(m_app->find("kindMenu")->property("opened").toBool());
    m_app->click(item);
    QTRY_VERIFY(!m_app->find("kindMenu")->property("visible").toBool());
}

// Gives the name of the row at the top edge of the view, or an empty string when no row lies
// there. Comparing names instead of positions shows whether the same package stayed in place.
QString TestAppList::firstVisible() const
{
    QObject *view = m_app->find("packageList");
    int row = -1;
    // indexAt takes content coordinates, so contentY is the top edge of what is shown. The one
    // pixel more keeps the point off the border between two rows; the call gives -1 where there is
    // no row.
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 0),
                              Q_ARG(qreal, view->property("contentY").toReal() + 1));
    const QStringList shown = rows();
    return row >= 0 && row < shown.size() ? shown.at(row) : QString();
}

// Puts the row at the top edge. A view does not scroll past its end, so the row needs at least a
// viewful of rows below it, otherwise the wait fails.
void TestAppList::scrollTo(int row)
{
    QObject *view = m_app->find("packageList");
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0)); // ListView.Beginning
    QTRY_COMPARE(firstVisible(), rows().at(row));
}

void TestAppList::keyboardWalksTheList()
{
    writeList("", manyPackages());
    openScreen();
    QTRY_COMPARE(rows().size(), 303);
    auto *list = m_app->item("packageList");
    // The focus is given as though it came by the Tab key, the reason for which controls show
    // their focus mark; the ring is checked at the end.
    list->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(list->property("activeFocusOnTab").toBool());
    const auto current = [&] { return list->property("currentIndex").toInt(); };
    // True when the current row lies fully inside the view. Row and contentY are both in content
    // coordinates, and one pixel of slack at each edge absorbs rounding: with contentY 100 and a
    // height of 400, a row from 99 to 501 still passes.
    const auto currentShown = [&] {
        auto *row = list->property("currentItem").value<QQuickItem *>();
        const qreal top = list->property("contentY").toReal();
        return row && row->y() >= top - 1 && row->y() + row->height() <= top + list->height() + 1;
    };
    QTest::keyClick(m_app->window(), Qt::Key_End);
    // The last of 303 rows, counted from 0.
    QTRY_COMPARE(current(), 302);
    QTRY_VERIFY(currentShown());
    QTest::keyClick(m_app->window(), Qt::Key_Home);
    QTRY_COMPARE(current(), 0);
    QTest::keyClick(m_app->window(), Qt::Key_Down);
    QTRY_COMPARE(current(), 1);
    QTest::keyClick(m_app->window(), Qt::Key_PageDown);
    // How far a page goes depends on the window's height, so no exact row is asked for. From row 1
    // a single step would reach 2, so anything above that is more than Down does.
    QTRY_VERIFY(current() > 2);
    QTRY_VERIFY(currentShown());
    // The ring shows where the keyboard is.
    QVERIFY(m_app->shown("listFocusRing"));
}

void TestAppList::searchNarrowsAsYouType_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::addColumn<QString>("typed");
    // One list of names for each key typed, so typed and this list must have the same length.
    QTest::addColumn<QList<QStringList>>("afterEachKey");
    const QStringList g{"com.google.android.gms", "com.example.GOOD", "org.goat"};
    const QStringList goo{"com.google.android.gms", "com.example.GOOD"};
    // "g" and "go" both hold for all three names. The second "o" drops org.goat, while google and
    // GOOD still match.
    QTest::newRow("search action, lower case") << false << "goo" << QList<QStringList>{g, g, goo};
    QTest::newRow("Ctrl+F, mixed case") << true << "GoO" << QList<QStringList>{g, g, goo};
    // The first key leaves three rows, the second none, so the way down to an empty list is tested
    // too.
    QTest::newRow("a text no name holds") << false << "gx" << QList<QStringList>{g, {}};
}

void TestAppList::searchNarrowsAsYouType()
{
    QFETCH(bool, byShortcut);
    QFETCH(QString, typed);
    QFETCH(QList<QStringList>, afterEachKey);
    writeList("", manyPackages());
    openScreen();
    QTRY_COMPARE(rows().size(), 303);
    QCOMPARE(m_app->find("kindLine")->property("text").toString(), QStringLiteral("All packages · 303"));
    // Scrolled away from the top first, so that coming back to this place after the search can be
    // told from merely starting at the top.
    scrollTo(150);
    const QString place = firstVisible();
    QVERIFY(!m_app->shown("searchField"));
    QCOMPARE(m_app->find("searchAction")->property("tip").toString(), QStringLiteral("Search"));
    if (byShortcut)
        QTest::keyClick(m_app->window(), Qt::Key_F, Qt::ControlModifier);
    else
        m_app->click("searchAction");
    // The keys go to whatever has the focus; typing before the field has it would lose the first
    // letters.
    QTRY_VERIFY(m_app->item("searchField")->hasActiveFocus());
    for (int i = 0; i < typed.size(); ++i) {
        QTest::keyClick(m_app->window(), typed.at(i).toLatin1());
        // No waiting here: the model has to be filtered by the time the key event has been
        // handled. Only the view may follow a little later, so its count is waited for.
        QCOMPARE(rows(), afterEachKey.at(i));
        QTRY_COMPARE(m_app->find("packageList")->property("count").toInt(), int(afterEachKey.at(i).size()));
    }
    // While a search is on, the line gives matches and total, such as "2 of 303" for "goo" or "0
    // of 303" for "gx".
    QCOMPARE(m_app->find("kindLine")->property("text").toString(),
             QStringLiteral("All packages · %1 of 303").arg(afterEachKey.last().size()));
    // One Escape has to do everything: empty the field, hide it, bring all rows back and return to
    // the row that was on top before the search.
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QCOMPARE(rows().size(), 303);
    QTRY_VERIFY(!m_app->shown("searchField"));
    QCOMPARE(m_app->find("searchField")->property("text").toString(), QString());
    QTRY_COMPARE(firstVisible(), place);
    QCOMPARE(m_app->find("kindLine")->property("text").toString(), QStringLiteral("All packages · 303"));
}

void TestAppList::kindsRunTheirCommands_data()
{
    QTest::addColumn<QString>("before"); // a kind chosen first, or ""
    QTest::addColumn<QString>("item");
    // The complete adb runs that the choice may cause, in order. An extra run fails the test just
    // as a missing one does.
    QTest::addColumn<QList<QStringList>>("listRuns");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("line");
    const QStringList base{"-s", "SER1", "shell", "pm", "list", "package"};
    QTest::newRow("user-installed") << ""
                                    << "kindUser" << QList<QStringList>{base + QStringList{"-3"}}
                                    << QStringList{"com.example.notes"} << "User-installed · 1";
    // This "-s" is pm's option for system packages; the one at the start of base belongs to adb
    // and names the device.
    QTest::newRow("system") << ""
                            << "kindSystem" << QList<QStringList>{base + QStringList{"-s"}}
                            << QStringList{"android", "com.android.settings"} << "System · 2";
    QTest::newRow("disabled") << ""
                              << "kindDisabled" << QList<QStringList>{base + QStringList{"-d"}}
                              << QStringList{"com.off"} << "Disabled · 1";
    // Two lists are read, first with -u and then plain. Of the seven names in the -u file, five
    // are in the plain list as well; the remaining two are the removed ones, kept in the order of
    // the -u list.
    QTest::newRow("removed for user: -u minus the plain list")
        << ""
        << "kindRemoved" << QList<QStringList>{base + QStringList{"-u"}, base}
        << QStringList{"com.removed", "com.fake.weather"} << "Removed for user · 2";
    // All packages is what the screen starts with, so another kind is chosen first to make this a
    // real change.
    QTest::newRow("back to all packages")
        << "kindUser"
        << "kindAll" << QList<QStringList>{base}
        << QStringList{"com.example.notes", "com.a", "com.gone", "com.old6", "com.x;reboot"} << "All packages · 5";
}

void TestAppList::kindsRunTheirCommands()
{
    QFETCH(QString, before);
    QFETCH(QString, item);
    QFETCH(QList<QStringList>, listRuns);
    QFETCH(QStringList, expected);
    QFETCH(QString, line);
    writeList("-3", {"com.example.notes"});
    writeList("-s", {"android", "com.android.settings"});
    writeList("-d", {"com.off"});
    writeList(
        "-u",
        {"com.example.notes", "com.removed", "com.a", "com.gone", "com.old6", "com.fake.weather", "com.x;reboot"});
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    QCOMPARE(m_app->find("filterAction")->property("tip").toString(), QStringLiteral("Filter"));
    if (!before.isEmpty()) {
        chooseKind(before);
        // The first choice must have reached the rows before the second is made; otherwise its
        // runs could mix with those being counted.
        QTRY_VERIFY(rows() != QStringList({"com.example.notes", "com.a", "com.gone", "com.old6", "com.x;reboot"}));
    }
    // Lets everything started so far end, so that the next count is a clean dividing line.
    QTRY_COMPARE(m_fakes->finishedRuns("adb"), int(m_fakes->runs("adb").size()));
    const qsizetype runsBefore = m_fakes->runs("adb").size();
    chooseKind(item);
    QTRY_COMPARE(rows(), expected);
    QCOMPARE(m_app->find("kindLine")->property("text").toString(), line);
    // mid skips the runs made before the choice and leaves only those it caused.
    QCOMPARE(m_fakes->runs("adb").mid(runsBefore), listRuns);
    QCOMPARE(m_app->find("appBarTitle")->property("text").toString(), QStringLiteral("Installed Apps"));
    QVERIFY(m_app->find(item)->property("checked").toBool());
}

void TestAppList::restoreAndEnable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("env"); // set to 1 for the run
    QTest::addColumn<QList<QStringList>>("actionRuns");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QString>("message");
    // This form is tried first; the one with pm below takes over only on a device that lacks cmd.
    const QStringList cmd{"-s", "SER1", "shell", "cmd", "package", "install-existing", "--user", "0", "com.removed"};
    const QStringList pm{"-s", "SER1", "shell", "pm", "install-existing", "--user", "0", "com.removed"};
    // The fake adds the restored name to the plain list. The removed ones are the -u list minus
    // that, so com.removed leaves the rows and com.fake.weather remains.
    QTest::newRow("restore") << "kindRemoved"
                             << "com.removed"
                             << "restoreButton"
                             << "" << QList<QStringList>{cmd} << QStringList{"com.fake.weather"}
                             << "Package com.removed installed for user: 0";
    // With NOCMD the fake answers "cmd: not found" and exit code 127, so both runs are expected,
    // cmd before pm.
    QTest::newRow("restore where the device has no cmd")
        << "kindRemoved"
        << "com.removed"
        << "restoreButton"
        << "NOCMD" << QList<QStringList>{cmd, pm} << QStringList{"com.fake.weather"}
        << "Package com.removed installed for user: 0";
    // Here cmd exists but refuses the package, with exit code 1. That is a real answer, so pm must
    // not be tried, and both names stay in the list.
    QTest::newRow("restore that fails") << "kindRemoved"
                                        << "com.removed"
                                        << "restoreButton"
                                        << "RESTOREFAIL" << QList<QStringList>{cmd}
                                        << QStringList{"com.removed", "com.fake.weather"} << "Error: ";
    // The fake takes the name out of the -d file, which leaves the disabled list empty.
    QTest::newRow("enable") << "kindDisabled"
                            << "com.off"
                            << "enableButton"
                            << ""
                            << QList<QStringList>{{"-s", "SER1", "shell", "pm", "enable", "--user", "0", "com.off"}}
                            << QStringList{} << "Package com.off new state: enabled";
}

void TestAppList::restoreAndEnable()
{
    QFETCH(QString, kind);
    QFETCH(QString, package);
    QFETCH(QString, button);
    QFETCH(QString, env);
    QFETCH(QList<QStringList>, actionRuns);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QString, message);
    writeList("-d", {"com.off"});
    // Minus the plain list from init, these four leave com.removed and com.fake.weather. Names in
    // the plain list but not here play no part in the difference.
    writeList("-u", {"com.example.notes", "com.removed", "com.a", "com.fake.weather"});
    // Set before the screen opens; the fake adb inherits it with every run from then on, and
    // cleanup removes it.
    if (!env.isEmpty())
        qputenv(env.toLatin1(), "1");
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    chooseKind(kind);
    QTRY_VERIFY(rows().contains(package));
    tapRow(package);
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    // What the dialog offers follows the list it came from.
    const bool removed = kind == "kindRemoved";
    // A package removed for the user is offered Restore alone. A disabled one is still installed,
    // so it gets Enable next to the two usual buttons.
    QCOMPARE(m_app->shown("uninstallButton"), !removed);
    QCOMPARE(m_app->shown("disableUserButton"), !removed);
    QCOMPARE(m_app->shown("restoreButton"), removed);
    QCOMPARE(m_app->shown("enableButton"), kind == "kindDisabled");
    // Counted before the click, so that a larger number later can only come from a list read after
    // the action.
    const int listRuns = int(adbRuns("list").size());
    m_app->click(button);
    QTRY_VERIFY(!m_app->find("appInfoDialog"));
    // Only the beginning is compared, because the failing row gives no more than "Error: ".
    QTRY_VERIFY2(m_app->snackbarText().startsWith(message), qPrintable(m_app->snackbarText()));
    QList<QStringList> ran;
    for (const QStringList &run : m_fakes->runs("adb")) {
        // Whole arguments are compared, so these two words pick out the action's own runs and pass
        // over the list and dumpsys runs.
        if (run.contains("install-existing") || run.contains("enable"))
            ran.append(run);
    }
    QCOMPARE(ran, actionRuns);
    // The list is read again, also after a failure.
    QTRY_VERIFY(adbRuns("list").size() > listRuns);
    // The removed kind reads two lists, so the rows are judged only after the runs already started
    // have ended.
    QTRY_COMPARE(m_fakes->finishedRuns("adb"), int(m_fakes->runs("adb").size()));
    QTRY_COMPARE(rows(), rowsAfter);
}

void TestAppList::hostileNamesRunNothing_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("package");
    // adb joins the words after "shell" with blanks and gives them to the device's shell, so
    // separate arguments do not protect a name: the part after ";" would run as a second command
    // there.
    QTest::newRow("restore, shell separator") << "startRestore"
                                              << "com.x;reboot";
    QTest::newRow("restore, command substitution") << "startRestore"
                                                   << "$(reboot)";
    // On the device the blank would split this into a package and a second --user option.
    QTest::newRow("enable, blank inside") << "startEnable"
                                          << "com.a --user 10";
    // No shell character here at all, but the name would be read as an option instead of a
    // package.
    QTest::newRow("enable, an option") << "startEnable"
                                       << "-k";
}

void TestAppList::hostileNamesRunNothing()
{
    QFETCH(QString, method);
    QFETCH(QString, package);
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    // The method is called directly because the dialog cannot be reached with such a name: the
    // look-up before it refuses the name already.
    QMetaObject::invokeMethod(state(), method.toLatin1(), Q_ARG(QString, package));
    QTRY_VERIFY(m_app->snackbarText().startsWith("Error: "));
    QVERIFY2(m_app->snackbarText().contains("not a valid Android package name"), qPrintable(m_app->snackbarText()));
    // The message alone is not enough; no run with either action word may be on record.
    for (const QStringList &run : m_fakes->runs("adb"))
        QVERIFY2(!run.contains("install-existing") && !run.contains("enable"), qPrintable(run.join(' ')));
}

void TestAppList::copyPackageName_data()
{
    QTest::addColumn<bool>("hold");
    QTest::newRow("right click") << false;
    QTest::newRow("press and hold") << true;
}

void TestAppList::copyPackageName()
{
    QFETCH(bool, hold);
    // Both data rows copy the same name. Without other text put there first, the second could pass
    // on what the first left in the clipboard.
    QGuiApplication::clipboard()->setText("nothing yet");
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    QQuickItem *row = m_app->waitForItem("packageRow", "packageName", "com.a");
    QVERIFY(row);
    // The mouse functions take window coordinates, so the row's centre is mapped from the row to
    // the scene.
    const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    if (hold) {
        QTest::mousePress(m_app->window(), Qt::LeftButton, Qt::NoModifier, centre);
        // The menu has to open while the button is still down. The release comes only afterwards,
        // and must not count as a tap on the row.
        QTRY_VERIFY(m_app->find("rowMenu")->property("opened").toBool());
        QTest::mouseRelease(m_app->window(), Qt::LeftButton, Qt::NoModifier, centre);
    } else {
        QTest::mouseClick(m_app->window(), Qt::RightButton, Qt::NoModifier, centre);
        QTRY_VERIFY(m_app->find("rowMenu")->property("opened").toBool());
    }
    QCOMPARE(m_app->find("copyNameItem")->property("text").toString(), QStringLiteral("Copy package name"));
    m_app->click("copyNameItem");
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("com.a"));
    // The menu is not a tap: no App info look-up.
    QVERIFY(adbRuns("dumpsys").isEmpty());
}

void TestAppList::placeKeptAfterAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("ReloadList") << "reload";
    QTest::newRow("Uninstall of a row below the top") << "uninstall";
    QTest::newRow("Disable User of a row below the top") << "disableUser";
}

void TestAppList::placeKeptAfterAction()
{
    QFETCH(QString, action);
    writeList("", manyPackages());
    openScreen();
    QTRY_COMPARE(rows().size(), 303);
    scrollTo(150);
    const QString place = firstVisible();
    // Watches from before the action, so that no signal is missed. The state is known here only as
    // a QObject, which is why the signal is given by its text form.
    QSignalSpy replaced(state(), SIGNAL(rowsReplaced(int)));
    if (action == "reload") {
        m_app->click("reloadAction");
    } else {
        // Two rows below the top one: it is on the screen and can be tapped, and taking it away
        // does not move the row on top.
        tapRow(rows().at(152));
        QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
        m_app->click(action == "uninstall" ? "uninstallButton" : "disableUserButton");
        QVERIFY(!m_app->answerConfirmation(true).isEmpty());
    }
    // The rows must be replaced exactly once. A second replacement could lose the place after it
    // had been restored.
    QTRY_COMPARE(replaced.size(), 1);
    // Only uninstall changes the fake's list, from 303 to 302 names. Disable User just gets
    // Success, so its reload brings the same rows.
    if (action == "uninstall")
        QCOMPARE(rows().size(), 302);
    // The view sets its position after the model has changed, so this is waited for.
    QTRY_COMPARE(firstVisible(), place);
    QVERIFY(m_app->find("packageList")->property("contentY").toReal() > 0);
}

BRINDLE_GUI_TEST_MAIN(TestAppList)
#include "tst_applist.moc"

void TestAppList::messageLetsTapsThrough_data()
{
    QTest::addColumn<bool>("beside");
    QTest::newRow("on the message") << false;
    QTest::newRow("beside the message") << true;
}

// A message at the bottom of the window shows over the rows; a tap on it, or
// beside it, still reaches the row there.
void TestAppList::messageLetsTapsThrough()
{
    QFETCH(bool, beside);
    writeList("", manyPackages());
    openScreen();
    QTRY_COMPARE(rows().size(), 303);
    // Far from both ends, so that rows fill the view down to the bottom edge where the message
    // appears.
    scrollTo(40);
    auto *snackbar = qobject_cast<QQuickItem *>(m_app->find("snackbarText"));
    QVERIFY(snackbar);
    QVERIFY(QMetaObject::invokeMethod(m_app->find("snackbar"), "show", Q_ARG(QString, "Error: something to read"),
                                      Q_ARG(QVariant, QVariant())));
    QTRY_VERIFY(snackbar->isVisible() && snackbar->height() > 0);
    // The middle of the message text in scene coordinates, which serve for both the rows'
    // rectangles and the mouse click.
    QPointF point = snackbar->mapToScene(QPointF(snackbar->width() / 2, snackbar->height() / 2));
    // Same height, but 40 pixels from the right edge, so the point is next to the text and still
    // over a row.
    if (beside)
        point.setX(m_app->window()->width() - 40);
    QString under;
    // Finds out by geometry which row lies under the point, so the test depends on neither row
    // height nor window size. Hidden items are passed over, as they may keep an old position.
    for (QObject *object : findAll(m_app->window()->contentItem(), "packageRow")) {
        auto *row = qobject_cast<QQuickItem *>(object);
        if (row && row->isVisible() && row->mapRectToScene(row->boundingRect()).contains(point))
            under = row->property("packageName").toString();
    }
    QVERIFY2(!under.isEmpty(), "no row under the message");
    const int dumps = int(adbRuns("dumpsys").size());
    QTest::mouseClick(m_app->window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    QCOMPARE(adbRuns("dumpsys").size(), dumps + 1);
    // The package name is the last argument of a dumpsys run, so this shows that the tap reached
    // the row under the point and no other.
    QCOMPARE(adbRuns("dumpsys").last().last(), under);
}

void TestAppList::titleNamesTheDeviceAndLoadingIsSaid_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("detail");
    QTest::newRow("model known") << "Pixel 7 Pro" << QString::fromUtf8("Pixel 7 Pro · SER1");
    // With no model known, the detail is the serial alone, without a separator.
    QTest::newRow("model not known") << ""
                                     << "SER1";
}

void TestAppList::titleNamesTheDeviceAndLoadingIsSaid()
{
    QFETCH(QString, model);
    QFETCH(QString, detail);
    // The desk reads the model when it first sees the device.
    m_app.reset();
    // Has to be set before the new app is made, as do the switches below, so that its first sight
    // of the device already finds them.
    MyHomePageState::setDeviceTracking(true);
    // When MODEL is not set, the fake's getprop falls through to the general answer "Success",
    // which holds no model line, so the model stays empty.
    if (!model.isEmpty())
        qputenv("MODEL", model.toUtf8());
    // While the gate is closed, the fake's list run waits for a shared lock on this file. The
    // loading text can so be checked without depending on timing.
    Gate gate(m_fakes->dir() + "/gate");
    qputenv("GATE", gate.path().toUtf8());
    m_app = std::make_unique<AppUnderTest>();
    QTRY_COMPARE(m_app->homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
    const auto modelOf = [this] {
        QString shown;
        QMetaObject::invokeMethod(m_app->homeState(), "modelOf", Q_RETURN_ARG(QString, shown),
                                  Q_ARG(QString, QStringLiteral("SER1")));
        return shown;
    };
    // The title's detail is compared without waiting once the screen is open, so the model must be
    // known before that.
    QTRY_COMPARE(modelOf(), model);
    openScreen();
    QCOMPARE(m_app->find("appBarTitle")->property("text").toString(), QStringLiteral("Installed Apps"));
    QCOMPARE(m_app->find("appBarDetail")->property("text").toString(), detail);
    // While adb reads the list, the line says so rather than counting none.
    QTRY_COMPARE(adbRuns("list").size(), 1);
    QCOMPARE(m_app->find("kindLine")->property("text").toString(),
             QString::fromUtf8("All packages · reading the list…"));
    // Lets the waiting adb run go on; the line then changes from the loading text to the count.
    gate.open();
    QTRY_COMPARE(rows().size(), 5);
    QCOMPARE(m_app->find("kindLine")->property("text").toString(), QString::fromUtf8("All packages · 5"));
}

void TestAppList::rowsAreMarkedAndEnableIsOffered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("enable");
    QTest::newRow("system") << "kindAll"
                            << "com.a"
                            << "system" << false;
    // Both marks apply, joined with a dot and with "system" first. Enable is offered although the
    // Disabled list was not chosen.
    QTest::newRow("disabled, in the whole list") << "kindAll"
                                                 << "com.old6" << QString::fromUtf8("system · disabled") << true;
    QTest::newRow("disabled, in the system list") << "kindSystem"
                                                  << "com.old6" << QString::fromUtf8("system · disabled") << true;
    // A package in neither the system nor the disabled list has no marks, and the label for them
    // must be hidden.
    QTest::newRow("plain") << "kindAll"
                           << "com.example.notes"
                           << "" << false;
    QTest::newRow("removed for user") << "kindRemoved"
                                      << "com.removed"
                                      << "removed for user" << false;
}

void TestAppList::rowsAreMarkedAndEnableIsOffered()
{
    QFETCH(QString, kind);
    QFETCH(QString, package);
    QFETCH(QString, marks);
    QFETCH(bool, enable);
    writeList("-s", {"com.a", "com.old6"});
    writeList("-d", {"com.old6"});
    writeList("-u", {"com.example.notes", "com.a", "com.removed", "com.gone", "com.old6", "com.x;reboot"});
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    // All packages is already chosen when the screen opens.
    if (kind != "kindAll")
        chooseKind(kind);
    QQuickItem *row = m_app->waitForItem("packageRow", "packageName", package);
    QVERIFY(row);
    QCOMPARE(row->property("marks").toString(), marks);
    // Searched inside this row only, since other rows have a label with the same name.
    QObject *shown = findAll(row, "packageMarks").value(0);
    QVERIFY(shown);
    QCOMPARE(shown->property("visible").toBool(), !marks.isEmpty());
    QCOMPARE(shown->property("text").toString(), marks);
    tapRow(package);
    QTRY_VERIFY(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool());
    // Enable depends on the package being disabled, not on the kind of list: com.old6 gets it from
    // both lists it is opened from.
    QCOMPARE(m_app->shown("enableButton"), enable);
}

void TestAppList::sortByNameForThisVisit()
{
    const QStringList adbOrder{"com.example.notes", "com.a", "com.gone", "com.old6", "com.x;reboot"};
    openScreen();
    // adb's order stays the default.
    QTRY_COMPARE(rows(), adbOrder);
    m_app->click("filterAction");
    QTRY_VERIFY(m_app->find("kindMenu")->property("opened").toBool());
    QVERIFY(m_app->find("sortByName"));
    QVERIFY(!m_app->find("sortByName")->property("checked").toBool());
    m_app->click("sortByName");
    // Sorting moves only com.a, which goes ahead of com.example.notes; the other three were in
    // order already.
    QTRY_COMPARE(rows(), (QStringList{"com.a", "com.example.notes", "com.gone", "com.old6", "com.x;reboot"}));
    QTRY_VERIFY(!m_app->find("kindMenu")->property("visible").toBool());
    // A search keeps the order; so does reading the list again.
    state()->setProperty("search", "e");
    // com.a and com.old6 have no "e" and drop out.
    QCOMPARE(rows(), (QStringList{"com.example.notes", "com.gone", "com.x;reboot"}));
    state()->setProperty("search", "");
    m_app->click("reloadAction");
    QTRY_COMPARE(m_fakes->finishedRuns("adb"), int(m_fakes->runs("adb").size()));
    // com.a comes first only when sorted; adb's own order would start with com.example.notes.
    QCOMPARE(rows().first(), QStringLiteral("com.a"));
    // For this visit only: the next opening shows adb's order.
    m_app->click("backButton");
    QVERIFY(m_app->waitStackIdle());
    openScreen();
    QTRY_COMPARE(rows(), adbOrder);
}

void TestAppList::emptySearchSaysSo()
{
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    QVERIFY(!m_app->shown("emptySearchLine"));
    m_app->click("searchAction");
    QTRY_VERIFY(m_app->item("searchField")->hasActiveFocus());
    QTest::keyClick(m_app->window(), 'z');
    QTest::keyClick(m_app->window(), 'z');
    // No name holds "z", so the list is empty from the first key on; the second makes up the text
    // that the line quotes.
    QTRY_COMPARE(rows(), QStringList());
    QTRY_VERIFY(m_app->shown("emptySearchLine"));
    QCOMPARE(m_app->find("emptySearchLine")->property("text").toString(),
             QString::fromUtf8("No package name holds “zz”."));
    // The text is deleted rather than dismissed with Escape, so the line must go because the
    // search is empty, while the field is still open.
    QTest::keyClick(m_app->window(), Qt::Key_Backspace);
    QTest::keyClick(m_app->window(), Qt::Key_Backspace);
    QTRY_COMPARE(rows().size(), 5);
    QVERIFY(!m_app->shown("emptySearchLine"));
}

void TestAppList::filterMenuHasRadioMarksInsideTheWindow()
{
    openScreen();
    QTRY_COMPARE(rows().size(), 5);
    QQuickItem *filter = m_app->item("filterAction");
    // The tip appears on hovering, so the pointer is moved onto the action without a click.
    QTest::mouseMove(m_app->window(), filter->mapToScene(QPointF(filter->width() / 2, filter->height() / 2)).toPoint());
    QTRY_COMPARE(findAll(filter, "actionTip").size(), 1);
    QObject *tip = findAll(filter, "actionTip").value(0);
    QTRY_VERIFY(tip->property("visible").toBool());
    m_app->click(filter);
    auto *menu = m_app->find("kindMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    // The tip steps aside for the menu it would cover.
    QTRY_VERIFY(!tip->property("visible").toBool());
    auto *content = menu->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    // In scene coordinates, so its left and right edges can be held directly against 0 and the
    // window's width.
    const QRectF onScreen = content->mapRectToScene(content->boundingRect());
    QVERIFY2(
        onScreen.left() >= 0 && onScreen.right() <= m_app->window()->width(),
        qPrintable(
            QStringLiteral("%1..%2 of %3").arg(onScreen.left()).arg(onScreen.right()).arg(m_app->window()->width())));
    // One choice of several: radio marks, the chosen one filled.
    const QString checked = QString::fromUtf8("\uE837");
    const QString unchecked = QString::fromUtf8("\uE836");
    for (const char *name : {"kindAll", "kindUser", "kindSystem", "kindDisabled", "kindRemoved"}) {
        auto *mark = m_app->find(name)->property("indicator").value<QQuickItem *>();
        QVERIFY(mark);
        QCOMPARE(mark->objectName(), QStringLiteral("kindMark"));
        // All packages is the kind chosen at the start, so its mark alone is the filled one.
        QCOMPARE(mark->property("text").toString(), qstrcmp(name, "kindAll") == 0 ? checked : unchecked);
    }
    // The choices read as written, not upper-cased as the style's buttons are.
    for (const char *name : {"kindAll", "kindRemoved", "sortByName"})
        QCOMPARE(m_app->find(name)->property("font").value<QFont>().capitalization(), QFont::MixedCase);
}

void TestAppList::searchHintIsReadable()
{
    openScreen();
    m_app->click("searchAction");
    QTRY_VERIFY(m_app->shown("searchField"));
    // The hint lies on the app bar.
    const QColor hint = m_app->find("searchField")->property("placeholderTextColor").value<QColor>();
    // The ratio is taken against the colour the bar is painted with, as the same hint colour could
    // read well on one ground and badly on another. 4.5 is the usual lower limit for text of
    // normal size.
    const double ratio = contrastRatio(hint, Theme().inversePrimary());
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
}
