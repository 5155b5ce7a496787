// SPDX-License-Identifier: Apache-2.0
#include "filechooser.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>

#include <csignal>
#include <memory>
#include <sys/types.h>

// The program's own open-file dialog answers the installer and "Load shell".
// Without a platform theme it is Qt Widgets' dialog, which takes several files.
class TestFileDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void installerTakesSeveralFilesInAnyCase();
    void shellChoosesOneTextFile();
    void cancelRunsNothing();
    void mainWindowTakesNoInputWhileOpen_data();
    void mainWindowTakesNoInputWhileOpen();
    void oneDialogAtATime_data();
    void oneDialogAtATime();
    void closingTheWindowCancelsTheDialog_data();
    void closingTheWindowCancelsTheDialog();
    void closingTheWindowEndsTheProgram_data();
    void closingTheWindowEndsTheProgram();
    void anyCasePattern();

private:
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<AppUnderTest> m_app;
    QFileDialog *openDialog(const QString &control);
    // The names the dialog's list shows in its current folder.
    static QStringList listed(QFileDialog *dialog);
    static void clickOpen(QFileDialog *dialog);
    QString makeFile(const QString &relativePath, const QByteArray &content = {});
    // The file dialogs on screen.
    static QList<QFileDialog *> shownDialogs();
    // Presses the item and says whether it took the press, then lets go.
    bool takesPress(const QString &objectName);
};

namespace {
// What a request to the program's chooser answered, kept apart from the test's
// stack: the request may resume after a failed test function returned.
struct Request {
    bool done = false;
    bool answered = false;
};

QCoro::Task<> ask(std::shared_ptr<Request> request, bool save)
{
    FileChooser *chooser = FileChooser::instance();
    if (save) {
        QList<QPair<QString, QString>> types{{QStringLiteral("CSV files"), QStringLiteral("csv")}};
        QString name = QStringLiteral("install-report");
        const auto chosen = co_await chooser->chooseSaveFile(std::move(types), std::move(name));
        request->answered = chosen.has_value();
    } else {
        QStringList extensions{QStringLiteral("apk")};
        const auto chosen = co_await chooser->choose(std::move(extensions), true);
        request->answered = chosen.has_value();
    }
    request->done = true;
}

std::shared_ptr<Request> startRequest(bool save)
{
    auto request = std::make_shared<Request>();
    ask(request, save);
    return request;
}

// Reads a child's standard output until a line `marker` came (or it ended).
bool waitForLine(QProcess &process, QByteArray &output, const QByteArray &marker)
{
    const auto came = [&] {
        output += process.readAllStandardOutput();
        return output.split('\n').contains(marker);
    };
    // Not a time limit: only what a hung child would take.
    return QTest::qWaitFor([&] { return came() || process.state() == QProcess::NotRunning; }, 60000) && came();
}
} // namespace

void TestFileDialog::init()
{
    failOnWarnings();
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
    m_fakes->write(
        "adb",
        "case \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\n';; esac\n"
        "case \"$3\" in install) echo Success;; shell) echo 'Unable to find package: com.example.notes';; esac");
    m_fakes->write("aapt2", "printf 'A: android:versionCode(0x0101021b)=42\\nA: package=\"com.example.notes\"\\n'");
    m_app = std::make_unique<AppUnderTest>();
    QTRY_COMPARE(m_app->homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
}

void TestFileDialog::cleanup()
{
    m_app.reset();
    m_fakes.reset();
    // A dialog left open by a failed case must not answer the next one.
    for (QWidget *widget : QApplication::topLevelWidgets())
        delete qobject_cast<QFileDialog *>(widget);
}

QString TestFileDialog::makeFile(const QString &relativePath, const QByteArray &content)
{
    const QString path = m_fakes->dir() + "/" + relativePath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

QFileDialog *TestFileDialog::openDialog(const QString &control)
{
    m_app->click(control);
    QFileDialog *dialog = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QFileDialog *>(widget); candidate && candidate->isVisible())
                dialog = candidate;
        }
        return dialog != nullptr;
    });
    return shown ? dialog : nullptr;
}

