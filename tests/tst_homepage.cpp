// SPDX-License-Identifier: Apache-2.0
#include "batchresultsmodel.h"
#include "devicedesk.h"
#include "iconfont.h"
#include "install/installproblems.h"
#include "myhomepagestate.h"
#include "testsupport.h"
#include "theme.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QRawFont>
#include <QtEndian>

// The main screen: device scan, selection and the picker.
class TestHomePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void scan_data();
    void scan();
    void scanFindingNothingKeepsSelection();
    void deskListsTheDevices();
    void keysMoveTheRingAndTheSelectionTogether();
    void runsKeepTheDeviceTheUserGave();
    void trackingFailureReachesTheDesk();
    void everyDestinationOpens();
    void keysOpenAndLeaveScreens_data();
    void keysOpenAndLeaveScreens();
    void missingAdbIsReported();
    void pickerChangesSelection();
    void pickerClosesWithoutChange_data();
    void pickerClosesWithoutChange();
    void actionsAndMenu();
    void installAndScriptThroughTheScreen();
    void emptyState_data();
    void emptyState();
    void emptyStateWhenAdbIsMissing();
    void nothingClaimedBeforeTheFirstScan();
    void devicesFollowedWhateverTheFirstScanMeets_data();
    void devicesFollowedWhateverTheFirstScanMeets();
    void resultsTableWalksAndRetriesFailedCells();
    void messageIsOneLineAtTheTitlesEdge_data();
    void messageIsOneLineAtTheTitlesEdge();
    void pickerShowsModelsWithBlanks();
    void windowHasTheProgramsIcon();
    void iconsDrawFromTheBundledFont();

private:
    // init() makes a new one before each test row and cleanup() drops it afterwards, so the fake
    // programs and the record of their runs start afresh. Checks such as "adb ran exactly twice"
    // depend on that.
    std::unique_ptr<FakeTools> m_fakes;
    // Replaces the fake adb, also in the middle of a test, so that the next scan gets a different
    // answer.
    void fakeDevices(const QString &output);
};

// Qt Test calls this before each test function, and before each row of the ones that have data.
// The fake folder goes to the front of PATH so that a real adb on the machine is not the one the
// app starts.
void TestHomePage::init()
{
    failOnWarnings();
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
}

// Qt Test calls this also after a test that failed half-way. The tracking switch is static and
// would outlast the test that turned it on, so it is put back here rather than at the end of those
// tests. The app under test is a local of the test function, so it is already gone when the fake
// tools are removed.
void TestHomePage::cleanup()
{
    MyHomePageState::setDeviceTracking(false);
    m_fakes.reset();
}

// The script prints the same text whatever arguments adb gets, so tests that need different
// answers for getprop or track-devices write their own. The tabs and line ends are real characters
// by the time they reach the shell, and the '%s' format keeps printf from interpreting any percent
// sign or backslash in the output.
void TestHomePage::fakeDevices(const QString &output) { m_fakes->write("adb", "printf '%s' " + shellQuote(output)); }

// The title column is also the serial expected to be selected. The select action is expected only
// where there is a choice between ready devices: "two devices" has it, while the row with three
// devices has just one ready and does not.
void TestHomePage::scan_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("selectAction");
    // With CRLF line ends the carriage return must not stay on the state, or "device\r" would not
    // count as ready.
    QTest::newRow("one device, CRLF") << "List of devices attached\r\nABC123\tdevice\r\n\r\n"
                                      << "ABC123" << false;
    QTest::newRow("one device, LF") << "List of devices attached\nABC123\tdevice\n\n"
                                    << "ABC123" << false;
    QTest::newRow("two devices") << "List of devices attached\nFIRST\tdevice\nSECOND\tdevice\n"
                                 << "FIRST" << true;
    // The ready device comes last here, so choosing simply the first line of the list would fail
    // this row.
    QTest::newRow("unauthorized, offline and ready")
        << "List of devices attached\nU1\tunauthorized\nO1\toffline\nR1\tdevice\n"
        << "R1" << false;
    // The serial itself contains a blank, so it has to be cut at the tab and not at the first
    // white space.
    QTest::newRow("wireless serial with blanks")
        << "List of devices attached\nadb-R58M123 (2)._adb-tls-connect._tcp\tdevice\n"
        << "adb-R58M123 (2)._adb-tls-connect._tcp" << false;
    QTest::newRow("no device") << "List of devices attached\n\n"
                               << "" << false;
}

void TestHomePage::scan()
{
    QFETCH(QString, output);
    QFETCH(QString, title);
    QFETCH(bool, selectAction);
    fakeDevices(output);
    AppUnderTest app;
    QObject *state = app.homeState();
    QVERIFY(state);
    // Tracking is off in this test, so the scan at startup is the one adb run expected, and it
    // must be the plain `adb devices`.
    QTRY_COMPARE(m_fakes->runs("adb").size(), 1);
    QCOMPARE(m_fakes->runs("adb").first(), QStringList{"devices"});
    QTRY_COMPARE(app.find("titleButton")->property("text").toString(), title);
    QCOMPARE(state->property("selectedSerial").toString(), title);
    QCOMPARE(app.shown("selectDeviceAction"), selectAction);
    QCOMPARE(app.find("selectDeviceAction")->property("tip").toString(), QStringLiteral("Select Device"));
}

