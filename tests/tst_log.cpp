// SPDX-License-Identifier: Apache-2.0
#include "tools/consolelog.h"
#include "tools/console.h"
#include "logmodel.h"
#include "testsupport.h"
#include "theme.h"

#include <QClipboard>

using namespace brindle;

// Every console line is kept for the window's Log, bounded.
class TestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so every row runs
    // under the same setting.
    void init() { failOnWarnings(); }
    // Qt Test pairs a test slot with its data slot by name alone, so the two have to be renamed
    // together: without its _data slot a test has no columns for QFETCH to read.
    void keepsTheNewestLines_data();
    void keepsTheNewestLines();
    void countsTheLinesOfOutputs_data();
    void countsTheLinesOfOutputs();
    void failedBatchLeadsToItsFirstFailure_data();
    void failedBatchLeadsToItsFirstFailure();
    void toolOutputLeavesNoEmptyLine_data();
    void toolOutputLeavesNoEmptyLine();
    void fullLogFollowsNewLines();
    void linesWrapBetweenWords();
    void droppedFailureIsSaidSo();
    void longOutputShowsItsBeginning_data();
    void longOutputShowsItsBeginning();
    void noteCountsDroppedLines();
    void failedSaveIsReported();

private:
    // Opens the Log from the main screen (Ctrl+L).
    static QQuickItem *openLog(AppUnderTest &app);
    // The shown line items, visible in the list's viewport.
    static QStringList linesInView(QQuickItem *list);
};

void TestLog::keepsTheNewestLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    // Five lines too many, each far too short to matter for the size limit, so the count alone
    // makes the log drop the first five.
    QTest::newRow("by count") << int(ConsoleLog::maxLines) + 5 << 10 << int(ConsoleLog::maxLines);
    // Each two fifths of the limit: three of them pass it.
    QTest::newRow("by size") << 3 << int(ConsoleLog::maxBytes / qsizetype(sizeof(QChar)) * 2 / 5) << 2;
}

// Each line starts with its own number and is padded with dots to the wanted length, so the start
// of the last entry tells which line it is. These entries are single lines, which is why dropped()
// and droppedLines() agree here.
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
    QCOMPARE(log.droppedLines(), lines - kept);
    QVERIFY(log.at(log.size() - 1).startsWith(QString::number(lines - 1)));
    // Sequence numbers start at 0 and go on counting when old lines are dropped, so the last one
    // is the count of lines ever appended less one, not an index into what is kept.
    QCOMPARE(log.lastSequence(), lines - 1);
}

namespace {
// Output `number` of `lines` lines: "o<number> l<line>".
QString output(int number, int lines)
{
    // The lines are joined, so the text has no break at its end: output(2, 3) gives "o2 l0", "o2
    // l1" and "o2 l2" with two breaks between them. Callers add a final break where they want one.
    QStringList text;
    for (int l = 0; l < lines; ++l)
        text.append(QStringLiteral("o%1 l%2").arg(number).arg(l));
    return text.join(QLatin1Char('\n'));
}
} // namespace

// The line limit counts the lines inside the outputs, not the entries. Each row names the first
// line that must survive, which pins down the exact place of the cut.
void TestLog::countsTheLinesOfOutputs_data()
{
    QTest::addColumn<QList<int>>("outputs"); // lines in each, printed in turn
    QTest::addColumn<int>("entries");        // kept
    QTest::addColumn<int>("dropped");        // lines
    QTest::addColumn<QString>("first");      // the first line kept
    const int max = int(ConsoleLog::maxLines);
    // QList<int>(7, 2000) in parentheses is seven outputs of 2,000 lines each, whereas the braces
    // further down list the line counts one by one. 14,000 lines are 4,000 over the limit, just
    // the two outputs o0 and o1, so five entries stay.
    QTest::newRow("outputs dropped whole") << QList<int>(7, 2000) << 5 << 4000 << "o2 l0";
    QTest::newRow("the oldest output loses its first lines") << QList<int>(3, 4000) << 3 << 2000 << "o0 l2000";
    // The newest output alone is 10 lines over the limit and is still kept whole; only the two
    // single lines before it go.
    QTest::newRow("the newest output stays whole") << QList<int>{1, 1, max + 10} << 1 << 2 << "o2 l0";
    // Once o2 arrives, o1 may be cut: the total is 12 over the limit. The one line of o0 goes
    // first, then 11 lines of o1 (l0 to l10), so the log begins at l11.
    QTest::newRow("and is cut once it is not the newest") << QList<int>{1, max + 10, 1} << 2 << 12 << "o1 l11";
}

