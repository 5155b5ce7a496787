// SPDX-License-Identifier: Apache-2.0
#include "testsupport.h"
#include "tools/toolrunner.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>

using namespace brindle;

// When the window closes, or a signal ends the program, no run the program
// started goes on. Its own process: afterwards nothing may start a tool.
class TestShutdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnWarnings(); }
    void runsInFlightEndWithTheProgram();
    void signalsEndTheProgramAndItsRuns_data();
    void signalsEndTheProgramAndItsRuns();
};

void TestShutdown::runsInFlightEndWithTheProgram()
{
    FakeTools fakes;
    fakes.putFirstOnPath();
    const QString pidFile = fakes.dir() + "/slow.pid";
    const QString slow = fakes.dir() + "/slow";
    // Once `slow` exists, the scan hangs as adb does on a device that went
    // away; `exec` makes the hanging process the one the program started.
    fakes.write("adb",
                "if [ -e " + shellQuote(slow) + " ]; then echo $$ > " + shellQuote(pidFile)
                    + "; exec tail -f /dev/null; fi\nprintf 'List of devices attached\\nSER1\\tdevice\\n'");
    auto app = std::make_unique<AppUnderTest>();
    QTRY_COMPARE(app->homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
    QFile(slow).open(QIODevice::WriteOnly);
    QMetaObject::invokeMethod(app->homeState(), "startCheckDevice");
    QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0);

    // What the program does once its window has closed.
    app.reset();
    endRunningTools();
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
    QVERIFY_THROWS_EXCEPTION(Failure, awaitTask(runTool("adb", {"devices"})));
}

void TestShutdown::signalsEndTheProgramAndItsRuns_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestShutdown::signalsEndTheProgramAndItsRuns()
{
    QFETCH(int, signal);
    FakeTools fakes;
    fakes.putFirstOnPath();
    const QString pidFile = fakes.dir() + "/scan.pid";
    // The start-up scan hangs, as adb does on a device that went away.
    fakes.write("adb", "echo $$ > " + shellQuote(pidFile) + "; exec tail -f /dev/null");
    QProcess program;
    program.setProgram(QStringLiteral(BRINDLE_EXECUTABLE));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t scan = file.readAll().trimmed().toInt();
    QVERIFY(scan > 0);
    QCOMPARE(::kill(scan, 0), 0);

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    // Not a time limit on the ending: only what a hung program would take.
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The scan it had started went with it.
    QCOMPARE(::kill(scan, 0), -1);
    QCOMPARE(errno, ESRCH);
}

BRINDLE_GUI_TEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