// Runs two scans in one app: the first selects FIRST, the second finds an empty list. The
// selection has to outlive the list it came from, but must no longer count as ready.
void TestHomePage::scanFindingNothingKeepsSelection()
{
    fakeDevices("List of devices attached\nFIRST\tdevice\nSECOND\tdevice\n");
    AppUnderTest app;
    QObject *state = app.homeState();
    QTRY_COMPARE(state->property("selectedSerial").toString(), QStringLiteral("FIRST"));
    QVERIFY(app.shown("selectDeviceAction"));

    // The new answer has to be in place before the scan is invoked, because the fake reads nothing
    // from the test while it runs.
    fakeDevices("List of devices attached\n\n");
    QMetaObject::invokeMethod(state, "startCheckDevice");
    QTRY_COMPARE(m_fakes->runs("adb").size(), 2);
    // That adb was started a second time does not mean its answer has been handled, so the empty
    // list is awaited on its own before the selection is compared.
    QTRY_VERIFY(state->property("deviceSerials").toStringList().isEmpty());
    QCOMPARE(state->property("selectedSerial").toString(), QStringLiteral("FIRST"));
    QCOMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("FIRST"));
    QVERIFY(!app.shown("selectDeviceAction"));
    // The title keeps the gone device, but nothing is started on it.
    QVERIFY(!state->property("selectedReady").toBool());
    // Takes the place of the file dialog and records what it was asked for. An empty record below
    // shows that the click was refused before any file was asked for, and the unchanged count of
    // two runs that adb was not started either.
    FakeFileChooser chooser;
    app.click("titleButton");
    QTRY_COMPARE(app.snackbarText(),
                 QStringLiteral("Error: FIRST is not ready: connect it again, or pick another device"));
    QVERIFY(chooser.askedExtensions.isEmpty());
    QCOMPARE(m_fakes->runs("adb").size(), 2);
}

void TestHomePage::deskListsTheDevices()
{
    // The first case looks at the command. The property reads have the form `-s SERIAL shell
    // getprop`, so for them the second case looks at the serial in $2 and gives each phone its own
    // model. track-devices says nothing and stays open, which leaves the first scan as the source
    // of the list; exec puts tail in the shell's place, so that ending the process leaves no child
    // behind.
    m_fakes->write("adb", R"SH(
case "$1" in
  devices) printf 'List of devices attached\nR58M123ABC\tdevice\n192.168.1.20:37215\tdevice\nU1\tunauthorized\n'; exit 0;;
  track-devices) exec tail -f /dev/null;;
esac
case "$2" in
  R58M*) printf '[ro.product.model]: [Galaxy A52 5G]\n[ro.build.version.release]: [14]\n[ro.build.version.sdk]: [34]\n';;
  *) printf '[ro.product.model]: [Pixel 7]\n[ro.build.version.release]: [15]\n[ro.build.version.sdk]: [35]\n';;
esac)SH");
    // Needed for this test because the property reads belong to following the devices: the cards
    // get their names only with it on. It is set before the app is built, and cleanup() turns it
    // off.
    MyHomePageState::setDeviceTracking(true);
    AppUnderTest app;
    // Counts the cards the user can see, since a card may exist without being visible. Three are
    // expected, so the unauthorized device has a card too.
    const auto shownCards = [&] {
        const QList<QObject *> cards = findAll(app.window(), "deviceCard");
        return std::count_if(cards.cbegin(), cards.cend(),
                             [](QObject *c) { return qobject_cast<QQuickItem *>(c)->isVisible(); });
    };
    QTRY_COMPARE(shownCards(), 3);
    const auto card = [&](const QString &serial) { return app.waitForItem("deviceCard", "serial", serial); };
    // The name has to wait for getprop's answer. The details line comes from the same answer, so
    // it can be compared without waiting once the name is there.
    QTRY_COMPARE(card("R58M123ABC")->findChild<QObject *>("deviceName")->property("text").toString(),
                 QStringLiteral("Galaxy A52 5G"));
    QCOMPARE(card("R58M123ABC")->findChild<QObject *>("deviceDetails")->property("text").toString(),
             QStringLiteral("Android 14 (API 34) \u00b7 R58M123ABC \u00b7 USB"));
    // This device has a getprop run of its own, which may end later than the first one, hence the
    // second wait. Neither the list nor the properties name the connection here, so "Wi-Fi" can
    // only come from the address form of the serial.
    QTRY_COMPARE(card("192.168.1.20:37215")->findChild<QObject *>("deviceDetails")->property("text").toString(),
                 QStringLiteral("Android 15 (API 35) \u00b7 192.168.1.20:37215 \u00b7 Wi-Fi"));
    // The one that is not ready says why and what to do.
    QObject *waiting = card("U1")->findChild<QObject *>("deviceState");
    QVERIFY(waiting->property("visible").toBool());
    QVERIFY(waiting->property("text").toString().startsWith("U1 (unauthorized): "));
    // Nothing was clicked yet: the first scan selected the first ready device.
    QVERIFY(card("R58M123ABC")->property("selected").toBool());

    // Pressing a card selects its device, and the title follows; a device
    // that is not ready cannot be picked.
    app.click(card("192.168.1.20:37215"));
    QTRY_COMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("192.168.1.20:37215"));
    QVERIFY(card("192.168.1.20:37215")->property("selected").toBool());
    // The title's tip names where the install goes (made at the first hover).
    QQuickItem *title = app.item("titleButton");
    // The position is taken in scene coordinates, since the button sits inside other items and its
    // own x and y would not be window positions.
    QTest::mouseMove(app.window(), title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    // The tip does not exist before the hover, so find() may give null at first; the left side of
    // the && guards the property read.
    QTRY_VERIFY(app.find("titleTip") && app.find("titleTip")->property("visible").toBool());
    QCOMPARE(app.find("titleTip")->property("text").toString(),
             QStringLiteral("Install APKs on 192.168.1.20:37215 (Ctrl+O)"));
    app.click(card("U1"));
    QCOMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("192.168.1.20:37215"));
    // The properties were read once per device, all of them at once.
    QList<QStringList> getprops;
    // The record also holds the `devices` and `track-devices` runs, so the property reads are
    // picked out by their argument.
    for (const QStringList &run : m_fakes->runs("adb")) {
        if (run.contains("getprop"))
            getprops.append(run);
    }
    // Two reads for three devices: U1 is unauthorized and is not asked. The exact arguments below
    // show that one getprop without a property name fetches the whole set, instead of one run per
    // property.
    QCOMPARE(getprops.size(), 2);
    QVERIFY(getprops.contains(QStringList{"-s", "R58M123ABC", "shell", "getprop"}));
}

