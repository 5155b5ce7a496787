// SPDX-License-Identifier: Apache-2.0
#include "myhomepagestate.h"
#include "script/scriptrunner.h"
#include "testsupport.h"

using namespace brindle;

// "Load shell": a script file of adb command lines, run one after the other.
class TestShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void lines_data();
    void lines();
    void runsStrictlyInOrderAndReadsTheSerialAnew();
    void goneDeviceTakesOnlyAdbsOwnLines();
    void deviceThatAdbCannotFindTakesNoMoreLines();
    void failingLines_data();
    void failingLines();
    void closingMessageCountsFailures();
    void lineStartingWithAdbGetsAHint_data();
    void lineStartingWithAdbGetsAHint();
    void cancelDoesNothing();
    void badFiles_data();
    void badFiles();
    void missingAdbStopsAtThatLine();

private:
    // The fakes' folder also holds the script file and the files a test's fake adb writes, so it
    // has to outlast the rest of the test.
    std::unique_ptr<FakeTools> m_fakes;
    std::unique_ptr<FakeFileChooser> m_chooser;
    std::unique_ptr<MyHomePageState> m_state;
    std::unique_ptr<Recorder> m_rec;
    QString writeScript(const QByteArray &bytes);
    void run(const QString &path);
    // The core runner on a script text, on SER1 unless the test picks another device.
    BatchSummary runText(const QString &text);
    // Takes the console lines, status texts and item results of runs made with runText(). Runs
    // made with run() go through m_state and are read from m_rec.
    std::unique_ptr<ProgressRecorder> m_progress;
    // Shared with the running script, so a test can change the serial or mark the device gone
    // between two lines.
    std::shared_ptr<DeviceTarget> m_target;
};

// Builds both ways into the runner on the same serial: m_state for run(), m_target and m_progress
// for runText(). A test that needs another answer from adb overwrites the fake afterwards.
void TestShell::init()
{
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
    // The default adb succeeds and prints its arguments joined by blanks: the line "shell ls" on
    // SER1 gives "out:-s SER1 shell ls".
    m_fakes->write("adb", "echo \"out:$*\"");
    m_chooser = std::make_unique<FakeFileChooser>();
    m_state = std::make_unique<MyHomePageState>();
    m_state->setSelectedSerial("SER1");
    m_rec = std::make_unique<Recorder>();
    m_rec->watchStatus(m_state.get());
    m_progress = std::make_unique<ProgressRecorder>();
    m_target = std::make_shared<DeviceTarget>(DeviceTarget{"SER1"});
}

// Takes things down in the reverse order of init(): the recorder goes before the state it watches,
// and the folder of fakes goes last.
void TestShell::cleanup()
{
    m_progress.reset();
    m_rec.reset();
    m_state.reset();
    m_chooser.reset();
    m_fakes.reset();
}

// Writes the bytes exactly as given, with no line-end conversion, so a test can choose CRLF, LF or
// invalid UTF-8. The name is fixed: a second call in one test replaces the first script.
QString TestShell::writeScript(const QByteArray &bytes)
{
    const QString path = m_fakes->dir() + "/script.txt";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    // The QFile closes as it goes out of scope here, so the bytes are on disk before the caller
    // uses the path.
    return path;
}

// The whole way through the screen's state: choosing the file, reading it, running it and the
// closing message. The answer must be queued before loadShell() asks for it.
void TestShell::run(const QString &path)
{
    m_chooser->answers.enqueue(QStringList{path});
    awaitTask(m_state->loadShell());
}

// Leaves out the chooser and the file reading. waitFor() keeps the event loop turning until the
// script has ended, so slots a test connected to m_progress run between the lines.
BatchSummary TestShell::runText(const QString &text)
{
    return QCoro::waitFor(runScript(text, m_target, &m_progress->progress, &m_progress->stop));
}