void TestLog::countsTheLinesOfOutputs()
{
    QFETCH(QList<int>, outputs);
    QFETCH(int, entries);
    QFETCH(int, dropped);
    QFETCH(QString, first);
    ConsoleLog log;
    int total = 0;
    for (int i = 0; i < outputs.size(); ++i) {
        // The break at the end is the one a tool prints after its last line. It must not count as
        // a line of its own, or the totals below would be off by one for each output.
        log.append(output(i, outputs[i]) + QLatin1Char('\n'));
        total += outputs[i];
    }
    QCOMPARE(log.size(), entries);
    QCOMPARE(log.droppedLines(), dropped);
    QCOMPARE(log.lineCount(), total - dropped);
    // An entry can hold many lines, so only the part before its first break is compared.
    QCOMPARE(log.at(0).section(QLatin1Char('\n'), 0, 0), first);
    QVERIFY(log.text().endsWith(output(int(outputs.size()) - 1, outputs.last())));
    QCOMPARE(log.text().count(QLatin1Char('\n')) + 1, total - dropped);
    // The note says what went, the Log keeps the rest whole.
    LogModel model(&log);
    // Every row of the data drops something, so the model always has one row more than the log has
    // entries: the note, which comes first.
    QCOMPARE(model.rowCount(), 1 + entries);
    QCOMPARE(model.allText(), QStringLiteral("… %1 earlier lines dropped\n").arg(dropped) + log.text());
}

namespace {
// A device found by mDNS: its serial holds blanks and parentheses.
const QString mdnsSerial = QStringLiteral("adb-R58M123 (2)._adb-tls-connect._tcp");
} // namespace

// The install row works out as 31 files on 2 devices, 62 installs, of which one fails and 61
// succeed. In a run over several devices the failure's line begins with the serial, in a script
// with the error itself.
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
        // bad.apk comes first, which makes it file 0 in the results. The same ok.apk is added 30
        // times and each counts as a file of its own, giving the 31 in the message.
        QStringList apks{fakes.dir() + "/bad.apk"};
        for (int i = 0; i < 30; ++i)
            apks.append(fakes.dir() + "/ok.apk");
        chooser.answers.enqueue(apks);
    }
    // Earlier work: more than a screen of it, so the log must scroll to the failure.
    for (int i = 0; i < 300; ++i)
        printLine(QStringLiteral("earlier line %1").arg(i));

    // Created only now, with the fake tools already on the path and the earlier lines already in
    // the log, so that both are there when the app starts.
    AppUnderTest app;
    // The script runs on the selected device, so the test must wait until the device list has been
    // read and SER1 chosen.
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
        // The first number is the file and the second the device, both from 0: bad.apk leads the
        // files and the mDNS serial is second in the list handed to startInstallOnDevices.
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
    // Finds the failure's row only if it lies wholly inside the viewport, from contentY down to
    // contentY plus the list's height. A row that merely exists, or is cut off at an edge, gives
    // null. The text is matched by its start, since the tool's own words follow.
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
    // Asked again until it holds, because the list may still be laying out its rows and scrolling
    // when the page appears.
    QTRY_VERIFY(failureInView());
    QVERIFY(failureInView()->property("isError").toBool());
    QCOMPARE(failureInView()->property("color").value<QColor>(), Theme().error());
    if (!script)
        return;

    // "Copy all" takes every line of the run.
    app.click("copyAllAction");
    const QString copied = QGuiApplication::clipboard()->text();
    // A command is logged with "->" before it and the tool's answer follows on the next line, so
    // this also checks that the two stay in order.
    QVERIFY(copied.contains("->shell ok\nok\n"));
    QVERIFY(copied.contains("->bad"));
    QVERIFY(copied.contains("SER1\tdevice"));
}

// One line break at the end of an output is taken off, and no more: "one" with two breaks keeps
// the first of them. CR LF counts as a single break, so no stray CR is left behind, and breaks
// between lines are untouched.
void TestLog::toolOutputLeavesNoEmptyLine_data()
{
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("line feed") << "Success\n"
                               << "Success";
    QTest::newRow("CR LF") << "Success\r\n"
                           << "Success";
    QTest::newRow("two lines") << "one\ntwo\n"
                               << "one\ntwo";
    QTest::newRow("one break only") << "one\n\n"
                                    << "one\n";
    QTest::newRow("no break") << "Success"
                              << "Success";
    // Empty output is still kept as an entry; the test reads at(0), which has to exist.
    QTest::newRow("empty output") << ""
                                  << "";
}

