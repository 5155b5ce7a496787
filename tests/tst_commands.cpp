// SPDX-License-Identifier: Apache-2.0
#include "devices/adbversion.h"
#include "tools/commands.h"
#include "apps/packages.h"
#include "tools/platform.h"
#include "testsupport.h"

using namespace brindle;

// The command lines of both platforms, and how adb's answers are judged.
class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix first and then runs its namesake once per row,
    // so the two names must stay in step, and so must the column names and the QFETCH names.
    void adbFailure_data();
    void adbFailure();
    void windowsCommandLines();
    void terminalCommands_data();
    void terminalCommands();
    void refusedNamesRunNothing();
    void adbVersionRule_data();
    void adbVersionRule();
};

// A row holds one finished adb run and the verdict expected for it. The exit code does not decide
// alone: a crash counts as a failure even with code 0 and no output.
void TestCommands::adbFailure_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<bool>("failed");
    QTest::newRow("success") << 0 << false << "Performing Streamed Install\nSuccess\n"
                             << "" << false;
    QTest::newRow("exit 1") << 1 << false << ""
                            << "adb: device offline" << true;
    QTest::newRow("killed") << 0 << true << ""
                            << "" << true;
    // The exit code is 0 here, so the Failure text alone has to give the run away; the next row
    // has that text in the middle of a stderr line.
    QTest::newRow("pm failure with exit 0") << 0 << false << "Failure [DELETE_FAILED_INTERNAL_ERROR]\n"
                                            << "" << true;
    QTest::newRow("install failure on stderr")
        << 0 << false << ""
        << "adb: failed to install a.apk: Failure [INSTALL_FAILED_OLDER_SDK]" << true;
    // Text on stderr is no failure by itself. A rule that took a non-empty stderr for one would
    // break this row.
    QTest::newRow("warning on stderr only") << 0 << false << "Success\n"
                                            << "WARNING: linker: unused DT entry" << false;
}

void TestCommands::adbFailure()
{
    QFETCH(int, exitCode);
    QFETCH(bool, crashed);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, failed);
    QCOMPARE(commands::adbReportsFailure(ToolResult{exitCode, crashed, out, err}), failed);
}

// No platform guard surrounds these checks, so the Windows paths and command lines must also build
// on other systems.
void TestCommands::windowsCommandLines()
{
    const QString dir = "C:\\Program Files\\Brindle";
    QCOMPARE(platform::windowsAdbPathIn(dir), QStringLiteral("C:\\Program Files\\Brindle\\platform-tools\\adb.exe"));
    QCOMPARE(platform::windowsAaptPathIn(dir), QStringLiteral("C:\\Program Files\\Brindle\\platform-tools\\aapt2.exe"));
    QCOMPARE(platform::windowsBareAdb(), QStringLiteral("adb.exe"));
    // Qt 6 needs Windows 10: the sentence promises no more than that.
    QCOMPARE(platform::windowsInstallableOn(), QStringLiteral("Ứng dụng có thể cài đặt cho Windows 10(x64) trở lên"));
    // cmd.exe gets "/c" and the whole start command as one argument.
    const Command pair = commands::windowsConsoleCommand(commands::pair("192.168.1.5:37215").arguments);
    QCOMPARE(pair.program, QStringLiteral("cmd.exe"));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(pair.arguments, (QStringList{"/c", "start adb pair 192.168.1.5:37215"}));
    const Command connect = commands::windowsConsoleCommand(commands::connect("10.0.0.2:5555").arguments);
    QCOMPARE(connect.arguments, (QStringList{"/c", "start adb connect 10.0.0.2:5555"}));
}