// The list's currentIndex is the ring and selectedSerial the selection. They move together over
// ready devices and part on one that is not: after two Down keys the ring is at index 2 (U1) while
// the selection stays on SECOND at index 1.
void TestHomePage::keysMoveTheRingAndTheSelectionTogether()
{
    fakeDevices("List of devices attached\nFIRST\tdevice\nSECOND\tdevice\nU1\tunauthorized\n");
    AppUnderTest app;
    QObject *home = app.homeState();
    QTRY_COMPARE(home->property("selectedSerial").toString(), QStringLiteral("FIRST"));
    QQuickItem *list = app.item("deviceList");
    QTRY_COMPARE(list->property("count").toInt(), 3);
    // The Tab reason makes this count as keyboard focus, which is what Qt Quick Controls go by
    // when they decide whether to show a focus mark.
    list->forceActiveFocus(Qt::TabFocusReason);
    // The ring starts on the selected card, and the keys move both.
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    QTest::keyClick(app.window(), Qt::Key_Down);
    QCOMPARE(home->property("selectedSerial").toString(), QStringLiteral("SECOND"));
    QVERIFY(app.waitForItem("deviceCard", "serial", "SECOND")->property("focusShown").toBool());
    // A device that is not ready takes the ring only: nothing can be done there.
    QTest::keyClick(app.window(), Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 2);
    QCOMPARE(home->property("selectedSerial").toString(), QStringLiteral("SECOND"));
    // Home goes from U1 at index 2 straight to index 0. FIRST is ready, so the selection joins the
    // ring again.
    QTest::keyClick(app.window(), Qt::Key_Home);
    QCOMPARE(home->property("selectedSerial").toString(), QStringLiteral("FIRST"));
}

// Works on a DeviceDesk alone, without a window or adb. The device lists are fed in through the
// tracker's own signal, and the checks follow each one directly without an event loop, so the desk
// has to take a list in before the emit returns.
void TestHomePage::runsKeepTheDeviceTheUserGave()
{
    using brindle::parseDeviceList;
    DeviceDesk desk;
    // Goes through the real list parser, so the strings are written just as adb prints them,
    // heading included.
    const auto adbSays = [&desk](const char *lines) {
        Q_EMIT desk.tracker()->devicesChanged(parseDeviceList(QString::fromLatin1(lines)));
    };
    adbSays("List of devices attached\nSER1\tdevice\nSER2\tdevice\n");
    desk.select("SER1");
    // A target is a handle shared with the desk and not a snapshot: the same `batch` is read again
    // after every list below, and its serial and gone text change under its holder. A running
    // batch therefore has to look at it anew before each step.
    const brindle::Target batch = desk.target();
    QCOMPARE(batch->serial, QStringLiteral("SER1"));

    // SER1's cable comes out: the desk selects SER2, the batch stays on SER1
    // and knows why it cannot go on; a new run gets SER2.
    adbSays("List of devices attached\nSER2\tdevice\n");
    QCOMPARE(desk.selectedSerial(), QStringLiteral("SER2"));
    QCOMPARE(batch->serial, QStringLiteral("SER1"));
    QCOMPARE(batch->gone, QStringLiteral("SER1 is no longer connected"));
    // A second target taken after the change gets the new selection, while the first one still
    // names SER1. Both are alive from here on, which lets the last step show that a pick reaches
    // the two of them.
    const brindle::Target next = desk.target();
    QCOMPARE(next->serial, QStringLiteral("SER2"));
    QVERIFY(next->gone.isEmpty());

    // Back, but asking for the key again: not ready, and said so.
    adbSays("List of devices attached\nSER2\tdevice\nSER1\tunauthorized\n");
    QCOMPARE(batch->gone, QStringLiteral("SER1 is not ready (unauthorized)"));
    // Ready again: the batch goes on there.
    adbSays("List of devices attached\nSER2\tdevice\nSER1\tdevice\n");
    // An empty gone text is what says that the run can continue. SER1's return frees the batch but
    // does not take the selection back from SER2.
    QVERIFY(batch->gone.isEmpty());
    QCOMPARE(desk.selectedSerial(), QStringLiteral("SER2"));

    // The user's own pick takes every run going.
    adbSays("List of devices attached\nSER2\tdevice\n");
    // SER2 is already the selected serial, yet the call must still have an effect: an explicit
    // pick moves the batch from SER1 to SER2 and clears its reason for waiting. The automatic
    // change of selection above did neither.
    desk.select("SER2");
    QCOMPARE(batch->serial, QStringLiteral("SER2"));
    QVERIFY(batch->gone.isEmpty());
    QCOMPARE(next->serial, QStringLiteral("SER2"));
}

// Emits the tracker's failure signal by hand and follows it to the three places it must reach: the
// note on the page, the desk's text and the console.
void TestHomePage::trackingFailureReachesTheDesk()
{
    fakeDevices("List of devices attached\nSER1\tdevice\n");
    // Made before the app so that it is already listening when the error is written to the
    // console.
    Recorder rec;
    AppUnderTest app;
    // The cast is needed because tracker() and desk() are called as C++ methods here, where other
    // tests get by with properties on a plain QObject.
    auto *home = qobject_cast<MyHomePageState *>(app.homeState());
    QTRY_VERIFY(app.shown("deviceDesk"));
    QVERIFY(!app.shown("trackingProblem"));
    Q_EMIT home->tracker()->trackingFailed("adb track-devices: exit code 1");
    QTRY_VERIFY(app.shown("trackingProblem"));
    QCOMPARE(home->desk()->trackingProblem(),
             QStringLiteral("devices are not followed: adb track-devices: exit code 1"));
    QVERIFY(rec.console.contains("Error: devices are not followed: adb track-devices: exit code 1"));
    // Retry starts following again at once; the note goes. (Clicked once
    // the row is laid out: it has just appeared.)
    const auto laidOut = [&app] {
        QQuickItem *row = app.item("trackingProblem");
        return app.item("deviceList")->mapToScene(QPointF(0, 0)).y() >= row->mapToScene(QPointF(0, row->height())).y();
    };
    QTRY_VERIFY(laidOut());
    app.click("retryTrackingButton");
    // On a timeout the desk's current text is printed, which tells a note that did not go away
    // from a new failure after the retry.
    QTRY_VERIFY2(!app.shown("trackingProblem"), qPrintable(home->desk()->trackingProblem()));
    QVERIFY(home->desk()->trackingProblem().isEmpty());
}