void TestLog::toolOutputLeavesNoEmptyLine()
{
    QFETCH(QString, printed);
    QFETCH(QString, kept);
    ConsoleLog log;
    log.append(printed);
    QCOMPARE(log.at(0), kept);
}

// Returns null if the page does not settle. QVERIFY cannot be used in here, as it returns without
// a value on failure, so the callers check the result themselves.
QQuickItem *TestLog::openLog(AppUnderTest &app)
{
    QTest::keyClick(app.window(), Qt::Key_L, Qt::ControlModifier);
    if (!app.waitStackIdle())
        return nullptr;
    return app.item("logList");
}

// A row counts as soon as any part of it shows, unlike in the failure check above, which wants the
// whole row. With contentY at 100, a row from 90 to 110 is in. The position has to be checked
// because a list view may keep row items beyond its edges.
QStringList TestLog::linesInView(QQuickItem *list)
{
    QStringList texts;
    const qreal top = list->property("contentY").toReal();
    for (QObject *object : findAll(list, "logLine")) {
        auto *line = qobject_cast<QQuickItem *>(object);
        if (line->isVisible() && line->y() + line->height() > top && line->y() < top + list->height())
            texts.append(line->property("text").toString());
    }
    return texts;
}

void TestLog::fullLogFollowsNewLines()
{
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", "printf 'List of devices attached\n'");
    setConsoleEcho(false);
    // Enough lines to fill the log whatever it held before. With the echo off they still go into
    // the log, which is what the test needs of them.
    for (qsizetype i = 0; i < ConsoleLog::maxLines; ++i)
        printLine(QStringLiteral("filler %1").arg(i));
    setConsoleEcho(true);
    AppUnderTest app;
    QQuickItem *list = openLog(app);
    QVERIFY(list);
    // The view must rest at its end before the new lines come: following them is only expected
    // from there.
    QTRY_VERIFY(list->property("atYEnd").toBool());
    // The log is full: each new line drops an old one, the count stays.
    const int count = list->property("count").toInt();
    for (int i = 0; i < 50; ++i)
        printLine(QStringLiteral("newest %1").arg(i));
    QTRY_VERIFY(linesInView(list).contains(QStringLiteral("newest 49")));
    // One row comes in for each that goes, so the count gives no hint that anything is new. A view
    // that scrolled only when its count changed would fail here.
    QCOMPARE(list->property("count").toInt(), count);
}

void TestLog::linesWrapBetweenWords()
{
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", "printf 'List of devices attached\n'");
    QString words;
    // The growing numbers, from word0 to word273, vary the length of the words, so the ends of the
    // visual lines fall at different places in the text.
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word%1 installed-on-device ").arg(i * 7);
    words = words.trimmed();
    printLine(words);
    AppUnderTest app;
    QQuickItem *list = openLog(app);
    QVERIFY(list);
    QQuickItem *line = app.waitForItem("logLine", "text", words);
    QVERIFY(line);
    // Without this check a line that did not wrap at all would pass the loop below without a
    // single comparison.
    QVERIFY2(line->property("lineCount").toInt() > 1, "the line is long enough to wrap");
    // Where a visual line begins, the one before it ended at a blank.
    qreal lastY = -1;
    // Asks for the place of every character in turn. A larger y than the one before means a new
    // visual line starts at i, so the character at i - 1 ended the last one. A hyphen is accepted
    // as well as a blank, since "installed-on-device" may be broken after one. lastY starts at -1,
    // so nothing is compared at i = 0.
    for (int i = 0; i < words.size(); ++i) {
        QRectF rect;
        QVERIFY(QMetaObject::invokeMethod(line, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, i)));
        if (lastY >= 0 && rect.y() > lastY)
            QVERIFY2(words.at(i - 1) == QLatin1Char(' ') || words.at(i - 1) == QLatin1Char('-'),
                     qPrintable(words.mid(i - 8, 16)));
        lastY = rect.y();
    }
}

