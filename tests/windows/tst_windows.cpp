// SPDX-License-Identifier: Apache-2.0
// What only the Windows build does, run under Wine or on Windows: tools found
// where the zip puts them, arguments that reach a tool one by one through
// Windows' single command line, the console window for adb, output in the
// system's code page, console lines that keep every character.
#include "tools/commands.h"
#include "tools/console.h"
#include "devices/devicetracker.h"
#include "wireless/discovery.h"
#include "fakedns.h"
#include "iconfont.h"
#include "tools/platform.h"
#include "testsupport.h"
#include "tools/toolrunner.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRawFont>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

#include <qt_windows.h>

#include <tlhelp32.h>

#include <iterator>

using namespace brindle;

namespace {

// One run of a fake tool, as it logged it.
struct FakeRun {
    QString exe;
    QString commandLine;
    QStringList arguments;
    bool ended = false;
};

// faketool.exe, copied under a tool's name into a folder; it logs each run
// beside itself and answers from the files the test wrote there.
class FakeExe {
public:
    FakeExe(const QString &folder, const QString &name)
        : m_path(folder + QLatin1Char('/') + name)
    {
        QDir().mkpath(folder);
        QFile::remove(m_path);
        const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/faketool.exe");
        if (!QFile::copy(source, m_path))
            qFatal("cannot copy %s to %s", qPrintable(source), qPrintable(m_path));
        clear();
    }
    ~FakeExe()
    {
        clear();
        QFile::remove(m_path);
    }
    QString path() const { return m_path; }
    QString nativePath() const { return QDir::toNativeSeparators(m_path); }
    void answer(const QByteArray &standardOutput, const QByteArray &standardError = {}, int exitCode = 0) const
    {
        write(QStringLiteral(".out"), standardOutput);
        write(QStringLiteral(".err"), standardError);
        write(QStringLiteral(".code"), QByteArray::number(exitCode));
    }
    // The answer to runs whose first argument is `command`; with `stay` such
    // a run goes on until it is ended.
    void answerTo(const QString &command, const QByteArray &standardOutput, bool stay) const
    {
        write(QLatin1Char('.') + command + QStringLiteral(".out"), standardOutput);
        if (stay)
            write(QLatin1Char('.') + command + QStringLiteral(".stay"), {});
    }
    QList<FakeRun> runs() const
    {
        QList<FakeRun> result;
        QFile file(m_path + QStringLiteral(".log"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("RUN"))
                result.append(FakeRun());
            else if (result.isEmpty())
                continue;
            else if (line.startsWith(QLatin1String("EXE ")))
                result.last().exe = line.mid(4);
            else if (line.startsWith(QLatin1String("LINE ")))
                result.last().commandLine = line.mid(5);
            else if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
                result.last().arguments.append(line.mid(1, line.size() - 2));
            else if (line == QLatin1String("END"))
                result.last().ended = true;
        }
        return result;
    }
    void clear() const
    {
        const QFileInfo info(m_path);
        for (const QString &file : info.dir().entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files))
            QFile::remove(info.dir().filePath(file));
    }

private:
    void write(const QString &suffix, const QByteArray &bytes) const
    {
        QFile file(m_path + suffix);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(bytes);
    }
    QString m_path;
};

// Whether a process of the program `exe` (a full path) is running.
bool running(const QString &exe)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t path[MAX_PATH * 4];
        DWORD size = DWORD(std::size(path));
        if (QueryFullProcessImageNameW(process, 0, path, &size))
            found = QString::fromWCharArray(path, int(size)).compare(exe, Qt::CaseInsensitive) == 0;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

QString programFolder() { return QCoreApplication::applicationDirPath(); }

// How long a wait may take before it counts as failed: Wine starts programs
// slowly on a busy machine. Only a limit; every wait ends at its event.
constexpr int wineLimit = 60000;
QString toolFolder() { return programFolder() + QStringLiteral("/platform-tools"); }

} // namespace

class TestWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void eachArgumentArrivesWhole_data();
    void eachArgumentArrivesWhole();
    void deviceCommandsReachTheToolFolder();
    void bareAdbIsFound_data();
    void bareAdbIsFound();
    void scanFindsTheZipsAdb();
    void bundledIconFontLoads();
    void trackerFollowsTheZipsAdb();
    void firstRunAdviceWhenAdbIsMissing();
    void consoleCommandLine();
    void consoleWindowRunsAdbFromTheToolFolder();
    void outputDecodedFromTheSystemCodePage();
    void consoleLinesKeepEveryCharacter();
    void discoverySaysWhyItFindsNothingUnderWine();
    void connectScreenSaysWhichDnsSd_data();
    void connectScreenSaysWhichDnsSd();