void TestHomePage::everyDestinationOpens()
{
    // Each destination's file compiles: a name that names nothing fails here.
    fakeDevices("List of devices attached\n\n");
    AppUnderTest app;
    QObject *page = app.find("homePage");
    // The list comes from the page itself, so a destination added there is covered without a
    // change here. The check that it is not empty keeps the loop from passing without having
    // tested anything.
    const QList<int> destinations = page->property("destinations").value<QList<int>>();
    QVERIFY(!destinations.isEmpty());
    for (int destination : destinations) {
        QQmlComponent *component = nullptr;
        // Calls the page's QML function, which hands back a component. That component is only
        // checked for being ready and no screen is created, so errors that show up at creation are
        // not found by this test. errorString() names the file and the place that failed to
        // compile.
        QVERIFY(QMetaObject::invokeMethod(page, "component", Q_RETURN_ARG(QQmlComponent *, component),
                                          Q_ARG(int, destination)));
        QVERIFY2(component && component->isReady(),
                 qPrintable(QStringLiteral("destination %1: %2")
                                .arg(destination)
                                .arg(component ? component->errorString() : QStringLiteral("no component"))));
    }
}

// Keys and modifiers are kept as plain int columns and turned back into their Qt types in the
// test. Between them the rows cover three ways back: Esc, Alt+Left and Backspace.
void TestHomePage::keysOpenAndLeaveScreens_data()
{
    QTest::addColumn<int>("openKey");
    QTest::addColumn<int>("openModifiers");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("backKey");
    QTest::addColumn<int>("backModifiers");
    QTest::newRow("Ctrl+L, Esc") << int(Qt::Key_L) << int(Qt::ControlModifier) << "logPage" << int(Qt::Key_Escape)
                                 << int(Qt::NoModifier);
    QTest::newRow("Ctrl+I, Alt+Left") << int(Qt::Key_I) << int(Qt::ControlModifier) << "appListPage"
                                      << int(Qt::Key_Left) << int(Qt::AltModifier);
    QTest::newRow("Ctrl+L, Backspace") << int(Qt::Key_L) << int(Qt::ControlModifier) << "logPage"
                                       << int(Qt::Key_Backspace) << int(Qt::NoModifier);
}

void TestHomePage::keysOpenAndLeaveScreens()
{
    QFETCH(int, openKey);
    QFETCH(int, openModifiers);
    QFETCH(QString, screen);
    QFETCH(int, backKey);
    QFETCH(int, backModifiers);
    fakeDevices("List of devices attached\nSER1\tdevice\n");
    AppUnderTest app;
    // Waits for the selection, so that the screen is opened with a device to work on.
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
    QTest::keyClick(app.window(), Qt::Key(openKey), Qt::KeyboardModifiers(openModifiers));
    // The stack animates between screens. A key sent during the transition could meet a page that
    // is still coming or going, so both key presses are followed by this wait.
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(app.shown(screen));
    QTest::keyClick(app.window(), Qt::Key(backKey), Qt::KeyboardModifiers(backModifiers));
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(app.shown("homePage"));
    // Stronger than being hidden: after going back the screen must be gone from the object tree.
    QVERIFY(!app.find(screen));
}

void TestHomePage::missingAdbIsReported()
{
    // PATH holds only the empty fake folder: no adb anywhere.
    m_fakes->makeOnlyPath();
    AppUnderTest app;
    QTRY_VERIFY(app.snackbarText().startsWith("Error: "));
    QVERIFY(app.snackbarText().contains("adb"));
    QCOMPARE(app.homeState()->property("selectedSerial").toString(), QString());
    m_fakes->putFirstOnPath();
}

void TestHomePage::pickerChangesSelection()
{
    fakeDevices("List of devices attached\nFIRST\tdevice\nSECOND\tdevice\n");
    AppUnderTest app;
    QTRY_VERIFY(app.shown("selectDeviceAction"));
    app.click("selectDeviceAction");
    QTRY_VERIFY(app.shown("devicePicker") || app.find("devicePicker"));
    QObject *picker = app.find("devicePicker");
    // In Qt Quick Controls `opened` turns true only when the enter transition has ended, so the
    // rows stand still by the time one is clicked.
    QTRY_VERIFY(picker->property("opened").toBool());
    QCOMPARE(app.find("dialogTitle")->property("text").toString(), QStringLiteral("Select Adb Device"));
    // The rows are numbered from zero, so pickSerial_1 is the second device of the list.
    QCOMPARE(app.find("pickSerial_1")->property("text").toString(), QStringLiteral("SECOND"));
    app.click("pickSerial_1");
    // Picking closes the dialog, and the wait lasts until its object is gone and not merely
    // hidden. The title is compared after that.
    QTRY_VERIFY(!app.find("devicePicker"));
    QCOMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("SECOND"));
}

void TestHomePage::pickerClosesWithoutChange_data()
{
    QTest::addColumn<bool>("outside");
    QTest::newRow("close button") << false;
    QTest::newRow("tap outside") << true;
}

void TestHomePage::pickerClosesWithoutChange()
{
    QFETCH(bool, outside);
    fakeDevices("List of devices attached\nFIRST\tdevice\nSECOND\tdevice\n");
    AppUnderTest app;
    QTRY_VERIFY(app.shown("selectDeviceAction"));
    app.click("selectDeviceAction");
    QTRY_VERIFY(app.find("devicePicker") && app.find("devicePicker")->property("opened").toBool());

    QQuickItem *close = app.item("smallIconButton");
    QVERIFY(close);
    // The close button keeps its box whatever the style's button size.
    QCOMPARE(close->width(), 28.0);
    QCOMPARE(close->height(), 28.0);
    if (outside)
        QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, app.window()->height() - 5));
    else
        app.click(close);
    QTRY_VERIFY(!app.find("devicePicker"));
    // FIRST was selected by the scan, so finding it here shows that closing did not count as a
    // pick.
    QCOMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("FIRST"));
}