QList<QFileDialog *> TestFileDialog::shownDialogs()
{
    QList<QFileDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}

bool TestFileDialog::takesPress(const QString &objectName)
{
    QQuickItem *target = m_app->item(objectName);
    if (!target)
        return false;
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mousePress(m_app->window(), Qt::LeftButton, Qt::NoModifier, centre);
    const bool pressed = target->property("pressed").toBool();
    // Away from the item first: letting go there would click it.
    QTest::mouseMove(m_app->window(), QPoint(1, m_app->window()->height() - 2));
    QTest::mouseRelease(m_app->window(), Qt::LeftButton, Qt::NoModifier, QPoint(1, m_app->window()->height() - 2));
    return pressed;
}

QStringList TestFileDialog::listed(QFileDialog *dialog)
{
    auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    QStringList names;
    if (!view)
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.append(view->model()->index(row, 0, root).data().toString());
    names.sort();
    return names;
}

void TestFileDialog::clickOpen(QFileDialog *dialog)
{
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    QVERIFY(open);
    QTRY_VERIFY(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
}

void TestFileDialog::installerTakesSeveralFilesInAnyCase()
{
    // A folder name with blanks and Vietnamese, a file in capitals, and a
    // text file the filter leaves out.
    const QStringList apks{makeFile("Tải về/bản mới.apk"), makeFile("Tải về/APP.APK"), makeFile("Tải về/notes.apk")};
    makeFile("Tải về/readme.txt");
    QFileDialog *dialog = openDialog("titleButton");
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(QFileInfo(apks[0]).path());
    QTRY_COMPARE(listed(dialog), (QStringList{"APP.APK", "bản mới.apk", "notes.apk"}));

    // As the user does: Ctrl+A in the list, then "Open".
    auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    QVERIFY(view);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(view->selectionModel()->selectedRows().size(), 3);
    clickOpen(dialog);

    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Install done 3 files! 3 installed"));
    QStringList installed;
    for (const QStringList &run : m_fakes->runs("adb")) {
        if (run.value(2) == "install")
            installed.append(run.value(4));
    }
    installed.sort();
    QStringList expected = apks;
    expected.sort();
    QCOMPARE(installed, expected);

    // Within the run the dialog opens where the files were chosen.
    QFileDialog *again = openDialog("titleButton");
    QVERIFY(again);
    QCOMPARE(QFileInfo(again->directory().absolutePath()).canonicalFilePath(),
             QFileInfo(QFileInfo(apks[0]).path()).canonicalFilePath());
    again->reject();
}

void TestFileDialog::shellChoosesOneTextFile()
{
    const QString script = makeFile("script.txt", "get-state\r\n");
    QFileDialog *dialog = openDialog("loadShellAction");
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->setDirectory(m_fakes->dir());
    QTRY_VERIFY(listed(dialog).contains("script.txt"));
    QVERIFY(!listed(dialog).contains("adb"));
    // As the user does: click the file, then "Open".
    auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    QVERIFY(view);
    QModelIndex row;
    for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i) {
        const QModelIndex index = view->model()->index(i, 0, view->rootIndex());
        if (index.data().toString() == "script.txt")
            row = index;
    }
    QVERIFY(row.isValid());
    view->scrollTo(row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
    QTRY_COMPARE(view->selectionModel()->selectedRows().size(), 1);
    clickOpen(dialog);
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Shell completed!"));
    QVERIFY(m_fakes->runs("adb").contains(QStringList{"-s", "SER1", "get-state"}));
}

void TestFileDialog::cancelRunsNothing()
{
    QFileDialog *dialog = openDialog("titleButton");
    QVERIFY(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(m_fakes->runs("aapt2").isEmpty());
    QCOMPARE(m_app->snackbarText(), QString());
    // A second press opens the dialog again.
    QFileDialog *again = openDialog("titleButton");
    QVERIFY(again);
    again->reject();
}

void TestFileDialog::mainWindowTakesNoInputWhileOpen_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QFileDialog::FileMode>("targetMode");
    QTest::newRow("Install, then Install") << "installButton"
                                           << "installButton" << QFileDialog::ExistingFiles;
    QTest::newRow("Install, then Run script") << "installButton"
                                              << "runScriptButton" << QFileDialog::ExistingFile;
    QTest::newRow("Run script, then Install") << "runScriptButton"
                                              << "installButton" << QFileDialog::ExistingFiles;
    QTest::newRow("app bar's Run script, then the title") << "loadShellAction"
                                                          << "titleButton" << QFileDialog::ExistingFiles;
}

void TestFileDialog::mainWindowTakesNoInputWhileOpen()
{
    QFETCH(QString, opener);
    QFETCH(QString, target);
    QFETCH(QFileDialog::FileMode, targetMode);
    QFileDialog *dialog = openDialog(opener);
    QVERIFY(dialog);
    const QFileDialog::FileMode mode = dialog->fileMode();
    // It belongs to the program's window and blocks it.
    QCOMPARE(dialog->windowHandle()->transientParent(), m_app->window());
    QCOMPARE(QGuiApplication::modalWindow(), dialog->windowHandle());

    // A press on the main window reaches nothing there, and a click starts
    // nothing: the one dialog stays as it was.
    QVERIFY(!takesPress(target));
    m_app->click(target);
    QCOMPARE(shownDialogs(), QList<QFileDialog *>{dialog});
    QCOMPARE(dialog->fileMode(), mode);
    QVERIFY(FileChooser::instance()->isOpen());

    // Once it is gone, the same press and click reach the window again.
    QPointer<QFileDialog> gone(dialog);
    dialog->reject();
    QTRY_VERIFY(!FileChooser::instance()->isOpen());
    QTRY_VERIFY(!gone);
    QVERIFY(takesPress(target));
    QFileDialog *next = openDialog(target);
    QVERIFY(next);
    QCOMPARE(next->fileMode(), targetMode);
    next->reject();
    QVERIFY(m_fakes->runs("aapt2").isEmpty());
}

void TestFileDialog::oneDialogAtATime_data()
{
    QTest::addColumn<bool>("firstSaves");
    QTest::addColumn<bool>("secondSaves");
    QTest::newRow("open, then open") << false << false;
    QTest::newRow("open, then save") << false << true;
    QTest::newRow("save, then open") << true << false;
    QTest::newRow("save, then save") << true << true;
}

void TestFileDialog::oneDialogAtATime()
{
    QFETCH(bool, firstSaves);
    QFETCH(bool, secondSaves);
    FileChooser *chooser = FileChooser::instance();
    const auto first = startRequest(firstSaves);
    QTRY_COMPARE(shownDialogs().size(), 1);
    QFileDialog *dialog = shownDialogs().first();
    QCOMPARE(dialog->acceptMode(), firstSaves ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QVERIFY(chooser->isOpen());
    QVERIFY(!first->done);

    // Answered at once, with nothing; the open dialog is the only one, and
    // brought to the front.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    const auto second = startRequest(secondSaves);
    QVERIFY(second->done);
    QVERIFY(!second->answered);
    QCOMPARE(shownDialogs(), QList<QFileDialog *>{dialog});

    dialog->reject();
    QTRY_VERIFY(first->done);
    QVERIFY(!first->answered);
    QVERIFY(!chooser->isOpen());
    // The next request opens its dialog.
    const auto third = startRequest(secondSaves);
    QTRY_COMPARE(shownDialogs().size(), 1);
    QVERIFY(shownDialogs().first() != dialog);
    QVERIFY(!third->done);
    shownDialogs().first()->reject();
    QTRY_VERIFY(third->done);
}

void TestFileDialog::closingTheWindowCancelsTheDialog_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("end");
    for (const bool save : {false, true}) {
        const char *kind = save ? "save dialog" : "open dialog";
        QTest::addRow("%s, window closed", kind) << save << "window closed";
        QTest::addRow("%s, window destroyed", kind) << save << "window destroyed";
        // Not the program's way, but its awaiter must not be left behind.
        QTest::addRow("%s, dialog destroyed", kind) << save << "dialog destroyed";
    }
}

void TestFileDialog::closingTheWindowCancelsTheDialog()
{
    QFETCH(bool, save);
    QFETCH(QString, end);
    const auto request = startRequest(save);
    QTRY_COMPARE(shownDialogs().size(), 1);
    QPointer<QFileDialog> dialog(shownDialogs().first());
    QCOMPARE(dialog->windowHandle()->transientParent(), m_app->window());
    // It never counts as a window that keeps the program running.
    QVERIFY(!dialog->testAttribute(Qt::WA_QuitOnClose));

    if (end == "window closed")
        m_app->window()->close();
    else if (end == "window destroyed")
        m_app.reset();
    else
        delete dialog.data();
    // The request resumes as cancelled and lets go of its dialog.
    QTRY_VERIFY(request->done);
    QVERIFY(!request->answered);
    QVERIFY(!FileChooser::instance()->isOpen());
    QTRY_VERIFY(!dialog);
}

void TestFileDialog::closingTheWindowEndsTheProgram_data()
{
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<bool>("x11");
    QTest::newRow("Install's dialog, window closed")
        << QByteArray("open installButton") << QByteArray("close") << false;
    QTest::newRow("Run script's dialog, window closed")
        << QByteArray("open runScriptButton") << QByteArray("close") << false;
    QTest::newRow("save dialog, window closed") << QByteArray("save") << QByteArray("close") << false;
    // As a session that ends does: the program closes its windows and quits
    // at once, before queued calls are delivered.
    QTest::newRow("save dialog, SIGTERM") << QByteArray("save") << QByteArray("SIGTERM") << false;
    QTest::newRow("Install's dialog, SIGTERM") << QByteArray("open installButton") << QByteArray("SIGTERM") << false;
    // The close button, as the window manager sends it: Qt drops it on a
    // window a modal dialog blocks.
    QTest::newRow("Install's dialog, close button (X11)")
        << QByteArray("open installButton") << QByteArray("wm-close") << true;
}

void TestFileDialog::closingTheWindowEndsTheProgram()
{
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    QFETCH(bool, x11);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess display;
    if (x11) {
#ifndef BRINDLE_TEST_XCB
        QSKIP("the test program was built without libxcb (package libxcb1-dev)");
#endif
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (package xvfb)");
        // Xvfb writes its display's number once it takes clients.
        display.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
        QVERIFY(display.waitForStarted());
        QByteArray number;
        const bool shown = QTest::qWaitFor(
            [&] {
                number += display.readAllStandardOutput();
                return number.contains('\n') || display.state() != QProcess::Running;
            },
            60000);
        QVERIFY2(shown && number.contains('\n'), "Xvfb did not start");
        environment.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // Qt's X11 plugin and the GL driver leave allocations at exit that
        // offscreen does not; the rows above check for leaks.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    }
    const auto stopDisplay = qScopeGuard([&display] {
        if (display.state() != QProcess::NotRunning) {
            display.kill();
            display.waitForFinished();
        }
    });

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProgram(QStringLiteral(BRINDLE_FILEDIALOG_PROGRAM));
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setReadChannel(QProcess::StandardOutput);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start();
    QVERIFY(program.waitForStarted());
    const auto endProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    QByteArray output;
    QVERIFY2(waitForLine(program, output, "#ready"), output.constData());
    program.write(open + '\n');
    QVERIFY2(waitForLine(program, output, "#dialog-open"), output.constData());

    if (close == "SIGTERM")
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    else
        program.write(close + '\n');
    // Not a time limit on the ending: only what a hung program would take.
    QVERIFY2(!finished.isEmpty() || finished.wait(120000), output.constData());
    output += program.readAllStandardOutput();
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(program.exitCode() == 0, errors.constData());
    // The dialog went with it, and the save request resumed as cancelled.
    QVERIFY2(output.split('\n').contains("#dialog-gone"), output.constData());
    if (open == "save")
        QVERIFY2(output.split('\n').contains("#cancelled"), output.constData());
}

void TestFileDialog::anyCasePattern()
{
    QCOMPARE(FileChooser::anyCasePattern("apk"), QStringLiteral("*.[aA][pP][kK]"));
    QCOMPARE(FileChooser::anyCasePattern("txt"), QStringLiteral("*.[tT][xX][tT]"));
}

BRINDLE_GUI_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