private:
    QTemporaryDir m_scratch;
    QByteArray m_path;
};

void TestWindows::initTestCase()
{
    QVERIFY(QFile::exists(programFolder() + QStringLiteral("/faketool.exe")));
    QVERIFY(m_scratch.isValid());
    m_path = qgetenv("PATH");
}

void TestWindows::init()
{
    failOnWarnings();
    // No adb where the system looks unless a case puts one there.
    qputenv("PATH", m_path);
    QVERIFY2(QStandardPaths::findExecutable(QStringLiteral("adb")).isEmpty(), "an adb.exe is on PATH");
    QVERIFY(!QFile::exists(programFolder() + QStringLiteral("/adb.exe")));
}

void TestWindows::cleanup()
{
    qputenv("PATH", m_path);
    QDir(toolFolder()).removeRecursively();
}

void TestWindows::eachArgumentArrivesWhole_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("arguments");
    const QString plain = QStringLiteral("plain");
    const QString blanks = QStringLiteral("Tải về/bản mới (2)");
    QTest::newRow("blanks") << plain << QStringList{"-s", "emulator 5554", "shell", "pm uninstall --user 0 com.x"};
    QTest::newRow("empty arguments") << plain << QStringList{"-s", "", "install", "-r", ""};
    QTest::newRow("quotes") << plain << QStringList{"say \"hi\"", "\"", "\"\"", "a\"b c"};
    QTest::newRow("backslashes before quotes and at the end")
        << plain << QStringList{"C:\\dir with blank\\", "a\\\"b", "\\\\server\\share\\", "end\\\\"};
    QTest::newRow("non-ASCII path") << plain
                                    << QStringList{"install", "-r", "C:\\Tải về\\bản mới.apk", "Grüße/日本語.apk"};
    QTest::newRow("serial with blanks and parentheses")
        << plain << QStringList{"-s", "adb-R58M123 (2)._adb-tls-connect._tcp", "shell", "getprop"};
    QTest::newRow("characters cmd would read") << plain << QStringList{"a&b", "x|y", "<in>", "100%", "^", "!v!"};
    QTest::newRow("tool in a folder with blanks and non-ASCII")
        << blanks << QStringList{"d", "xmltree", "--file", "AndroidManifest.xml", "D:\\Tải về\\bản mới.apk"};
}

void TestWindows::eachArgumentArrivesWhole()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, arguments);
    const FakeExe tool(m_scratch.filePath(folder), QStringLiteral("adb.exe"));
    tool.answer("ok\r\n");
    const ToolResult result = awaitTask(runTool(tool.nativePath(), arguments));
    QCOMPARE(result.standardOutput, QStringLiteral("ok\r\n"));
    const QList<FakeRun> runs = tool.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].arguments, arguments);
    QVERIFY(runs[0].ended);
}

void TestWindows::deviceCommandsReachTheToolFolder()
{
    // The zip's layout: adb.exe and aapt2.exe in platform-tools beside the program.
    const FakeExe adb(toolFolder(), QStringLiteral("adb.exe"));
    const FakeExe aapt(toolFolder(), QStringLiteral("aapt2.exe"));
    const QString dir = QDir::toNativeSeparators(programFolder());
    QCOMPARE(platform::adbPath(), dir + QStringLiteral("\\platform-tools\\adb.exe"));
    QCOMPARE(platform::aaptPath(), dir + QStringLiteral("\\platform-tools\\aapt2.exe"));

    const QString apk = m_scratch.filePath(QStringLiteral("Tải về/bản mới.apk"));
    const QList<Command> adbCommands{commands::install(QStringLiteral("SER 1 (usb)"), apk),
                                     commands::uninstall(QString(), QStringLiteral("com.example.notes")),
                                     commands::removeForUser0(QStringLiteral("S"), QStringLiteral("com.x"))};
    for (const Command &command : adbCommands)
        awaitTask(runTool(command));
    const Command manifest = commands::manifestDump(apk);
    awaitTask(runTool(manifest));

    const QList<FakeRun> adbRuns = adb.runs();
    QCOMPARE(adbRuns.size(), adbCommands.size());
    for (int i = 0; i < adbRuns.size(); ++i) {
        QCOMPARE(adbRuns[i].exe, adb.nativePath());
        QCOMPARE(adbRuns[i].arguments, adbCommands[i].arguments);
    }
    QCOMPARE(adbRuns[0].arguments.last(), apk);
    QCOMPARE(adbRuns[2].arguments.last(), QStringLiteral("pm uninstall --user 0 com.x"));
    QCOMPARE(aapt.runs().size(), 1);
    QCOMPARE(aapt.runs()[0].arguments, manifest.arguments);
}