void TestHomePage::actionsAndMenu()
{
    // A list with no device at all: the four actions below have to be there without one.
    fakeDevices("List of devices attached\n");
    AppUnderTest app;
    const QList<QPair<QString, QString>> actions{{"connectAction", "Connect or Pair new device"},
                                                 {"installedAction", "Installed"},
                                                 {"loadShellAction", "Load shell"},
                                                 {"menuAction", "Show menu"}};
    for (const auto &[name, tip] : actions) {
        QVERIFY2(app.shown(name), qPrintable(name));
        QCOMPARE(app.find(name)->property("tip").toString(), tip);
    }
    // The tip shows on hover, in the scheme's inverse colours, and steps
    // aside for the menu it would cover.
    QQuickItem *menu = app.item("menuAction");
    // Made at the first hover.
    QVERIFY(findAll(menu, "actionTip").isEmpty());
    QTest::mouseMove(app.window(), menu->mapToScene(QPointF(menu->width() / 2, menu->height() / 2)).toPoint());
    // Exactly one tip must be made by the hover. Comparing the size instead of asking for "not
    // empty" would also notice a second one.
    QTRY_COMPARE(findAll(menu, "actionTip").size(), 1);
    QObject *tip = findAll(menu, "actionTip").value(0);
    QTRY_VERIFY(tip->property("visible").toBool());
    // The expected colour comes from a Theme made on the spot, so the test follows the scheme when
    // its colours change instead of repeating their values.
    QCOMPARE(tip->property("background").value<QObject *>()->property("color").value<QColor>(),
             Theme().inverseSurface());
    app.click("menuAction");
    QTRY_VERIFY(app.find("appMenu")->property("opened").toBool());
    // The pointer is still over the action after the click, so the hover alone would keep the tip
    // up; the open menu has to be what hides it.
    QTRY_VERIFY(!tip->property("visible").toBool());
    // The menu stands out from the page in the scheme's container colour.
    auto *menuBackground = app.find("appMenu")->property("background").value<QQuickItem *>();
    QVERIFY(menuBackground);
    QCOMPARE(menuBackground->property("color").value<QColor>(), Theme().surfaceContainer());
    // Compares the scheme with itself: if both colours were equal, the check above would pass
    // although the menu could not be told from the page.
    QVERIFY(Theme().surfaceContainer() != Theme().surface());
    QVERIFY(app.shown("infoMenuItem"));
    QCOMPARE(app.find("infoMenuItem")->property("text").toString(), QStringLiteral("Info"));
}

void TestHomePage::installAndScriptThroughTheScreen()
{
    // One batch and one script from the screen's own buttons: what the
    // screen adds to the core operations is the closing message and the
    // cleared status line.
    m_fakes->write("adb", R"SH(
case "$1 $3" in
  "devices ") printf 'List of devices attached\nSER1\tdevice\n';;
  "-s shell") printf 'Unable to find package: %s\n' "$6";;
  "-s install") echo Success;;
  *) echo "ran $*";;
esac)SH");
    // Gives the same package name and version code 3 for whatever file it is asked about.
    m_fakes->write("aapt2", "printf 'A: android:versionCode(0x0101021b)=3\nA: package=\"com.example.a\"\n'");
    const QString script = m_fakes->dir() + "/script.txt";
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("shell ls\n");
    file.close();
    FakeFileChooser chooser;
    // The answers are handed out in the order they were queued: the first goes to the install
    // started from the title, the second to the script action. Swapping the two clicks below would
    // give each the other's files.
    chooser.answers.enqueue(QStringList{m_fakes->dir() + "/a.apk", m_fakes->dir() + "/b.txt"});
    chooser.answers.enqueue(QStringList{script});

    AppUnderTest app;
    QTRY_COMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("SER1"));
    app.click("titleButton");
    // Two files were chosen: a.apk gives the one installed, and b.txt, which is not an APK, the
    // one failed.
    QTRY_COMPARE(app.snackbarText(), QStringLiteral("Install done 2 files! (1 failed) 1 installed"));
    QCOMPARE(app.homeState()->property("statusText").toString(), QString());
    app.click("loadShellAction");
    QTRY_COMPARE(app.snackbarText(), QStringLiteral("Shell completed!"));
    // The script line was only "shell ls". The app puts `-s SER1` in front, so a script runs on
    // the selected device even when several are connected.
    QCOMPARE(m_fakes->runs("adb").last(), (QStringList{"-s", "SER1", "shell", "ls"}));
}

void TestHomePage::emptyState_data()
{
    QTest::addColumn<QString>("devices");
    QTest::addColumn<QStringList>("waiting"); // the lines the page lists
    QTest::addColumn<QString>("title");       // empty: the explanation is gone
    const QString head = "List of devices attached\n";
    // Only the heading, so there is no device to explain: the title shows and the list of waiting
    // devices stays empty.
    QTest::newRow("none") << head << QStringList{} << "No device ready.";
    QTest::newRow("unauthorized") << head + "R58M12345\tunauthorized\n"
                                  << QStringList{"R58M12345 (unauthorized): accept the prompt on the phone"}
                                  << "No device ready.";
    QTest::newRow("offline") << head + "emulator-5554\toffline\n"
                             << QStringList{"emulator-5554 (offline): reconnect the cable or restart adb"}
                             << "No device ready.";
    // Here the state is several words followed by a long explanation in brackets. The page must
    // recognise it by its beginning and show its own short advice in place of adb's text.
    QTest::newRow("no permissions") << head
            + "0123456789ABCDEF\tno permissions (user in plugdev group; are your udev rules wrong?); see "
              "[http://developer.android.com/tools/device.html]\n"
                                    << QStringList{"0123456789ABCDEF (no permissions): this user may not open the "
                                                   "device: add a udev rule (see the README)"}
                                    << "No device ready.";
    // One ready device is enough for the explanation to go, and the unauthorized one is then not
    // listed on it either.
    QTest::newRow("one ready, one unauthorized") << head + "SER1\tdevice\nR58M12345\tunauthorized\n"
                                                 << QStringList{} << "";
}

