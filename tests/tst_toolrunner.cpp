// SPDX-License-Identifier: Apache-2.0
#include "tools/platform.h"
#include "testsupport.h"
#include "tools/toolrunner.h"
#include "tools/adboutput.h"
#include "install/apkmanifest.h"
#include "tools/errors.h"
#include "tools/lines.h"
#include "tools/validation.h"
#include "install/versioncode.h"

#include <QStandardPaths>

#include <QCoroTask>

using namespace brindle;

// Runs small shell scripts through runTool() and checks what comes back: the arguments as the
// script saw them, both output streams, the exit code, and the error when a program cannot be
// started. Other tests ask the platform functions which adb or aapt2 to use and then run the
// chosen path, so that the choice and the start are checked together. The scripts come from a
// FakeTools object local to each test, which also records the arguments of every run. The last
// test uses an installed adb with a server port of its own and is skipped where there is none.
class TestToolRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void argumentsArriveOneByOne();
    void streamsAndExitCode_data();
    void streamsAndExitCode();
    void standardInputIsClosed();
    void missingTool();
    void programFolderWithBlanks();
    void bareAdbFallsBackToToolFolder_data();
    void bareAdbFallsBackToToolFolder();
    void realAdbDevicesWithoutDevice();
};

void TestToolRunner::argumentsArriveOneByOne()
{
    FakeTools fakes;
    const QString tool = fakes.write("tool", "exit 0");
    // Each of these would change if a shell read the command line: blanks would split, the empty
    // argument would vanish, and $HOME and * would be expanded.
    const QStringList args{"with blanks", "", "pm uninstall --user 0 com.a", "quote\"s and $HOME", "*"};
    const ToolResult result = awaitTask(runTool(tool, args));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(fakes.runs("tool"), QList<QStringList>{args});
}

void TestToolRunner::streamsAndExitCode_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("combined");
    QTest::newRow("output only") << "printf 'ok\\n'" << 0 << false << "ok\n"
                                 << ""
                                 << "ok\n";
    // Text on standard error does not count as a failure while the exit code is 0.
    QTest::newRow("standard error only") << "printf 'bad\\n' >&2" << 0 << false << ""
                                         << "bad\n"
                                         << "bad\n";
    // Output without a final line end gets one before the error text is joined to it: "a" and "b"
    // give "a\nb", not "ab".
    QTest::newRow("both, non-zero") << "printf 'a'; printf 'b' >&2; exit 3" << 3 << true << "a"
                                    << "b"
                                    << "a\nb";
    // Killed by a signal, so failed() must be true although there is no exit code to go by. The 0
    // in this row is not compared.
    QTest::newRow("killed by a signal") << "kill -9 $$" << 0 << true << ""
                                        << ""
                                        << "";
    QTest::newRow("UTF-8 text") << "printf 'Phát hành\\n'" << 0 << false << "Phát hành\n"
                                << ""
                                << "Phát hành\n";
}

void TestToolRunner::streamsAndExitCode()
{
    QFETCH(QString, body);
    QFETCH(int, exitCode);
    QFETCH(bool, failed);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, combined);
    FakeTools fakes;
    const QString tool = fakes.write("tool", body);
    const ToolResult result = awaitTask(runTool(tool, {}));
    // QProcess gives no valid exit code for a process that crashed, so it is compared only for a
    // normal end.
    if (!result.crashed)
        QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.failed(), failed);
    QCOMPARE(result.standardOutput, out);
    QCOMPARE(result.standardError, err);
    QCOMPARE(result.combinedOutput(), combined);
}

void TestToolRunner::standardInputIsClosed()
{
    FakeTools fakes;
    // A tool that reads its input must see the end at once, not hang.
    const QString tool = fakes.write("tool", "cat; echo done");
    const ToolResult result = awaitTask(runTool(tool, {}));
    // cat finds the end of its input at once and prints nothing, which leaves only the echo.
    QCOMPARE(result.standardOutput, QStringLiteral("done\n"));
}

void TestToolRunner::missingTool()
{
    FakeTools fakes;
    const QString missing = fakes.dir() + "/no-such-tool";
    try {
        awaitTask(runTool(missing, {}));
        QFAIL("no error for a missing tool");
    } catch (const ToolStartError &e) {
        // The error carries the program as it was asked for, so a message can name it.
        QCOMPARE(e.program, missing);
        QVERIFY(e.message().contains(missing));
    }
    // A bare name goes through the PATH search and must end in the same error type as a full path.
    QVERIFY_THROWS_EXCEPTION(ToolStartError, awaitTask(runTool("brindle-no-such-tool-on-path", {})));
}

