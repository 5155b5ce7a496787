// SPDX-License-Identifier: Apache-2.0
// Screenshots of every screen, for the README and for looking at the UI:
// run under Xvfb (scripts/screenshots). Not a test.
#include "activityconnectstate.h"
#include "batchresultsmodel.h"
#include "tools/console.h"
#include "wireless/discovery.h"
#include "install/installproblems.h"
#include "myhomepagestate.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

using namespace brindle;

// Walks the UI from screen to screen and saves a picture of each in the directory given as
// argument, or in the current one. A fake adb script on the path and a discovery that announces
// only what publish() is given supply the devices, so the pictures need no phone. The steps share
// one window and build on each other: a page or dialog is closed before the next step looks for
// its own items. Waits that run out only warn, and main still returns 0.
class StillDiscovery : public Discovery {
public:
    // Hands out a fixed id and starts no search, so the connect page stays in its looking state
    // until publish() is called.
    QCoro::Task<BrowseId> startBrowse(QString) override { co_return BrowseId(1); }
    QCoro::Task<> stopBrowse(BrowseId) override { co_return; }
    // The type defaults to a service ready to connect; the pairing step passes its own.
    void publish(int port, QStringList addresses, const QString &type = "_adb-tls-connect._tcp")
    {
        Q_EMIT serviceResolved(ResolvedService{type, "Pixel 7", port, addresses});
    }
};

// Waits for what the next screenshot shows; a screen that never comes is said.
template<typename F>
static void waitUntil(const char *what, F condition)
{
    if (!QTest::qWaitFor(condition))
        qWarning("shots: %s never came", what);
}

// Waits until `objectName` is there and, for a popup, fully open.
static void waitOpen(AppUnderTest &app, const QString &objectName)
{
    waitUntil(qPrintable(objectName), [&] {
        QObject *object = app.find(objectName);
        // property() gives an invalid value for a name the object lacks, so an item without
        // "opened", such as a page, counts as open once it is found.
        return object && (!object->property("opened").isValid() || object->property("opened").toBool());
    });
}

static void waitGone(AppUnderTest &app, const QString &objectName)
{
    // Waits until the object can no longer be found. Several dialogs have a button called
    // smallIconButton, and a lingering one could take the click meant for the next.
    waitUntil(qPrintable(objectName), [&] { return !app.find(objectName); });
}

// The next frame drawn after everything asked for so far.
static void save(AppUnderTest &app, const QString &dir, const QString &name)
{
    // Queued: the render thread swaps, and a spy filled there races its end.
    QEventLoop loop;
    // Connected before update(), so the frame asked for cannot be swapped unnoticed.
    QObject::connect(app.window(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    app.window()->update();
    // The loop is the receiver here, so a timer still pending when the function returns goes with
    // it.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // a window that draws nothing more
    loop.exec();
    app.window()->grabWindow().save(dir + "/" + name + ".png");
}

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    FakeTools fakes;
    fakes.putFirstOnPath();
    // The first branch that matches answers and exits, so "devices -l" has to come before plain
    // "devices". In "-s SERIAL shell getprop" the serial is $2 and the command starts at $3; the
    // package branches look from $4, after "shell". track-devices becomes a tail that keeps
    // running and never prints, so no change of the list is announced.
    fakes.write("adb", R"SH(
case "$1 $2" in "devices -l") printf 'List of devices attached\nR58M123ABC             device usb:1-1 product:a52qnsxx model:SM_A525F device:a52q transport_id:1\nemulator-5554          device product:sdk_gphone64_x86_64 model:sdk_gphone64_x86_64 device:emu64xa transport_id:2\n'; exit 0;; esac
case "$1" in devices) printf 'List of devices attached\nR58M123ABC\tdevice\nemulator-5554\tdevice\n192.168.1.20:37215\tunauthorized\n'; exit 0;; esac
case "$1" in track-devices) exec tail -f /dev/null;; esac
if [ "$3 $4" = "shell getprop" ]; then case "$2" in R58M*) printf '[ro.product.model]: [Galaxy A52 5G]\n[ro.build.version.release]: [14]\n[ro.build.version.sdk]: [34]\n';; *) printf '[ro.product.model]: [sdk gphone64 x86 64]\n[ro.build.version.release]: [15]\n[ro.build.version.sdk]: [35]\n';; esac; exit 0; fi
if [ "$4 $5" = "pm list" ]; then
  all="com.android.chrome com.example.notes com.google.android.gm org.mozilla.firefox com.spotify.music com.whatsapp"
  case "$7" in -s) all="com.android.chrome com.google.android.gm";; -d) all="com.google.android.gm";; -u) all="$all com.facebook.katana";; esac
  for p in $all; do echo "package:$p"; done; exit 0