void TestHomePage::emptyState()
{
    QFETCH(QString, devices);
    QFETCH(QStringList, waiting);
    QFETCH(QString, title);
    fakeDevices(devices);
    AppUnderTest app;
    // Before the first scan has ended the explanation is hidden for every row, so looking earlier
    // would say nothing about the row's own answer.
    QTRY_VERIFY(app.homeState()->property("firstScanDone").toBool());
    QTRY_COMPARE(app.shown("emptyState"), !title.isEmpty());
    if (title.isEmpty()) {
        // The unauthorized one is never chosen.
        QCOMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
        // The rest deals with the explanation, which is not there in this row, so there is no
        // "Scan again" to press.
        return;
    }
    QCOMPARE(app.find("emptyTitle")->property("text").toString(), title);
    // All waiting devices share one text item, one line each, which is why the expected lines are
    // joined with line breaks.
    QTRY_COMPARE(app.find("waitingDevices")->property("text").toString(), waiting.join('\n'));
    QCOMPARE(app.shown("waitingDevices"), !waiting.isEmpty());
    QCOMPARE(app.homeState()->property("selectedSerial").toString(), QString());

    // The phone turns ready: "Scan again" shows it and the explanation goes.
    fakeDevices("List of devices attached\nR58M12345\tdevice\n");
    app.click("scanAgainButton");
    QTRY_COMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("R58M12345"));
    QVERIFY(!app.shown("emptyState"));
}

void TestHomePage::emptyStateWhenAdbIsMissing()
{
    // Together with makeOnlyPath() this leaves no adb to be found anywhere: the one folder on PATH
    // does not contain it. Removing a file that is not there just returns false.
    QFile::remove(m_fakes->dir() + "/adb");
    m_fakes->makeOnlyPath();
    AppUnderTest app;
    QTRY_VERIFY(app.snackbarText().startsWith("Error: cannot start adb"));
    // The error message is in the snackbar; the page itself says what to do.
    QVERIFY(app.shown("emptyState"));
    QCOMPARE(app.find("emptyTitle")->property("text").toString(), QStringLiteral("adb was not found."));
    QVERIFY(app.find("emptyAdvice")->property("text").toString().contains("platform-tools"));
    m_fakes->putFirstOnPath();
}

// Until adb first answers, the page claims no "No device ready." (a plugged-in
// phone would flash it); a slow answer says what the wait is.
void TestHomePage::nothingClaimedBeforeTheFirstScan()
{
#ifdef Q_OS_WIN
    QSKIP("the fake adb waits at a gate with flock");
#else
    // Holds back the fake adb's answer. The script first asks flock for a shared lock on the
    // gate's file and gets past that line only after gate.open(), so the test decides when the
    // first scan ends and needs no sleep.
    Gate gate(m_fakes->dir() + "/gate");
    m_fakes->write("adb",
                   "flock -s " + shellQuote(gate.path()) + " true; printf '%s' "
                       + shellQuote("List of devices attached\nSER1\tdevice\n"));
    AppUnderTest app;
    auto *empty = qobject_cast<QQuickItem *>(app.find("emptyState"));
    QVERIFY(empty);
    // The checks on isVisible() only see single moments. The spy counts each change in between, so
    // even a flash too short for them makes the final comparison with zero fail.
    QSignalSpy emptyShown(empty, &QQuickItem::visibleChanged);
    QTRY_VERIFY(app.shown("lookingForDevices"));
    QVERIFY(!empty->isVisible());
    gate.open();
    QTRY_COMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("SER1"));
    QVERIFY(!app.shown("lookingForDevices"));
    QVERIFY(!empty->isVisible());
    QCOMPARE(emptyShown.size(), 0);
#endif
}

// The property reads and `adb track-devices` wait until the window has drawn
// the first scan's answer (or half a second); an answer that comes later, or
// an adb that turns up later, still gets both.
void TestHomePage::devicesFollowedWhateverTheFirstScanMeets_data()
{
    QTest::addColumn<bool>("adbMissing"); // else its first answer waits at a gate
    QTest::newRow("answer after the deferred start") << false;
    QTest::newRow("adb missing at start") << true;
}

void TestHomePage::devicesFollowedWhateverTheFirstScanMeets()
{
    QFETCH(bool, adbMissing);
#ifdef Q_OS_WIN
    QSKIP("the fake adb waits at a gate with flock");
#else
    Gate gate(m_fakes->dir() + "/gate");
    // track-devices speaks adb's framing: a hex length, then the list.
    const QString adb = R"SH(
case "$1" in
  devices) flock -s )SH"
        + shellQuote(gate.path()) + R"SH( true; printf 'List of devices attached\nSER1\tdevice\n'; exit 0;;
  track-devices) printf '000cSER1\tdevice\n'; exec tail -f /dev/null;;
esac
printf '[ro.product.model]: [Pixel 7]\n[ro.build.version.release]: [15]\n[ro.build.version.sdk]: [35]\n')SH";
    if (adbMissing) {
        QFile::remove(m_fakes->dir() + "/adb");
        m_fakes->makeOnlyPath();
        // In this row the waiting is done by the missing program, so the adb that turns up later
        // must answer at once.
        gate.open();
    } else {
        m_fakes->write("adb", adb);
    }
    MyHomePageState::setDeviceTracking(true);
    AppUnderTest app;
    // The page has made its deferred start. In the gated row adb has not answered yet, so the
    // start came from the time limit and not from a drawn answer, which the check on firstScanDone
    // below confirms.
    QTRY_VERIFY(app.find("homePage")->property("started").toBool());
    if (adbMissing) {
        QTRY_VERIFY(app.homeState()->property("adbMissing").toBool());
        // The script is written before its folder goes to the front of PATH, so that a retry does
        // not find the folder without the finished program.
        m_fakes->write("adb", adb);
        m_fakes->putFirstOnPath();
    } else {
        QVERIFY(!app.homeState()->property("firstScanDone").toBool());
        gate.open();
    }
    // Looks for the word among all arguments of a run, since getprop comes last in its command
    // while track-devices comes first.
    const auto ran = [&](const QString &what) {
        const QList<QStringList> runs = m_fakes->runs("adb");
        return std::any_of(runs.cbegin(), runs.cend(), [&](const QStringList &run) { return run.contains(what); });
    };
    // The tracker retries a missing adb after a pause of its own.
    QTRY_VERIFY_WITH_TIMEOUT(ran("track-devices"), 20000);
    QTRY_VERIFY(ran("getprop"));
    const auto *card = app.waitForItem("deviceCard", "serial", "SER1");
    QVERIFY(card);
    // The name can only come from getprop's answer, so this shows that the late read also reached
    // the card.
    QTRY_COMPARE(card->findChild<QObject *>("deviceName")->property("text").toString(), QStringLiteral("Pixel 7"));
