#include "testsupport.h"
#include "toolrunner.h"

#include <csignal>
#include <sys/types.h>

using namespace brindle;

// When the window closes, no run the program started goes on. Its own
// process: afterwards nothing may start a tool any more.
class TestShutdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsInFlightEndWithTheProgram();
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

BRINDLE_GUI_TEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