fi
if [ "$4" = dumpsys ]; then printf '  Package [%s] (5f3c2a1):\n    codePath=/data/app/%s-1\n    versionCode=42 minSdk=24 targetSdk=34\n    versionName=3.1.0\n    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n' "$6" "$6"; exit 0; fi
)SH");
    StillDiscovery discovery;
    // Set before the app is built, so the app finds this object from its start. Being declared
    // first, it also outlives the app.
    Discovery::setInstance(&discovery);

    // The desk reads each device's properties, as it does outside tests.
    MyHomePageState::setDeviceTracking(true);
    AppUnderTest app;
    // The title shows the serial of the first device in the script's list.
    waitUntil("the first scan", [&] { return app.find("titleButton")->property("text").toString() == "R58M123ABC"; });
    waitUntil("the device models", [&] {
        const QList<QObject *> names = findAll(app.window(), "deviceName");
        // Three names for the three devices listed. An underscore marks a raw model such as
        // SM_A525F from "devices -l"; the properties give "Galaxy A52 5G" instead. Asking for that
        // name as well proves that the properties have been read.
        return names.size() == 3
            && std::all_of(names.cbegin(), names.cend(),
                           [](QObject *n) { return !n->property("text").toString().contains(u'_'); })
            && std::any_of(names.cbegin(), names.cend(),
                           [](QObject *n) { return n->property("text").toString() == "Galaxy A52 5G"; });
    });
    save(app, out, "main-screen");
    // A message as adb answers, its line break and all.
    QMetaObject::invokeMethod(app.find("snackbar"), "show", Q_ARG(QString, "Success\n"), Q_ARG(QVariant, QVariant()));
    // Waits for full opacity, or the picture could catch the message while it fades in.
    waitUntil("the message", [&] { return app.item("snackbar")->opacity() == 1.0; });
    save(app, out, "message");
    QMetaObject::invokeMethod(app.find("snackbar"), "close");
    // Gone before the next pictures, which show the main screen without it.
    waitUntil("the message gone", [&] { return !app.item("snackbar")->isVisible(); });
    for (const QSize size : {QSize(800, 600), QSize(1366, 768)}) {
        app.window()->resize(size);
        // The window system applies a resize later, so the size is polled before the picture. The
        // first round gives main-screen-800x600.png.
        waitUntil("the new size", [&] { return app.window()->size() == size; });
        save(app, out, QStringLiteral("main-screen-%1x%2").arg(size.width()).arg(size.height()));
    }
    // The pictures of the main window that follow are taken at this size.
    app.window()->resize(960, 640);
    waitUntil("the old size", [&] { return app.window()->size() == QSize(960, 640); });
    // The keyboard's focus on an action of the app bar.
    app.window()->requestActivate();
    // Activation is only a request; the window has to be active before the Tab presses can show a
    // focused action.
    waitUntil("the window active", [&] { return app.window()->isActive(); });
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(app.window(), Qt::Key_Tab);
    save(app, out, "main-screen-focus");
    // An action's tip, made when the pointer first comes over it.
    QQuickItem *installed = app.item("installedAction");
    QTest::mouseMove(app.window(),
                     installed->mapToScene(QPointF(installed->width() / 2, installed->height() / 2)).toPoint());
    // The tip is looked up at each poll, because value(0) is null until it has been made.
    waitUntil("the tip", [&] {
        QObject *tip = findAll(installed, "actionTip").value(0);
        return tip && tip->property("opened").toBool();
    });
    save(app, out, "main-screen-tip");
    // Moves the pointer away to the bottom edge, so that no tip or hover colour stays in the later
    // pictures.
    QTest::mouseMove(app.window(), QPoint(app.window()->width() / 2, app.window()->height() - 10));

    // The real open-file dialog, as the title button opens it.
    app.click("titleButton");
    QFileDialog *dialog = nullptr;
    waitUntil("the file dialog", [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // The list of top-level widgets includes hidden ones, so visibility tells the dialog
            // on screen from one that was closed.
            if (auto *candidate = qobject_cast<QFileDialog *>(widget); candidate && candidate->isVisible())
                dialog = candidate;
        }
        return dialog != nullptr;
    });
    if (dialog) {
        const QString folder = fakes.dir() + "/Tải về";
        QDir().mkpath(folder);
        for (const char *name : {"bản mới.apk", "APP.APK", "notes-3.1.0.apk", "readme.txt"})
            QFile(folder + "/" + QString::fromUtf8(name)).open(QIODevice::WriteOnly);
        dialog->setDirectory(folder);
        // QFileDialog reads a folder in the background, so its rows come in later. They are
        // counted under the view's root index, which stands for the open folder. Three of the four
        // files are expected: the packages, APP.APK with its capitals among them, but not
        // readme.txt.
        waitUntil("the folder's files", [&] {
            return dialog->findChild<QAbstractItemView *>("listView")
                       ->model()
                       ->rowCount(dialog->findChild<QAbstractItemView *>("listView")->rootIndex())
                == 3;
        });
        // A timeout of 0 makes the inner call a plain check; waitUntil does the waiting.
        waitUntil("the file dialog drawn", [&] { return QTest::qWaitForWindowExposed(dialog, 0); });
        dialog->grab().save(out + "/file-dialog.png");
        // Leaves the dialog without a choice, so no file is passed on.
        dialog->reject();
    }

    app.click("selectDeviceAction");
    waitOpen(app, "devicePicker");
    // The models come from `adb devices -l`, run as the picker opens.
    waitUntil("the device models", [&] {
        QObject *model = app.find("pickModel_1");
        return model && !model->property("text").toString().isEmpty();
    });
    save(app, out, "device-picker");
    app.click("smallIconButton");
    waitGone(app, "devicePicker");

    app.click("installedAction");
    // The page slides in over the stack; a picture or a click before it rests would meet it
    // halfway.
    app.waitStackIdle();
    // The script lists six packages when no kind is asked for.
    waitUntil("the package rows", [&] { return findAll(app.window(), "packageRow").size() >= 6; });
    save(app, out, "installed-apps");
    // The kinds and the order, chosen from the filter menu.
    app.click("filterAction");
    waitOpen(app, "kindMenu");
    save(app, out, "installed-apps-filter");
    app.click("sortByName");
    // The condition reads a property of the menu, so the menu has to remain findable after it
    // closes; waitGone would not fit here.
    waitUntil("the menu gone", [&] { return !app.find("kindMenu")->property("visible").toBool(); });
    save(app, out, "installed-apps-sorted");
    // The search narrowing the rows, with the count line under the bar.
    app.click("searchAction");
    // Key presses go to the item with the focus, so typing has to wait for the field.
    waitUntil("the search field", [&] { return app.item("searchField")->hasActiveFocus(); });
    for (char c : {'g', 'o', 'o'})
        QTest::keyClick(app.window(), c);
    // "goo" occurs in one of the six names, com.google.android.gm. The "z" typed next makes it
    // "gooz", which matches none, and Escape brings back all six.
    waitUntil("the narrowed rows", [&] { return app.find("packageList")->property("count").toInt() == 1; });
    save(app, out, "installed-apps-search");
    QTest::keyClick(app.window(), 'z');
    waitUntil("no rows", [&] { return app.find("packageList")->property("count").toInt() == 0; });
    save(app, out, "installed-apps-search-empty");
    QTest::keyClick(app.window(), Qt::Key_Escape);
    waitUntil("every row again", [&] { return app.find("packageList")->property("count").toInt() == 6; });
    // Sorting has moved the rows, so the one to open is found by its package name and not by its
    // place.
    for (QObject *row : findAll(app.window(), "packageRow")) {
        if (row->property("packageName").toString() == "com.example.notes") {
            app.click(qobject_cast<QQuickItem *>(row));
            break;
        }
    }
    waitOpen(app, "appInfoDialog");
    save(app, out, "app-info");
    app.click("smallIconButton");
    waitGone(app, "appInfoDialog");
    app.click("backButton");
    app.waitStackIdle();

    app.click("connectAction");
    app.waitStackIdle();
    // Taken before anything is published, while the page has no endpoint to show.
    save(app, out, "connect-looking");
    // The address and port are those of the unauthorized device in the script's list; the second
    // phone is not in that list.
    discovery.publish(37215, {"192.168.1.20", "fe80::1"});
    discovery.publish(40001, {"192.168.1.31"});
    waitUntil("the endpoint rows", [&] { return findAll(app.window(), "endpointRow").size() >= 2; });
    save(app, out, "connect");
    // What cannot be undone asks first.
    app.click("restartAdbAction");
    waitOpen(app, "confirmDialog");
    save(app, out, "confirm-restart-adb");
    // Cancelled, so the restart is only asked about and the steps below keep their state.
    app.click("confirmCancel");
    waitGone(app, "confirmDialog");
    // Pairing by QR code, then by code from a row in pairing mode.
    app.click("pairQrAction");
    waitOpen(app, "pairQrDialog");
    save(app, out, "pair-qr");
    app.click("qrClose");
    waitGone(app, "pairQrDialog");
    app.click("modeButton");
    waitUntil("pairing mode", [&] { return app.find("modeButton")->property("tip").toString() == "Paring"; });
    // The same phone as above, now announcing the pairing type on another port.
    discovery.publish(41234, {"192.168.1.20"}, "_adb-tls-pairing._tcp");
    waitUntil("a pairing row", [&] { return app.waitForItem("rowAction", "tip", QStringLiteral("Pair with code")); });
    app.click(app.waitForItem("rowAction", "tip", QStringLiteral("Pair with code")));
    waitOpen(app, "pairCodeDialog");
    for (char c : {'4', '8', '2', '9'})
        QTest::keyClick(app.window(), c);
    save(app, out, "pair-code");
    QTest::keyClick(app.window(), Qt::Key_Escape);
    waitGone(app, "pairCodeDialog");
    app.click("backButton");
    app.waitStackIdle();

    // Calls the page directly, so the dialog appears without a manifest being fetched.
    QMetaObject::invokeMethod(app.find("homePage"), "showUpdate", Q_ARG(QString, "1.1.15"),
                              Q_ARG(QString, "02:00 PM 03/01/2026"));
    waitOpen(app, "updateDialog");
    save(app, out, "update");
    app.click("updateClose");
    waitGone(app, "updateDialog");

    app.click("menuAction");
    waitOpen(app, "appMenu");
    app.click("infoMenuItem");
    waitOpen(app, "aboutDialog");
    save(app, out, "about");
    app.click("smallIconButton");
    waitGone(app, "aboutDialog");

    // The log of everything above, with a failure among it.
    brindle::printError("/home/tester/Tải về/broken.apk: cannot read its manifest: not a zip file");
    app.click("menuAction");
    waitOpen(app, "appMenu");
    app.click("logMenuItem");
    app.waitStackIdle();
    waitOpen(app, "logPage");
    save(app, out, "log");
    app.click("backButton");
    app.waitStackIdle();

    // The results of a batch on four phones, one of them refusing a build.
    {
        // The model is filled by hand; no batch runs, so the outcomes are the same each time.
        auto *results = app.homeState()->property("results").value<BatchResultsModel *>();
        const QStringList files{"/home/tester/builds/notes-3.2.0.apk", "/home/tester/builds/maps-1.4.apk",
                                "/home/tester/builds/reader-2.0.apks", "/home/tester/builds/game-58.xapk"};
        const QList<BatchResultsModel::Device> devices{{"R58M123ABC", "Galaxy A52 5G"},
                                                       {"emulator-5554", "sdk gphone64 x86 64"},
                                                       {"192.168.1.20:37215", "Pixel 7"},
                                                       {"0123456789ABCDEF", ""}};
        results->reset(files, devices);
        // Of the 16 cells, the fourth device fails all four files. File 0 fails on device 1, file
        // 1 is skipped on device 2, and seven are done. The fourth device is tested first, so file
        // 3 fails there too and does not fall to the branches below.
        for (int f = 0; f < files.size(); ++f) {
            for (int d = 0; d < devices.size(); ++d) {
                ItemResult r{files[f], ItemResult::Outcome::Done};
                r.serial = devices[d].serial;
                if (d == 3) {
                    r.outcome = ItemResult::Outcome::Failed;
                    r.reason = "not installed, the device is unauthorized: accept the prompt on the phone";
                } else if (f == 0 && d == 1) {
                    r.outcome = ItemResult::Outcome::Failed;
                    r.reason = "adb: failed to install: Failure [INSTALL_FAILED_VERSION_DOWNGRADE]";
                    // The only result given a problem; the details of this cell are opened for the
                    // picture.
                    r.problem = explainInstallFailure(u"Failure [INSTALL_FAILED_VERSION_DOWNGRADE]");
                } else if (f == 1 && d == 2) {
                    r.outcome = ItemResult::Outcome::Skipped;
                    r.reason = "the device has 1.4 (14), not older than the file's 14";
                } else if (f == 3 && d == 2) {
                    // Started but never finished, so the cell stays in progress. The two cells of
                    // this file passed over below get no result at all.
                    results->started(files[f], r.serial);
                    continue;
                } else if (f == 3) {
                    continue;
                }
                results->finished(r);
            }
        }
        QMetaObject::invokeMethod(app.find("homePage"), "openResults");
        app.waitStackIdle();
        waitOpen(app, "resultsPage");
        waitUntil("the earlier message gone", [&] { return !app.shown("snackbarText"); });
        // File 0 on device 1, the refused downgrade. Its remedy text is what the next wait looks
        // for.
        app.click("cell_0_1");
        waitUntil("the cell's details", [&] { return app.shown("detailRemedy"); });
        save(app, out, "results");
        // Save report… through the real dialog.
        app.click("saveReportButton");
        QFileDialog *saveDialog = nullptr;
        waitUntil("the save dialog", [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *candidate = qobject_cast<QFileDialog *>(widget); candidate && candidate->isVisible())
                    saveDialog = candidate;
            }
            return saveDialog != nullptr;
        });
        if (saveDialog) {
            // Taken before the folder, filter and name are changed, so the picture shows the
            // dialog as it opens.
            saveDialog->grab().save(out + "/save-report-dialog.png");
            saveDialog->setDirectory(fakes.dir());
            saveDialog->selectNameFilter(saveDialog->nameFilters().value(1));
            // Typed as a user would: a name without its ending.
            if (auto *name = saveDialog->findChild<QLineEdit *>("fileNameEdit"))
                name->setText("report");
            // accept() is protected in QFileDialog, so it is called through the meta-object.
            QMetaObject::invokeMethod(saveDialog, "accept");
            // The name was typed as "report", so this file can only appear if the ending of the
            // second filter was added.
            waitUntil("the saved report", [&] { return QFile::exists(fakes.dir() + "/report.json"); });
            QFile report(fakes.dir() + "/report.json");
            if (report.open(QIODevice::ReadOnly))
                QFile::copy(report.fileName(), out + "/report.json");
        }
        app.click("backButton");
        app.waitStackIdle();
    }

    // First run: a phone waiting for its prompt, another without permissions.
    fakes.write("adb",
                "printf 'List of devices attached\\nR58M123ABC\\tunauthorized\\n0123456789ABCDEF\\tno "
                "permissions (user in plugdev group; are your udev rules wrong?)\\n'");
    // The script has been replaced, but the tail started by track-devices announces nothing, so
    // the new list is asked for by hand.
    QMetaObject::invokeMethod(app.homeState(), "startCheckDevice");
    waitUntil("the empty state", [&] { return app.shown("emptyState") && app.shown("waitingDevices"); });
    save(app, out, "first-run");

#ifndef Q_OS_WIN
    // Started while adb is slow to answer (its server starting).
    Gate gate(fakes.dir() + "/gate");
    // flock blocks while the gate file is locked against it, which holds back the answer and keeps
    // the looking state on screen.
    fakes.write("adb", "flock -s " + shellQuote(gate.path()) + " true; printf 'List of devices attached\\n'");
    // A second app, made after the script was replaced, because the state to show belongs to an
    // app's start.
    AppUnderTest slow;
    waitUntil("looking for devices", [&] { return slow.shown("lookingForDevices"); });
    save(slow, out, "looking");
#endif
    return 0;
}