// The rows fix the line rules: every line is echoed as it stands, a line with nothing but white
// space starts no adb, and the rest are cut into arguments at each blank.
void TestShell::lines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("arrows");      // console lines that start with "->"
    QTest::addColumn<QList<QStringList>>("runs"); // adb argument lists
    // An empty text still counts as one empty line, so there is one bare arrow and no run.
    QTest::newRow("empty file") << QByteArray() << QStringList{"->"} << QList<QStringList>{};
    // What follows the last line end is a line too: one command with CRLF gives two arrows but one
    // run.
    QTest::newRow("last line ends with CRLF") << QByteArray("shell ls\r\n") << QStringList{"->shell ls", "->"}
                                              << QList<QStringList>{{"-s", "SER1", "shell", "ls"}};
    // The blanks and the tab are echoed unchanged, without the carriage return, yet adb is not
    // started for them.
    QTest::newRow("blanks and tabs only") << QByteArray("  \t \r\nget-state") << QStringList{"->  \t ", "->get-state"}
                                          << QList<QStringList>{{"-s", "SER1", "get-state"}};
    // Empty pieces between blanks are kept, so two blanks yield an empty argument: "shell", "",
    // "ls".
    QTest::newRow("two blanks between words") << QByteArray("shell  ls") << QStringList{"->shell  ls"}
                                              << QList<QStringList>{{"-s", "SER1", "shell", "", "ls"}};
    // Nothing is trimmed at the front either: two leading blanks become two empty arguments before
    // "shell".
    QTest::newRow("two leading blanks") << QByteArray("  shell ls") << QStringList{"->  shell ls"}
                                        << QList<QStringList>{{"-s", "SER1", "", "", "shell", "ls"}};
    QTest::newRow("LF file runs line by line")
        << QByteArray("shell ls\nreboot\n") << QStringList{"->shell ls", "->reboot", "->"}
        << QList<QStringList>{{"-s", "SER1", "shell", "ls"}, {"-s", "SER1", "reboot"}};
    QTest::newRow("CRLF file") << QByteArray("shell ls\r\nreboot") << QStringList{"->shell ls", "->reboot"}
                               << QList<QStringList>{{"-s", "SER1", "shell", "ls"}, {"-s", "SER1", "reboot"}};
    QTest::newRow("UTF-8 text") << QByteArray("shell echo Phát") << QStringList{"->shell echo Phát"}
                                << QList<QStringList>{{"-s", "SER1", "shell", "echo", "Phát"}};
}

// Checks one script from three sides: what was echoed, what adb was given, and what the summary
// counted.
void TestShell::lines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arrows);
    QFETCH(QList<QStringList>, runs);
    const BatchSummary summary = runText(QString::fromUtf8(file));
    // Only the echoed lines are compared here; the console may hold other lines, such as adb's
    // output.
    QStringList printedArrows;
    for (const QString &line : m_progress->console) {
        if (line.startsWith("->"))
            printedArrows.append(line);
    }
    QCOMPARE(printedArrows, arrows);
    QCOMPARE(m_fakes->runs("adb"), runs);
    // Blank lines are echoed but are not items: "shell ls" followed by CRLF counts 1, not 2.
    QCOMPARE(summary.items, runs.size());
    QCOMPARE(summary.failed, 0);
    // last() needs a list that is not empty, and a script without runs has no output to look for.
    if (!runs.isEmpty()) {
        // The status line showed the line, then its output.
        QCOMPARE(m_progress->status.last(), "out:" + runs.last().join(' ') + "\n");
    }
}

// The fake is called as "-s SER1 shell one", so its fourth argument is the word that tells the
// lines apart.
void TestShell::runsStrictlyInOrderAndReadsTheSerialAnew()
{
    const QString events = m_fakes->dir() + "/events";
    // Each run writes its start and its end: runs that overlapped would interleave them.
    m_fakes->write("adb",
                   "echo \"start $4\" >> " + shellQuote(events) + "; echo \"end $4\" >> " + shellQuote(events)
                       + "; echo done");
    // The user picks another device while the first line runs.
    QObject::connect(&m_progress->progress, &Progress::status, &m_progress->progress, [this](const QString &text) {
        // True for the first line only. That line is still expected on SER1 and the later ones on
        // SER2, so the serial must be read anew for each line, before its text is shown.
        if (text == "shell one")
            m_target->serial = "SER2";
    });
    runText("shell one\r\nshell two\r\nshell three\r\n");
    QFile file(events);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The events file ends with a line end, which would leave an empty last piece if empty parts
    // were kept.
    QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts),
             (QStringList{"start one", "end one", "start two", "end two", "start three", "end three"}));
    const QList<QStringList> runs = m_fakes->runs("adb");
    QCOMPARE(runs[0][1], QStringLiteral("SER1"));
    QCOMPARE(runs[1][1], QStringLiteral("SER2"));
    QCOMPARE(runs[2][1], QStringLiteral("SER2"));
    // Each line gives two status texts, itself and then its output. The blank fourth line after
    // the last CRLF gives none.
    QCOMPARE(m_progress->status, (QStringList{"shell one", "done\n", "shell two", "done\n", "shell three", "done\n"}));
}