void TestWindows::bareAdbIsFound_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("beside the program only: platform-tools") << "platform-tools";
    QTest::newRow("on PATH") << "path";
    QTest::newRow("on PATH and in platform-tools: PATH wins") << "both";
    QTest::newRow("in the program's own folder") << "program";
}

void TestWindows::bareAdbIsFound()
{
    QFETCH(QString, where);
    std::unique_ptr<FakeExe> tools, onPath, own;
    if (where == "platform-tools" || where == "both")
        tools = std::make_unique<FakeExe>(toolFolder(), QStringLiteral("adb.exe"));
    if (where == "path" || where == "both") {
        onPath = std::make_unique<FakeExe>(m_scratch.filePath(QStringLiteral("on path")), QStringLiteral("adb.exe"));
        qputenv("PATH",
                QDir::toNativeSeparators(m_scratch.filePath(QStringLiteral("on path"))).toLocal8Bit() + ';' + m_path);
    }
    if (where == "program")
        own = std::make_unique<FakeExe>(programFolder(), QStringLiteral("adb.exe"));
    const FakeExe &expected = where == "program" ? *own : where == "platform-tools" ? *tools : *onPath;
    expected.answer("List of devices attached\r\nSER 1\tdevice\r\n\r\n");

    // The scan and its tracking ("adb"), script lines, Restart Adb and the
    // version check ("adb.exe").
    const QList<Command> bare{commands::devices(), commands::trackDevices(),
                              commands::scriptLine(QStringLiteral("SER 1"), {"shell", "ls"}), commands::killServer(),
                              commands::adbVersion()};
    for (const Command &command : bare) {
        if (where == "platform-tools")
            QCOMPARE(command.program, tools->nativePath());
        else
            QVERIFY2(command.program == "adb" || command.program == "adb.exe", qPrintable(command.program));
        const ToolResult result = awaitTask(runTool(command));
        QCOMPARE(result.exitCode, 0);
    }
    const QList<FakeRun> runs = expected.runs();
    QCOMPARE(runs.size(), bare.size());
    for (int i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs[i].exe.toLower(), expected.nativePath().toLower());
        QCOMPARE(runs[i].arguments, bare[i].arguments);
    }
    if (tools && tools.get() != &expected)
        QVERIFY(tools->runs().isEmpty());
}

void TestWindows::scanFindsTheZipsAdb()
{
    const FakeExe adb(toolFolder(), QStringLiteral("adb.exe"));
    adb.answer("List of devices attached\r\nR58M123 (usb)\tdevice\r\n\r\n");
    AppUnderTest app;
    QTRY_COMPARE_WITH_TIMEOUT(app.homeState()->property("selectedSerial").toString(), QStringLiteral("R58M123 (usb)"),
                              wineLimit);
    QCOMPARE(adb.runs().first().arguments, QStringList{"devices"});
    QVERIFY(!app.shown("emptyState"));
}

void TestWindows::bundledIconFontLoads()
{
    // Renamed as it is loaded: the Windows font engine takes the changed data.
    QVERIFY(brindle::loadIconFont());
    const QRawFont raw = QRawFont::fromFont(QFont(brindle::iconFontFamily()));
    QCOMPARE(raw.familyName(), brindle::iconFontFamily());
    QVERIFY(raw.supportsCharacter(QChar(0xe5d4)));
    // Nor does it become the font of plain text where the system's is missing.
    QVERIFY(QFontInfo(QGuiApplication::font()).family() != brindle::iconFontFamily());
}

void TestWindows::trackerFollowsTheZipsAdb()
{
    // `adb track-devices` through a Windows pipe: length-prefixed blocks,
    // and a run that goes on until the tracker ends it.
    const FakeExe adb(toolFolder(), QStringLiteral("adb.exe"));
    adb.answerTo(QStringLiteral("track-devices"), "0015R58M123 (usb)\tdevice\n0000", true);
    DeviceTracker tracker;
    QSignalSpy lists(&tracker, &DeviceTracker::devicesChanged);
    tracker.start();
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 2, wineLimit);
    QCOMPARE(lists[0][0].value<DeviceScan>().serials, QStringList{"R58M123 (usb)"});
    QVERIFY(lists[1][0].value<DeviceScan>().serials.isEmpty());
    QCOMPARE(adb.runs().size(), 1);
    QCOMPARE(adb.runs()[0].arguments, QStringList{"track-devices"});
    QVERIFY(!adb.runs()[0].ended);
    QVERIFY(running(adb.nativePath()));
    tracker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!running(adb.nativePath()), wineLimit);
}

