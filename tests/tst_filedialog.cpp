#include "testsupport.h"

#include <QFileInfo>
#include <QUrl>

#include <functional>

// The window's own open-file dialog answers the installer and "Load shell".
class TestFileDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void installerChoosesApks();
    void shellChoosesOneTextFile();
    void cancelRunsNothing();

private:
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<AppUnderTest> m_app;
    QObject *openDialog(const QString &control);
    void chooseInDialog(QObject *dialog, const QString &path);
};

void TestFileDialog::init()
{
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
}

QObject *TestFileDialog::openDialog(const QString &control)
{
    m_app->click(control);
    QObject *dialog = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        dialog = m_app->find("fileDialog");
        return dialog && dialog->property("visible").toBool();
    });
    return shown ? dialog : nullptr;
}

// As the user does: go to the folder, click the file, press "Open".
void TestFileDialog::chooseInDialog(QObject *dialog, const QString &path)
{
    QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(QFileInfo(path).path())));
    QQuickItem *row = nullptr;
    QQuickItem *open = nullptr;
    const auto search = [&] {
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
            const QString cls = it->metaObject()->className();
            if (it->isVisible() && cls.startsWith("FileDialogDelegate_")
                && it->property("file").toUrl() == QUrl::fromLocalFile(path))
                row = it;
            if (it->isVisible() && cls.startsWith("Button") && it->property("text").toString() == "Open")
                open = it;
            for (QQuickItem *child : it->childItems())
                walk(child);
        };
        walk(m_app->window()->contentItem());
        return row && open;
    };
    QVERIFY(QTest::qWaitFor(search));
    m_app->click(row);
    QTRY_VERIFY(open->isEnabled());
    m_app->click(open);
}

void TestFileDialog::installerChoosesApks()
{
    const QString apk = m_fakes->dir() + "/notes.apk";
    QFile(apk).open(QIODevice::WriteOnly);
    QObject *dialog = openDialog("titleButton");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("fileMode").toInt(), 1); // FileDialog.OpenFiles
    QVERIFY(dialog->property("nameFilters").toStringList().join(' ').contains("*.apk"));
    chooseInDialog(dialog, apk);
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Install done 1 files!"));
    QVERIFY(m_fakes->runs("adb").contains(QStringList{"-s", "SER1", "install", "-r", apk}));
}

void TestFileDialog::shellChoosesOneTextFile()
{
    const QString script = m_fakes->dir() + "/script.txt";
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("get-state\r\n");
    file.close();
    QObject *dialog = openDialog("loadShellAction");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("fileMode").toInt(), 0); // FileDialog.OpenFile
    QVERIFY(dialog->property("nameFilters").toStringList().join(' ').contains("*.txt"));
    chooseInDialog(dialog, script);
    QTRY_COMPARE(m_app->snackbarText(), QStringLiteral("Shell completed!"));
    QVERIFY(m_fakes->runs("adb").contains(QStringList{"-s", "SER1", "get-state"}));
}

void TestFileDialog::cancelRunsNothing()
{
    QObject *dialog = openDialog("titleButton");
    QVERIFY(dialog);
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(!m_app->find("fileDialog"));
    QVERIFY(m_fakes->runs("aapt2").isEmpty());
    QCOMPARE(m_app->snackbarText(), QString());
    // A second press opens the dialog again.
    QVERIFY(openDialog("titleButton"));
}

BRINDLE_GUI_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