void TestShell::goneDeviceTakesOnlyAdbsOwnLines()
{
    m_fakes->write("adb", "echo done");
    // The desk says the device went while the first line runs: its device
    // lines fail at once (never sent to another device, nor to it: adb's
    // uninstall waits forever for a device that is away); adb's own commands
    // and the waits after a reboot still run.
    QObject::connect(&m_progress->progress, &Progress::status, &m_progress->progress, [this](const QString &text) {
        // The mark is set when "reboot" is already being shown, so that line still runs and the
        // next one is the first to be held back.
        if (text == "reboot")
            m_target->gone = "SER1 is no longer connected";
    });
    const BatchSummary summary =
        runText("reboot\nuninstall com.example.notes\nwait-for-device\nconnect 10.0.0.2:5555\n");
    const QList<QStringList> runs = m_fakes->runs("adb");
    // Four lines, three runs: the uninstall is the one that never reaches adb.
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs[0].mid(1), (QStringList{"SER1", "reboot"}));
    QCOMPARE(runs[1].mid(1), (QStringList{"SER1", "wait-for-device"}));
    QCOMPARE(runs[2].mid(1), (QStringList{"SER1", "connect", "10.0.0.2:5555"}));
    // The line that was held back counts twice over, as failed and as not reached.
    QCOMPARE(summary.failed, 1);
    QCOMPARE(summary.notReached, 1);
    QCOMPARE(summary.deviceGone, QStringLiteral("SER1 is no longer connected"));
    // A line that was not run still gets its own result in its place, with the reason built from
    // the text in gone.
    QCOMPARE(m_progress->items[1].reason, QStringLiteral("not run, SER1 is no longer connected"));
}

void TestShell::deviceThatAdbCannotFindTakesNoMoreLines()
{
    // adb says the device is not there: its next device line is not sent
    // (adb's uninstall would wait for it forever) until a wait has worked.
    m_fakes->write("adb", R"SH(
case "$3" in
  shell) echo "error: device '$2' not found" >&2; exit 1;;
  *) echo done;;
esac)SH");
    // Expected course: getprop fails with "not found", the first uninstall is held back, the wait
    // succeeds, and the second uninstall is sent.
    const BatchSummary summary =
        runText("shell getprop\nuninstall com.example.notes\nwait-for-device\nuninstall com.example.notes\n");
    const QList<QStringList> runs = m_fakes->runs("adb");
    QCOMPARE(runs.size(), 3);
    // Index 2 is the command, after "-s" and the serial.
    QCOMPARE(runs[1][2], QStringLiteral("wait-for-device"));
    QCOMPARE(runs[2][2], QStringLiteral("uninstall"));
    // The getprop line that adb refused and the uninstall that was not sent.
    QCOMPARE(summary.failed, 2);
    // Nothing in this test sets gone: the runner has to draw this from adb's own answer.
    QCOMPARE(m_progress->items[1].reason, QStringLiteral("not run, SER1 is no longer connected"));
}

// A line fails on a non-zero exit code, on death by a signal, or on a failure text in the output.
// Text on standard error alone does not make it fail.
void TestShell::failingLines_data()
{
    QTest::addColumn<QString>("body"); // the fake adb's answer
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("reason"); // part of the error shown
    QTest::newRow("exit 0") << "echo fine" << false << QString();
    QTest::newRow("exit non-zero") << "echo 'sh: false: not found' >&2; exit 127" << true << "exit code 127";
    // The fake shell kills itself, so the run ends by a signal and the reason must say so instead
    // of giving an exit code.
    QTest::newRow("killed") << "kill -9 $$" << true << "was killed";
    QTest::newRow("standard error only") << "echo warning >&2" << false << QString();
    // Exit code 0 is not enough to pass: the output has to be read as well, and the bracketed code
    // must appear in the reason.
    QTest::newRow("failure text with exit 0")
        << "echo 'Failure [DELETE_FAILED_INTERNAL_ERROR]'" << true << "DELETE_FAILED_INTERNAL_ERROR";
}

void TestShell::failingLines()
{
    QFETCH(QString, body);
    QFETCH(bool, fails);
    QFETCH(QString, reason);
    m_fakes->write("adb", body);
    const BatchSummary summary = runText("shell false\nget-state");
    // The script goes on with its next line either way.
    QCOMPARE(m_fakes->runs("adb").size(), 2);
    QCOMPARE(summary.items, 2);
    // Both lines get the same answer from the fake, so a failing body fails both of them.
    QCOMPARE(summary.failed, fails ? 2 : 0);
    QCOMPARE(m_progress->items.size(), 2);
    const ItemResult &first = m_progress->items[0];
    QCOMPARE(first.item, QStringLiteral("shell false"));
    QCOMPARE(first.serial, QStringLiteral("SER1"));
    QCOMPARE(first.outcome == ItemResult::Outcome::Failed, fails);
    if (fails)
        QVERIFY2(first.reason.contains(reason), qPrintable(first.reason));
}