void TestWindows::firstRunAdviceWhenAdbIsMissing()
{
    AppUnderTest app;
    QTRY_VERIFY_WITH_TIMEOUT(app.snackbarText().startsWith("Error: "), wineLimit);
    QTRY_VERIFY_WITH_TIMEOUT(app.shown("emptyState"), wineLimit);
    QCOMPARE(app.find("emptyTitle")->property("text").toString(), QStringLiteral("adb was not found."));
    const QString advice = app.find("emptyAdvice")->property("text").toString();
    QCOMPARE(advice, platform::windowsAdbMissingAdvice());
    QVERIFY2(advice.contains("platform-tools") && advice.contains("adb.exe") && !advice.contains("Debian"),
             qPrintable(advice));
}

void TestWindows::consoleCommandLine()
{
    const auto command = platform::consoleCommand(commands::pair(QStringLiteral("192.168.1.5:37215")).arguments);
    QVERIFY(command);
    QCOMPARE(command->program, QStringLiteral("cmd.exe"));
    QCOMPARE(command->arguments, (QStringList{"/c", "start adb pair 192.168.1.5:37215"}));
    // The command line that cmd.exe is given, as Qt joins it:
    // `cmd.exe /c "start adb pair ENDPOINT"`. Windows looks in the program's
    // own folder first, so a fake cmd.exe there receives the bare name's run.
    const FakeExe cmd(programFolder(), QStringLiteral("cmd.exe"));
    awaitTask(runTool(*command));
    QCOMPARE(cmd.runs().size(), 1);
    QCOMPARE(cmd.runs()[0].commandLine.simplified(), QStringLiteral("cmd.exe /c \"start adb pair 192.168.1.5:37215\""));
    QCOMPARE(cmd.runs()[0].arguments, command->arguments);
}

void TestWindows::consoleWindowRunsAdbFromTheToolFolder()
{
    // Wine's own cmd.exe and start.exe: "start" searches the current folder
    // and PATH only, so the adb beside the program is found through the PATH
    // that this one child gets.
    const FakeExe adb(toolFolder(), QStringLiteral("adb.exe"));
    const QString path = QString::fromLocal8Bit(m_path);
    QCOMPARE(platform::windowsConsolePathIn(QDir::toNativeSeparators(programFolder()), path),
             QDir::toNativeSeparators(toolFolder()) + QLatin1Char(';') + path);
    awaitTask(platform::startAdbInConsole(commands::pair(QStringLiteral("10.0.0.7:41234")).arguments));
    // "start" returns at once; adb runs on in its window.
    QTRY_VERIFY_WITH_TIMEOUT(!adb.runs().isEmpty() && adb.runs()[0].ended, wineLimit);
    QCOMPARE(adb.runs()[0].arguments, (QStringList{"pair", "10.0.0.7:41234"}));
    QCOMPARE(adb.runs()[0].exe.toLower(), adb.nativePath().toLower());
    // The program's own PATH is unchanged.
    QCOMPARE(qgetenv("PATH"), m_path);
}

void TestWindows::outputDecodedFromTheSystemCodePage()
{
    // Text that the system's ANSI code page can hold, written in it.
    qInfo("system code page: %u", GetACP());
    const QString text = GetACP() == CP_UTF8 ? QStringLiteral("Tải về: Grüße") : QStringLiteral("Grüße, café 50°");
    const QByteArray bytes = text.toLocal8Bit();
    if (QString::fromLocal8Bit(bytes) != text)
        QSKIP("the system's code page cannot hold the sample text");
    const FakeExe tool(m_scratch.filePath(QStringLiteral("cp")), QStringLiteral("adb.exe"));
    tool.answer(bytes + "\r\n", "Fehler: " + bytes, 1);
    const ToolResult result = awaitTask(runTool(tool.nativePath(), {"devices"}));
    QCOMPARE(result.standardOutput, text + QStringLiteral("\r\n"));
    QCOMPARE(result.standardError, QStringLiteral("Fehler: ") + text);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.failed());
}