void TestLog::droppedFailureIsSaidSo()
{
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb",
                "case \"$1\" in devices) printf 'List of devices attached\nSER1\tdevice\n'; exit 0;; esac\n"
                "[ \"$3\" = bad ] && { echo 'adb: unknown command bad' >&2; exit 1; }\n"
                "echo ok");
    FakeFileChooser chooser;
    const QString path = fakes.dir() + "/script.txt";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("bad\n");
    file.close();
    chooser.answers.enqueue(QStringList{path});
    AppUnderTest app;
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
    app.click("loadShellAction");
    QTRY_COMPARE(app.snackbarText(), QStringLiteral("Shell completed! (1 failed)"));
    QTRY_VERIFY(app.shown("snackbarDetails"));
    // The failure's line leaves the log before Details is pressed.
    setConsoleEcho(false);
    // One line more than the log holds, which pushes out everything from the script's run, the
    // failure included.
    for (qsizetype i = 0; i <= ConsoleLog::maxLines; ++i)
        printLine(QStringLiteral("later %1").arg(i));
    setConsoleEcho(true);
    app.click("snackbarDetails");
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(app.shown("logPage"));
    // The limit is spelled out in this text, so a change of ConsoleLog::maxLines has to be carried
    // over here.
    QTRY_COMPARE(app.snackbarText(),
                 QStringLiteral("The failure's line has left the Log: it keeps the newest 10,000 lines."));
    auto *list = app.item("logList");
    QVERIFY(list);
    // The note holds a number that depends on what was printed before, so only its fixed words are
    // looked for. Finding them in view also shows that the list stands at its beginning.
    QTRY_VERIFY2(linesInView(list).join('|').contains(QStringLiteral("earlier lines dropped")),
                 qPrintable(linesInView(list).join('|').left(200)));
}

void TestLog::longOutputShowsItsBeginning_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("more"); // what the row says it leaves out
    QTest::addColumn<int>("lines");
    // 8,000 lines of 512 characters: 19 of them fit the row's 10,000 characters.
    QStringList lines;
    // 511 characters and the line break make 512. 19 lines take 9,728 characters, while a
    // twentieth would pass 10,000, which leaves 8,000 - 19 = 7,981 for the text below the row.
    for (int i = 0; i < 8000; ++i)
        lines.append(QStringLiteral("  pkg %1 codePath=/data/app/").arg(i).leftJustified(511, QLatin1Char('x')));
    QTest::newRow("many lines") << lines.join(QLatin1Char('\n')) << "… 7981 more lines" << 8000;
    // One line of 4 MB, a minified answer say: at most 2,000 characters a row.
    QString line;
    for (int i = 0; line.size() < 4000000; ++i)
        line += QStringLiteral("{\"id\":%1},").arg(i);
    // With no line break to cut at, the row shows exactly 10,000 characters and counts the rest in
    // characters rather than lines.
    QTest::newRow("one line") << line << QStringLiteral("… %1 more characters").arg(line.size() - 10000) << 1;
}

void TestLog::longOutputShowsItsBeginning()
{
    QFETCH(QString, output);
    QFETCH(QString, more);
    QFETCH(int, lines);
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", "printf 'List of devices attached\n'");
    FakeFileChooser chooser;
    setConsoleEcho(false);
    printLine(output + QLatin1Char('\n'));
    setConsoleEcho(true);
    AppUnderTest app;
    QQuickItem *list = openLog(app);
    QVERIFY(list);
    // The row shows the output's beginning and says what it leaves out.
    const auto outputRow = [&]() -> QQuickItem * {
        // The row is known by its text being the start of the output. Empty texts are passed over
        // because every string starts with an empty one.
        for (QObject *object : findAll(list, "logLine")) {
            const QString text = object->property("text").toString();
            if (!text.isEmpty() && output.startsWith(text) && object->property("visible").toBool())
                return qobject_cast<QQuickItem *>(object);
        }
        return nullptr;
    };
    QTRY_VERIFY(outputRow());
    QQuickItem *row = outputRow();
    QVERIFY(row->property("text").toString().size() <= LogModel::previewChars);
    const QList<QObject *> said = findAll(row, "logMoreText");
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.first()->property("text").toString(), more);

    // "Copy all" and Save take every byte of it.
    // (Lines of the start may follow it.)
    const auto holdsOutput = [&](const QString &text) {
        // Breaks are put around both texts so that the output matches only as whole lines, yet is
        // also found at the very start or end of the log, where it has no break of its own on that
        // side.
        const QString lines = QLatin1Char('\n') + text + QLatin1Char('\n');
        return lines.contains(QLatin1Char('\n') + output + QLatin1Char('\n'));
    };
    app.click("copyAllAction");
    QVERIFY(holdsOutput(QGuiApplication::clipboard()->text()));
    const QString path = fakes.dir() + "/log.txt";
    chooser.saveAnswers.enqueue(FileChooser::SaveChoice{path, 0, false});
    app.click("saveLogAction");
    // The message is awaited before the file is opened, so that the file is read only after the
    // save has been reported as done.
    QTRY_COMPARE(app.snackbarText(), "Log saved to " + path);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(holdsOutput(QString::fromUtf8(saved.readAll())));

    // The whole entry a press away, in rows of bounded length.
    QList<QObject *> buttons = findAll(row, "showAllButton");
    QCOMPARE(buttons.size(), 1);
    app.click(qobject_cast<QQuickItem *>(buttons.first()));
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(app.shown("logEntryPage"));
    QQuickItem *entryList = app.item("logEntryList");
    QVERIFY(entryList);
    auto *entry = entryList->property("model").value<LogEntryModel *>();
    QVERIFY(entry);
    // This counts the lines of the output, not the rows of the page: the 4 MB line is one line
    // here but fills many rows.
    QCOMPARE(entry->lineCount(), lines);
    // Its rows together are the output, each bounded.
    QString joined;
    for (int r = 0; r < entry->rowCount(); ++r) {
        const QString piece = entry->data(entry->index(r), LogEntryModel::TextRole).toString();
        QVERIFY(piece.size() <= LogEntryModel::pieceChars);
        joined += piece;
    }
    // Rows leave out the line breaks, so these are removed from the output too. Equality then
    // shows that no character is lost or repeated where a long line is split into pieces.
    QCOMPARE(joined, QString(output).remove(QLatin1Char('\n')));
    QCOMPARE(entryList->property("count").toInt(), entry->rowCount());
    QTRY_VERIFY(!findAll(entryList, "logEntryLine").isEmpty());
    // Its last row is there at the end.
    QMetaObject::invokeMethod(entryList, "positionViewAtEnd");
    QVERIFY(app.waitForItem("logEntryLine", "text",
                            entry->data(entry->index(entry->rowCount() - 1), LogEntryModel::TextRole)));
    // The clipboard still holds the text of "Copy all"; once it is cleared, what is compared next
    // can only come from copyEntryAction.
    QGuiApplication::clipboard()->clear();
    app.click("copyEntryAction");
    QCOMPARE(QGuiApplication::clipboard()->text(), output);
    // Back in the Log, the entry's page and its rows gone.
    QTest::keyClick(app.window(), Qt::Key_Escape);
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(app.shown("logPage"));
    // Looks for the object itself rather than whether it is shown: the page must be destroyed, not
    // just hidden, so that the rows of a large entry do not stay in memory.
    QTRY_VERIFY(!app.find("logEntryPage"));
}