// The hint depends on the whole first word being "adb". "adbd" guards against a plain prefix test,
// and "shell adb" against a search of the whole line.
void TestShell::lineStartingWithAdbGetsAHint_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("hint");
    QTest::newRow("adb first") << "adb shell ls" << true;
    QTest::newRow("adb alone") << "adb" << true;
    QTest::newRow("adb later") << "shell adb" << false;
    QTest::newRow("a word that starts with adb") << "adbd" << false;
}

void TestShell::lineStartingWithAdbGetsAHint()
{
    QFETCH(QString, line);
    QFETCH(bool, hint);
    // Real adb's answer to a command it does not know.
    m_fakes->write("adb", "echo \"adb: unknown command $3\" >&2; exit 1");
    runText(line);
    QCOMPARE(m_progress->items.size(), 1);
    const ItemResult &item = m_progress->items[0];
    // Every row fails, with or without the hint; the hint is only added to adb's own error text.
    QCOMPARE(item.outcome, ItemResult::Outcome::Failed);
    QVERIFY2(item.reason.contains(QStringLiteral("unknown command")), qPrintable(item.reason));
    // Compared with the expected flag, so the rows without a hint prove that it stays away.
    QCOMPARE(item.reason.contains(QStringLiteral("script lines are adb's arguments: leave out \"adb \"")), hint);
}

void TestShell::closingMessageCountsFailures()
{
    // Through the screen's state: the message and the cleared status line.
    m_fakes->write("adb", "[ \"$3\" = bad ] && exit 1; echo ok");
    // Only the middle line makes the fake exit with 1. The lines after it still run, so the count
    // is one failure in three.
    run(writeScript("shell ok\nbad\nshell ok"));
    QCOMPARE(m_rec->messages, QStringList{"Shell completed! (1 failed)"});
    QCOMPARE(m_state->statusText(), QString());
    QVERIFY(m_rec->console.contains("->bad"));
}

void TestShell::cancelDoesNothing()
{
    // An empty optional stands for a chooser that was closed without a choice.
    m_chooser->answers.enqueue(std::nullopt);
    awaitTask(m_state->loadShell());
    // One entry in each list: the chooser was asked once, for a single txt file.
    QCOMPARE(m_chooser->askedExtensions, QList<QStringList>{QStringList{"txt"}});
    QCOMPARE(m_chooser->askedMultiple, QList<bool>{false});
    // A cancelled choice leaves no trace: no echo, no closing message and no run.
    QVERIFY(m_rec->console.isEmpty());
    QVERIFY(m_rec->messages.isEmpty());
    QVERIFY(m_fakes->runs("adb").isEmpty());
}

void TestShell::badFiles_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("error");
    QTest::newRow("invalid UTF-8") << true << "not valid UTF-8";
    QTest::newRow("unreadable file") << false << "cannot read";
}

void TestShell::badFiles()
{
    QFETCH(bool, exists);
    QFETCH(QString, error);
    // The first line is valid and only the second holds bad bytes. No run is expected at all, so
    // the whole file must be decoded before the first line starts. The other path names a file
    // that was never written.
    const QString path = exists ? writeScript("shell ls\r\n\xff\xfe bad\r\n") : m_fakes->dir() + "/missing.txt";
    run(path);
    QVERIFY(m_fakes->runs("adb").isEmpty());
    QCOMPARE(m_rec->messages.size(), 1);
    QVERIFY2(m_rec->messages[0].startsWith("Error: ") && m_rec->messages[0].contains(error),
             qPrintable(m_rec->messages[0]));
}

void TestShell::missingAdbStopsAtThatLine()
{
    // Removing the fake is not enough, since an adb installed on the machine could be found next;
    // the search path is narrowed as well.
    QFile::remove(m_fakes->dir() + "/adb");
    m_fakes->makeOnlyPath();
    run(writeScript("shell one\r\nshell two\r\n"));
    m_fakes->putFirstOnPath();
    QCOMPARE(m_rec->messages.size(), 1);
    QVERIFY(m_rec->messages[0].startsWith("Error: cannot start adb"));
    // After a normal end the status line is cleared. Here it keeps the line at which the script
    // stopped.
    QCOMPARE(m_state->statusText(), QStringLiteral("shell one"));
    // A command that fails lets the script go on, but an adb that cannot be started ends it, so
    // the second line is not even echoed.
    QVERIFY(!m_rec->console.contains("->shell two"));
}

BRINDLE_GUI_TEST_MAIN(TestShell)
#include "tst_shell.moc"
