// SPDX-License-Identifier: Apache-2.0
#include "filechooser.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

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
    void anyCasePattern();

private:
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<AppUnderTest> m_app;
    QFileDialog *openDialog(const QString &control);
    // The names the dialog's list shows in its current folder.
    static QStringList listed(QFileDialog *dialog);
    static void clickOpen(QFileDialog *dialog);
    QString makeFile(const QString &relativePath, const QByteArray &content = {});
};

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

void TestFileDialog::anyCasePattern()
{
    QCOMPARE(FileChooser::anyCasePattern("apk"), QStringLiteral("*.[aA][pP][kK]"));
    QCOMPARE(FileChooser::anyCasePattern("txt"), QStringLiteral("*.[tT][xX][tT]"));
}

BRINDLE_GUI_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