// Terminals differ in the option that introduces the command to run, so a flag belongs to one
// program name.
void TestCommands::terminalCommands_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("flag");
    QTest::newRow("x-terminal-emulator") << "/usr/bin/x-terminal-emulator"
                                         << "-e";
    QTest::newRow("gnome-terminal") << "/usr/bin/gnome-terminal"
                                    << "--";
    QTest::newRow("xfce4-terminal") << "/usr/bin/xfce4-terminal"
                                    << "-x";
    QTest::newRow("xterm") << "/usr/bin/xterm"
                           << "-e";
}

void TestCommands::terminalCommands()
{
    QFETCH(QString, terminal);
    QFETCH(QString, flag);
    const Command command = commands::terminalCommand(terminal, {"pair", "192.168.1.5:37215"});
    QCOMPARE(command.program, terminal);
    QCOMPARE(command.arguments, (QStringList{flag, "adb", "pair", "192.168.1.5:37215"}));
}

// Three bad names through three calls must throw nine times and start adb not once. The valid name
// at the end proves that the fake adb does record its runs, so the empty list before it means
// something.
void TestCommands::refusedNamesRunNothing()
{
#ifdef Q_OS_WIN
    QSKIP("its fake adb is a bash script; tst_windows runs fake .exe tools");
#endif
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", "echo Success");
    // The name ends up inside the one "pm uninstall" string given to adb shell, where a semicolon
    // or a space would change the command and an empty name would leave it without a package.
    for (const QString &name : {QString("com.x;reboot"), QString(), QString("com.example notes")}) {
        QVERIFY_THROWS_EXCEPTION(Failure, awaitTask(uninstallPackage("SER1", name)));
        QVERIFY_THROWS_EXCEPTION(Failure, awaitTask(removePackageForUser0("SER1", name)));
        QVERIFY_THROWS_EXCEPTION(Failure, awaitTask(findInstalledPackage("SER1", name)));
    }
    QVERIFY(fakes.runs("adb").isEmpty());
    awaitTask(removePackageForUser0("SER1", "com.example.notes"));
    QCOMPARE(fakes.runs("adb"),
             (QList<QStringList>{{"-s", "SER1", "shell", "pm uninstall --user 0 com.example.notes"}}));
}

void TestCommands::adbVersionRule_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("version"); // empty: none read
    QTest::addColumn<bool>("canPair");
    // This line has a version number of its own, 1.0.41. A reader that took the first number it
    // met would fail the rows built on it.
    const QString head = "Android Debug Bridge version 1.0.41\n";
    QTest::newRow("Debian 12") << head + "Version 29.0.6-debian\nInstalled as /usr/lib/android-sdk/platform-tools/adb\n"
                               << "29.0.6-debian" << false;
    QTest::newRow("30.0.0") << head + "Version 30.0.0\n"
                            << "30.0.0" << true;
    // The line ends in CR LF, and the CR must not become part of the version.
    QTest::newRow("backports") << head + "Version 34.0.5-debian\r\n"
                               << "34.0.5-debian" << true;
    QTest::newRow("platform-tools") << head + "Version 35.0.2-12147458\n"
                                    << "35.0.2-12147458" << true;
    // A version that cannot be read does not block pairing; the same goes for the word "unknown"
    // in the next row.
    QTest::newRow("unreadable") << "adb: unknown command version\n"
                                << "" << true;
    QTest::newRow("no number") << head + "Version unknown\n"
                               << "unknown" << true;
}

void TestCommands::adbVersionRule()
{
    QFETCH(QString, output);
    QFETCH(QString, version);
    QFETCH(bool, canPair);
    const std::optional<QString> read = adbVersionText(output);
    QCOMPARE(read.value_or(QString()), version);
    QCOMPARE(adbVersionCanPair(read.value_or(QString())), canPair);
    // Just the 29.0.6-debian row gets here. The sentence names the version without its "-debian"
    // suffix.
    if (!canPair)
        QVERIFY(cannotPairText(version).startsWith("adb 29.0.6 cannot pair devices; adb 30 or newer is needed"));
}

// A guiless main gives these tests an event loop but no window system, so nothing here may need a
// window.
QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
