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
    void keepsTheNewestLines_data();
    void keepsTheNewestLines();
    void failedScriptLeadsToItsFirstFailure();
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

void TestLog::failedScriptLeadsToItsFirstFailure()
{
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb",
                "case \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\n'; exit 0;; esac\n"
                "[ \"$3\" = bad ] && { echo 'adb: unknown command bad' >&2; exit 1; }; echo ok");
    const QString script = fakes.dir() + "/script.txt";
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Many lines after the failure: at the log's end it would be out of view.
    file.write("shell ok\nbad\n" + QByteArray("shell ok\n").repeated(60));
    file.close();
    FakeFileChooser chooser;
    chooser.answers.enqueue(QStringList{script});
    // Earlier work: more than a screen of it, so the log must scroll to the failure.
    for (int i = 0; i < 300; ++i)
        printLine(QStringLiteral("earlier line %1").arg(i));

    AppUnderTest app;
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
    app.click("loadShellAction");
    QTRY_COMPARE(app.snackbarText(), QStringLiteral("Shell completed! (1 failed)"));
    QTRY_VERIFY(app.shown("snackbarDetails"));
    app.click("snackbarDetails");
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(app.shown("logPage"));

    // The log opens with the failure in view, shown in the error colour.
    auto *list = qobject_cast<QQuickItem *>(app.find("logList"));
    QVERIFY(list);
    const auto failureInView = [&]() -> QQuickItem * {
        const qreal top = list->property("contentY").toReal();
        for (QObject *object : findAll(list, "logLine")) {
            auto *line = qobject_cast<QQuickItem *>(object);
            if (line->property("text").toString().startsWith("Error: bad: ") && line->y() >= top
                && line->y() + line->height() <= top + list->height())
                return line;
        }
        return nullptr;
    };
    QTRY_VERIFY(failureInView());
    QVERIFY(failureInView()->property("isError").toBool());
    QCOMPARE(failureInView()->property("color").value<QColor>(), Theme().error());

    // "Copy all" takes every line of the run.
    app.click("copyAllAction");
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.contains("->shell ok\nok\n"));
    QVERIFY(copied.contains("->bad"));
    QVERIFY(copied.contains("SER1\tdevice"));
}

BRINDLE_GUI_TEST_MAIN(TestLog)
#include "tst_log.moc"