#endif
}

// Messages often carry the line end of the program they came from. One trailing break, "\n" or
// "\r\n", must not show up as an empty second line, and a text without one stays as it is.
void TestHomePage::messageIsOneLineAtTheTitlesEdge_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("adb's line break") << "Success\n"
                                      << "Success";
    QTest::newRow("CR LF") << "* daemon not running\r\n"
                           << "* daemon not running";
    QTest::newRow("no break") << "Connect mode!"
                              << "Connect mode!";
}

void TestHomePage::messageIsOneLineAtTheTitlesEdge()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    fakeDevices("List of devices attached\nSER1\tdevice\n");
    AppUnderTest app;
    QTRY_COMPARE(app.find("titleButton")->property("text").toString(), QStringLiteral("SER1"));
    QVERIFY(
        QMetaObject::invokeMethod(app.find("snackbar"), "show", Q_ARG(QString, message), Q_ARG(QVariant, QVariant())));
    QTRY_COMPARE(app.snackbarText(), shown);
    QQuickItem *text = app.item("snackbarText");
    QCOMPARE(text->property("lineCount").toInt(), 1);
    // One line of text and the message's padding, nothing more.
    QQuickItem *snackbar = app.item("snackbar");
    QCOMPARE(snackbar->height(), text->height() + 28);
    // The height check above uses the text's own height and would also hold for two lines. This
    // one limits the text itself to less than twice the height of its font.
    QVERIFY(text->height() < 2 * QFontMetricsF(text->property("font").value<QFont>()).height());
    // The text starts where the title does.
    auto *title = app.item("titleButton")->property("contentItem").value<QQuickItem *>();
    QVERIFY(title);
    QCOMPARE(text->mapToScene(QPointF(0, 0)).x(), title->mapToScene(QPointF(0, 0)).x());
}

void TestHomePage::pickerShowsModelsWithBlanks()
{
    // Only `adb devices -l` gets the long list; a plain `adb devices` falls through to the last
    // printf. The long form separates with blanks instead of a tab, and the second line has no usb
    // field, so the model has to be found by its "model:" key and not by its position. adb writes
    // underscores for blanks, hence Pixel_7_Pro for "Pixel 7 Pro".
    m_fakes->write("adb",
                   "case \"$1 $2\" in \"devices -l\") printf 'List of devices attached\\n"
                   "FIRST                  device usb:1-1 product:p model:Pixel_7_Pro device:d transport_id:1\\n"
                   "SECOND                 device product:q model:SM_A525F device:e transport_id:2\\n'; exit 0;; "
                   "esac\n"
                   "printf 'List of devices attached\\nFIRST\\tdevice\\nSECOND\\tdevice\\n'");
    AppUnderTest app;
    QTRY_VERIFY(app.shown("selectDeviceAction"));
    app.click("selectDeviceAction");
    QTRY_VERIFY(app.find("devicePicker") && app.find("devicePicker")->property("opened").toBool());
    // The models come from a run of their own, which may end after the picker has opened, so the
    // first one is awaited. The second is in the same answer.
    QTRY_COMPARE(app.find("pickModel_0")->property("text").toString(), QStringLiteral("Pixel 7 Pro"));
    QCOMPARE(app.find("pickModel_1")->property("text").toString(), QStringLiteral("SM A525F"));
}

void TestHomePage::windowHasTheProgramsIcon()
{
    fakeDevices("List of devices attached\n");
    // The window icon belongs to the whole process, and an app from an earlier test may have set
    // it. Without clearing it the wait below could pass at once.
    QGuiApplication::setWindowIcon(QIcon());
    AppUnderTest app;
    // From the program's own resources (no icon theme knows a build's
    // program), set once the first scan's answer is drawn.
    QTRY_VERIFY(!QGuiApplication::windowIcon().isNull());
    // An icon can be non-null and still have no picture, so one is actually drawn from it.
    QVERIFY(!QGuiApplication::windowIcon().pixmap(64, 64).isNull());
    QVERIFY(app.homeState()->property("firstScanDone").toBool());
}

void TestHomePage::iconsDrawFromTheBundledFont()
{
    fakeDevices("List of devices attached\n");
    AppUnderTest app;
    // The app bar's icons resolve to the bundled font, under its own name,
    // also where the system has a font called Material Icons.
    QObject *action = app.find("menuAction");
    QVERIFY(action);
    const QFont font = action->property("font").value<QFont>();
    QCOMPARE(font.family(), brindle::iconFontFamily());
    // Qt quietly puts another font in place of a family it does not know. An exact match rules
    // that out, and the raw font below is asked for its own name as a second witness.
    QVERIFY(QFontInfo(font).exactMatch());
    const QRawFont raw = QRawFont::fromFont(font);
    QCOMPARE(raw.familyName(), brindle::iconFontFamily());
    QVERIFY(raw.supportsCharacter(QChar(0xe5d4))); // more_vert

    // The renamed data is still a sound font: its words sum to the magic.
    QFile file(":/fonts/MaterialIcons-Regular.ttf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A copy in memory: renaming changes these bytes and leaves the resource alone.
    QByteArray data = file.readAll();
    QVERIFY(brindle::renameFontFamily(data, "Material Icons", brindle::iconFontFamily()));
    // A TrueType file carries an adjustment in its head table that makes its big-endian 32-bit
    // words add up to this constant. Changing the name changes the sum, so the rename must correct
    // the checksums as well. The unsigned addition is meant to wrap around at 32 bits.
    quint32 sum = 0;
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4)
        sum += qFromBigEndian<quint32>(data.constData() + at);
    QCOMPARE(sum, quint32(0xB1B0AFBA));
    // The old name as UTF-16, two bytes per letter with the zero first. The length of 10 is given
    // by hand because a plain C string would end at the first zero byte.
    QVERIFY(!data.contains(QByteArray::fromRawData("\0I\0c\0o\0n\0s", 10)));
    // What cannot be renamed in place is refused, and so is no font.
    QVERIFY(!brindle::renameFontFamily(data, brindle::iconFontFamily(), "Icons"));
    QByteArray notAFont("not a font at all");
    QVERIFY(!brindle::renameFontFamily(notAFont, "Material Icons", brindle::iconFontFamily()));
}