void TestToolRunner::programFolderWithBlanks()
{
    FakeTools fakes;
    // The blank in the folder name would break a command that is passed on as one string.
    const QString folder = fakes.dir() + "/Program Files/Brindle";
    fakes.write("adb", "echo adb \"$1\"", folder + "/platform-tools");
    fakes.write("aapt2", "echo aapt2 \"$1\"", folder + "/platform-tools");
    QCOMPARE(platform::adbPathIn(folder), folder + "/platform-tools/adb");
    QCOMPARE(platform::aaptPathIn(folder), folder + "/platform-tools/aapt2");
    // "x y" has to arrive as one argument: the fake prints only its first.
    QCOMPARE(awaitTask(runTool(platform::adbPathIn(folder), {"x y"})).standardOutput, "adb x y\n");
    QCOMPARE(awaitTask(runTool(platform::aaptPathIn(folder), {"d"})).standardOutput, "aapt2 d\n");

    // Without the tool folder: adb from PATH, aapt2 from PATH or Debian's SDK folder.
    const QString empty = fakes.dir() + "/elsewhere";
    // The bare name leaves the search to the moment the tool is started.
    QCOMPARE(platform::adbPathIn(empty), QStringLiteral("adb"));
    const QString aapt = platform::aaptPathIn(empty);
    // Only the ending is checked, because the folder depends on where the machine has aapt2.
    QVERIFY2(aapt.endsWith("/aapt2"), qPrintable(aapt));
}

// PATH comes first, the folder beside the program second. With neither, the bare name is kept and
// starting it fails.
void TestToolRunner::bareAdbFallsBackToToolFolder_data()
{
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("runs");
    QTest::newRow("on PATH only") << true << false << "path";
    QTest::newRow("beside the program only") << false << true << "beside";
    QTest::newRow("both: the system's search wins") << true << true << "path";
    QTest::newRow("neither: the bare name, which fails") << false << false << "";
}

void TestToolRunner::bareAdbFallsBackToToolFolder()
{
    QFETCH(bool, onPath);
    QFETCH(bool, beside);
    QFETCH(QString, runs);
    FakeTools fakes;
    // Letters outside ASCII and a blank, so the path must survive both.
    const QString program = fakes.dir() + "/Tải về/Brindle app";
    const QString pathFolder = fakes.dir() + "/on path";
    QDir().mkpath(pathFolder);
    if (onPath)
        fakes.write("adb", "echo path", pathFolder);
    if (beside)
        fakes.write("adb", "echo beside", program + "/platform-tools");
    // A file named adb that cannot run is no adb.
    QDir().mkpath(fakes.dir() + "/not executable");
    QFile notExecutable(fakes.dir() + "/not executable/adb");
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    // The folder with the unusable adb comes first and must be passed over. This is the whole
    // search path, so an adb installed on the machine cannot answer.
    const QString path = fakes.dir() + "/not executable:" + pathFolder;
    // The environment gets the same path as the function below, so the choice and the real start
    // see the same folders.
    qputenv("PATH", path.toLocal8Bit());

    const QString chosen = platform::linuxBareAdbIn(program, path, "adb");
    // With both present the answer is the bare name, not a full path: the system's own search then
    // finds the one on PATH.
    QCOMPARE(chosen, runs == "beside" ? program + "/platform-tools/adb" : QStringLiteral("adb"));
    if (runs.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(ToolStartError, awaitTask(runTool(chosen, {"devices"})));
    } else {
        QCOMPARE(awaitTask(runTool(chosen, {"devices"})).standardOutput, runs + "\n");
        QCOMPARE(fakes.runs("adb"), (QList<QStringList>{{"devices"}}));
    }
}

void TestToolRunner::realAdbDevicesWithoutDevice()
{
    if (QStandardPaths::findExecutable("adb").isEmpty())
        QSKIP("adb is not installed");
    // A server of the test's own, so that nothing else on the machine is touched.
    const QByteArray port = QByteArray::number(15037 + QCoreApplication::applicationPid() % 1000);
    qputenv("ANDROID_ADB_SERVER_PORT", port);
    const ToolResult result = awaitTask(runTool("adb", {"devices"}));
    // Must come before the variable is unset, or it would stop the server on the usual port. It
    // also comes before the checks, since a failed check leaves the function at once.
    awaitTask(runTool("adb", {"kill-server"}));
    qunsetenv("ANDROID_ADB_SERVER_PORT");
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.standardOutput.contains("List of devices attached"), qPrintable(result.standardOutput));
    QVERIFY(parseDeviceList(result.standardOutput).serials.isEmpty());
}

// No window is needed here, only the core application whose event loop drives the processes.
QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
