#include "consolelog.h"
#include "console.h"
#include "testsupport.h"
#include "theme.h"

#include <QClipboard>

using namespace brindle;

// Every console line is kept for the window's Log, bounded.
class TestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnWarnings(); }
    void keepsTheNewestLines_data();
    void keepsTheNewestLines();
    void failedBatchLeadsToItsFirstFailure_data();
    void failedBatchLeadsToItsFirstFailure();
};

void TestLog::keepsTheNewestLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::newRow("by count") << int(ConsoleLog::maxLines) + 5 << 10 << int(ConsoleLog::maxLines);
    // 800,000 characters are 1.6 MB: three of them pass 4 MiB.
    QTest::newRow("by size") << 3 << 800000 << 2;
}

void TestLog::keepsTheNewestLines()
{
    QFETCH(int, lines);
    QFETCH(int, length);
    QFETCH(int, kept);
    ConsoleLog log;
    for (int i = 0; i < lines; ++i)
        log.append(QString::number(i).leftJustified(length, QLatin1Char('.')));
    QCOMPARE(log.size(), kept);
    QCOMPARE(log.dropped(), lines - kept);
    QVERIFY(log.at(log.size() - 1).startsWith(QString::number(lines - 1)));
    QCOMPARE(log.lastSequence(), lines - 1);
}

namespace {
// A device found by mDNS: its serial holds blanks and parentheses.
const QString mdnsSerial = QStringLiteral("adb-R58M123 (2)._adb-tls-connect._tcp");
} // namespace

void TestLog::failedBatchLeadsToItsFirstFailure_data()
{
    QTest::addColumn<bool>("script"); // a script, or an install on every device
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("failure"); // how the failure's line starts
    QTest::newRow("script") << true << "Shell completed! (1 failed)"
                            << "Error: bad: ";
    QTest::newRow("install on a device with blanks in its serial")
        << false << "Install done 31 files on 2 devices! (1 failed) 61 installed" << mdnsSerial + ": Error: ";
}

void TestLog::failedBatchLeadsToItsFirstFailure()
{
    QFETCH(bool, script);
    QFETCH(QString, message);
    QFETCH(QString, failure);
    FakeTools fakes;
    fakes.putFirstOnPath();
    // The script's line "bad" fails; so does bad.apk on the mDNS device.
    fakes.write("adb",
                "case \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\n" + mdnsSerial
                    + "\\tdevice\\n'; exit 0;; esac\n"
                      "[ \"$3\" = bad ] && { echo 'adb: unknown command bad' >&2; exit 1; }\n"
                      "[ \"$3\" = shell ] && [ \"$4\" = dumpsys ] && { echo \"Unable to find package: $6\"; exit 0; }\n"
                      "case \"$2 $3 $5\" in "
                    + shellQuote(mdnsSerial + " install ")
                    + "*bad.apk) echo 'adb: failed to install: Failure [INSTALL_FAILED_OLDER_SDK]' >&2; exit 1;; esac\n"
                      "echo ok");
    fakes.write("aapt2", "printf 'A: package=\"com.example.notes\"\\nA: android:versionCode(0x0101021b)=2\\n'");
    FakeFileChooser chooser;
    if (script) {
        const QString path = fakes.dir() + "/script.txt";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Many lines after the failure: at the log's end it would be out of view.
        file.write("shell ok\nbad\n" + QByteArray("shell ok\n").repeated(60));
        file.close();
        chooser.answers.enqueue(QStringList{path});
    } else {
        QStringList apks{fakes.dir() + "/bad.apk"};
        for (int i = 0; i < 30; ++i)
            apks.append(fakes.dir() + "/ok.apk");
        chooser.answers.enqueue(apks);
    }
    // Earlier work: more than a screen of it, so the log must scroll to the failure.
    for (int i = 0; i < 300; ++i)
        printLine(QStringLiteral("earlier line %1").arg(i));

    AppUnderTest app;
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
    if (script)
        app.click("loadShellAction");
    else
        QMetaObject::invokeMethod(app.homeState(), "startInstallOnDevices",
                                  Q_ARG(QStringList, (QStringList{"SER1", mdnsSerial})));
    QTRY_COMPARE(app.snackbarText(), message);
    QTRY_VERIFY(app.shown("snackbarDetails"));
    // A message with an action stays until it is used or dismissed.
    QVERIFY(app.shown("snackbarDismiss"));
    QVERIFY(!app.find("snackbarTimer")->property("running").toBool());
    app.click("snackbarDetails");
    QVERIFY(app.waitStackIdle());
    if (!script) {
        // On several devices Details opens the results: the failed cell
        // (bad.apk on the mDNS device) leads on to its line.
        QTRY_VERIFY(app.shown("resultsPage"));
        QTRY_VERIFY(app.shown("cell_0_1"));
        QCOMPARE(app.find("cell_0_1")->property("state").toString(), QStringLiteral("failed"));
        app.click("cell_0_1");
        QTRY_VERIFY(app.shown("detailOpenLog"));
        app.click("detailOpenLog");
        QVERIFY(app.waitStackIdle());
    }
    QTRY_VERIFY(app.shown("logPage"));

    // The log opens with the failure in view, shown in the error colour.
    auto *list = qobject_cast<QQuickItem *>(app.find("logList"));
    QVERIFY(list);
    const auto failureInView = [&]() -> QQuickItem * {
        const qreal top = list->property("contentY").toReal();
        for (QObject *object : findAll(list, "logLine")) {
            auto *line = qobject_cast<QQuickItem *>(object);
            if (line->property("text").toString().startsWith(failure) && line->y() >= top
                && line->y() + line->height() <= top + list->height())
                return line;
        }
        return nullptr;
    };
    QTRY_VERIFY(failureInView());
    QVERIFY(failureInView()->property("isError").toBool());
    QCOMPARE(failureInView()->property("color").value<QColor>(), Theme().error());
    if (!script)
        return;

    // "Copy all" takes every line of the run.
    app.click("copyAllAction");
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.contains("->shell ok\nok\n"));
    QVERIFY(copied.contains("->bad"));
    QVERIFY(copied.contains("SER1\tdevice"));
}

BRINDLE_GUI_TEST_MAIN(TestLog)
#include "tst_log.moc"