// Needs only the class declaration, so a test function can still be defined below it. The moc file
// is included at the very end because the class with Q_OBJECT is declared in this source file and
// not in a header.
BRINDLE_GUI_TEST_MAIN(TestHomePage)
void TestHomePage::resultsTableWalksAndRetriesFailedCells()
{
    using namespace brindle;
    fakeDevices("List of devices attached\nSER1\tdevice\nSER2\tdevice\n");
    AppUnderTest app;
    // Both devices have to be known first, so that the scan at startup is over before the results
    // are filled in by hand.
    QTRY_COMPARE(app.homeState()->property("deviceSerials").toStringList().size(), 2);
    auto *results = app.homeState()->property("results").value<BatchResultsModel *>();
    QVERIFY(results);
    const QStringList files{"/apks/a.apk", "/apks/b.apk"};
    // Files become the rows and devices the columns, both counted from zero. SER2 is given no
    // model name, so its cells are titled by the serial alone, while those of SER1 read "Pixel 7
    // SER1".
    results->reset(files, {{"SER1", "Pixel 7"}, {"SER2", ""}});
    // a: installed on SER1, refused as a downgrade on SER2; b: failed on
    // SER1 without a known cause, skipped on SER2.
    const auto result = [](const QString &file, const QString &serial, ItemResult::Outcome outcome,
                           const QString &adb = {}) {
        ItemResult r{file, outcome, adb};
        r.serial = serial;
        r.packageName = "com.example.a";
        r.problem = explainInstallFailure(adb);
        return r;
    };
    results->finished(result(files[0], "SER1", ItemResult::Outcome::Done));
    results->finished(result(files[0], "SER2", ItemResult::Outcome::Failed,
                             "adb: failed to install: Failure [INSTALL_FAILED_VERSION_DOWNGRADE]"));
    results->finished(result(files[1], "SER1", ItemResult::Outcome::Failed, "adb: device offline"));
    results->finished(result(files[1], "SER2", ItemResult::Outcome::Skipped, "not newer"));
    QMetaObject::invokeMethod(app.find("homePage"), "openResults");
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(app.shown("cell_1_1"));
    // The four results add up like this: a.apk on SER1 is the installed one, b.apk on SER2 the
    // skipped one, and the two cells left over are the failed ones.
    QCOMPARE(app.find("resultsSummary")->property("text").toString(),
             QStringLiteral("1 installed \u00b7 1 skipped \u00b7 2 failed"));

    // From the keyboard: into the table, then the arrows walk the cells.
    app.window()->requestActivate();
    auto *table = app.item("resultsTable");
    table->forceActiveFocus();
    // The first Down enters the table at its first cell and does not skip to the second row: the
    // detail shows a.apk on SER1. Right then goes to the same file on SER2.
    QTest::keyClick(app.window(), Qt::Key_Down);
    QTRY_COMPARE(app.find("detailTitle")->property("text").toString(), QStringLiteral("a.apk on Pixel 7 SER1"));
    QTest::keyClick(app.window(), Qt::Key_Right);
    QTRY_COMPARE(app.find("detailTitle")->property("text").toString(), QStringLiteral("a.apk on SER2"));
    QCOMPARE(app.find("detailCause")->property("text").toString(),
             QStringLiteral("older than the installed build (INSTALL_FAILED_VERSION_DOWNGRADE)"));
    QVERIFY(app.shown("detailRemedy"));
    app.click("detailRemedy");
    // The choice has to reach the model, because the retry below is built from there and not from
    // the check box.
    QTRY_VERIFY(results->data(results->index(0, 1), BatchResultsModel::RemedyChosenRole).toBool());
    QVERIFY(app.find("detailRemedy")->property("checked").toBool());
    table->forceActiveFocus(); // the box took it
    // From a.apk on SER2 down to b.apk on SER2. That one was skipped and did not fail, so no
    // remedy is offered.
    QTest::keyClick(app.window(), Qt::Key_Down);
    QTRY_COMPARE(app.find("detailTitle")->property("text").toString(), QStringLiteral("b.apk on SER2"));
    QVERIFY(!app.shown("detailRemedy"));

    // Only the failed cells go again, the picked remedy with its file.
    const QList<DeviceJobs> jobs = results->takeFailedForRetry();
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[0].serial, QStringLiteral("SER1"));
    QCOMPARE(jobs[0].files.size(), 1);
    QCOMPARE(jobs[0].files[0].path, files[1]);
    // b.apk failed on SER1 with an offline device and nothing was picked for it, so it goes again
    // just as before.
    QCOMPARE(jobs[0].files[0].remedy, Remedy::None);
    QCOMPARE(jobs[1].serial, QStringLiteral("SER2"));
    QCOMPARE(jobs[1].files.size(), 1);
    QCOMPARE(jobs[1].files[0].path, files[0]);
    // The remedy picked in the detail view travels with its own file and device only, next to the
    // package name taken from the failed result.
    QCOMPARE(jobs[1].files[0].remedy, Remedy::InstallOlder);
    QCOMPARE(jobs[1].files[0].packageName, QStringLiteral("com.example.a"));
    QCOMPARE(results->data(results->index(0, 1), BatchResultsModel::StateRole).toString(), QStringLiteral("waiting"));
    // Both failed cells have moved over to pending; the installed and the skipped one are not part
    // of the retry.
    QCOMPARE(results->failed(), 0);
    QCOMPARE(results->pending(), 2);
}

#include "tst_homepage.moc"