void TestLog::noteCountsDroppedLines()
{
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", "printf 'List of devices attached\n'");
    AppUnderTest app;
    QQuickItem *list = openLog(app);
    QVERIFY(list);
    // In one turn, so that nothing else prints between: a log of single
    // lines, then three outputs of 3,000 lines. They take the place of 9,000
    // of those lines, not of three.
    setConsoleEcho(false);
    for (qsizetype i = 0; i < ConsoleLog::maxLines; ++i)
        printLine(QStringLiteral("filler %1").arg(i));
    // Read after the filler, because the log is shared by the whole process and filling it has
    // already dropped whatever it held. Only the 9,000 lines that follow are then added to this
    // number.
    const qsizetype before = ConsoleLog::instance()->droppedLines();
    for (int i = 0; i < 3; ++i)
        printLine(output(i, 3000));
    setConsoleEcho(true);
    // The note, the 1,000 filler lines left of 10,000, and the three outputs as one row each.
    QTRY_COMPARE(list->property("count").toInt(), 1 + 1000 + 3);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QTRY_VERIFY2(linesInView(list).contains(QStringLiteral("… %1 earlier lines dropped").arg(before + 9000)),
                 qPrintable(linesInView(list).join('|').left(300)));
    // Filler 0 to 8999 made way for the outputs, so 9000 is the first line kept and comes right
    // below the note.
    QVERIFY(linesInView(list).contains(QStringLiteral("filler 9000")));
}

void TestLog::failedSaveIsReported()
{
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", "printf 'List of devices attached\n'");
    FakeFileChooser chooser;
    // The folder does not exist and opening a file for writing does not create it, so the save
    // fails on any system.
    const QString path = fakes.dir() + "/no such folder/log.txt";
    chooser.saveAnswers.enqueue(FileChooser::SaveChoice{path, 0, false});
    AppUnderTest app;
    QVERIFY(openLog(app));
    app.click("saveLogAction");
    // Only the start is compared, as the reason after the last colon comes from the system and
    // differs between platforms.
    QTRY_VERIFY2(app.snackbarText().startsWith("Error: cannot save the Log to " + path + ": "),
                 qPrintable(app.snackbarText()));
    QVERIFY(!QFile::exists(path));
}

BRINDLE_GUI_TEST_MAIN(TestLog)
#include "tst_log.moc"