void TestWindows::consoleLinesKeepEveryCharacter()
{
    // Standard output is a pipe here, as when the program is started by a
    // script: UTF-8, whatever the code page.
    const QStringList lines{QStringLiteral("Install C:\\Tải về\\bản mới.apk"), QStringLiteral("Ứng dụng 日本語 ✓")};
    QProcess print;
    print.start(programFolder() + QStringLiteral("/console_print.exe"), lines);
    QVERIFY(print.waitForFinished(-1));
    QCOMPARE(print.exitCode(), 0);
    const QByteArray out = print.readAllStandardOutput();
    QCOMPARE(QString::fromUtf8(out).remove(QLatin1Char('\r')), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Wine's dnsapi.dll has no DnsService* functions and no Bonjour is
// installed: the program's own discovery says so, naming both (on Windows
// 10 1809 and later it is Windows' own DNS-SD).
void TestWindows::discoverySaysWhyItFindsNothingUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        QSKIP("only Wine is known to lack Windows' DNS-SD");
    Discovery *discovery = Discovery::instance();
    const QString reason = discovery->description();
    QVERIFY2(reason.contains("dnsapi.dll has no DnsServiceBrowse"), qPrintable(reason));
    QVERIFY2(reason.contains("dnssd.dll cannot be loaded"), qPrintable(reason));
    QSignalSpy errors(discovery, &Discovery::errorOccurred);
    awaitTask(discovery->startBrowse(QStringLiteral("_adb-tls-connect._tcp.")));
    QCOMPARE(errors.size(), 1);
    const auto error = errors[0][0].value<DiscoveryError>();
    QCOMPARE(error.serviceType, QStringLiteral("_adb-tls-connect._tcp"));
    QCOMPARE(error.message, reason);
}

void TestWindows::connectScreenSaysWhichDnsSd_data()
{
    QTest::addColumn<QString>("dnsapi");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("row");
    QTest::newRow("Windows' own DNS-SD") << FakeDns::path()
                                         << "Finding devices with Windows\u2019 own DNS-SD (fakednsapi.dll)"
                                         << "192.168.1.20:37215";
    QTest::newRow("none") << FakeDns::oldPath() << "No DNS-SD to find devices on the network with: " << QString();
}

// The stand-in dnsapi.dll of tst_windns, or one without the functions.
void TestWindows::connectScreenSaysWhichDnsSd()
{
    QFETCH(QString, dnsapi);
    QFETCH(QString, said);
    QFETCH(QString, row);
    const FakeDns fake;
    QVERIFY(fake.ok);
    fake.reset();
    fake.setHost(L"phone-7.local", "192.168.1.20");
    fake.announce(L"Phone._adb-tls-connect._tcp.local", L"phone-7.local", 37215);
    const std::unique_ptr<Discovery> discovery = makeWindowsDiscovery(nullptr, {dnsapi, FakeDns::absentPath()});
    Discovery::setInstance(discovery.get());
    const auto restore = qScopeGuard([] { Discovery::setInstance(nullptr); });
    const FakeExe adb(toolFolder(), QStringLiteral("adb.exe"));
    adb.answer("List of devices attached\r\n\r\n");
    AppUnderTest app;
    QTRY_VERIFY_WITH_TIMEOUT(!adb.runs().isEmpty() && adb.runs()[0].ended, wineLimit);
    app.click("connectAction");
    QTRY_VERIFY_WITH_TIMEOUT(app.shown("connectPage"), wineLimit);
    QTRY_VERIFY_WITH_TIMEOUT(app.shown("discoveryText"), wineLimit);
    const QString text = app.find("discoveryText")->property("text").toString();
    QVERIFY2(text.startsWith(said), qPrintable(text));
    if (row.isEmpty()) {
        // Why none, also as the error; what works instead is there.
        QTRY_COMPARE_WITH_TIMEOUT(app.snackbarText(), errorText(text), wineLimit);
        QVERIFY(app.shown("enterAddressAction"));
    } else {
        QVERIFY(app.waitForItem("endpointRow", "endpoint", row));
    }
    // For a person to look at, when asked for.
    if (qEnvironmentVariableIsSet("BRINDLE_SHOT_DIR")) {
        QVERIFY(app.waitStackIdle());
        const QString name = row.isEmpty() ? QStringLiteral("windows-connect-none") : QStringLiteral("windows-connect");
        QVERIFY(app.window()->grabWindow().save(qEnvironmentVariable("BRINDLE_SHOT_DIR") + "/" + name + ".png"));
    }
}

BRINDLE_GUI_TEST_MAIN(TestWindows)
#include "tst_windows.moc"
