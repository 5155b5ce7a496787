// SPDX-License-Identifier: Apache-2.0
#include "activityappliststate.h"
#include "myhomepagestate.h"
#include "tools/console.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sys/stat.h>

// Whatever the tools send or do, the program keeps working and says what failed.
class TestHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hugeOutputStaysResponsive();
    void outputNotValidInTheLocaleEncoding();
    void toolKilledBySignal();
    void adbRemovedBetweenRuns();
    void toolThatNeverExitsWhileItsScreenCloses();

private:
    // Made anew in init() and dropped in cleanup(), so the run counts a test checks, such as one
    // adb run, do not include runs from the test before it.
    std::unique_ptr<FakeTools> m_fakes;
};

void TestHostile::init()
{
    failOnWarnings();
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->putFirstOnPath();
}

void TestHostile::cleanup() { m_fakes.reset(); }

void TestHostile::hugeOutputStaysResponsive()
{
    // 50 MB on standard output for one script line.
    m_fakes->write("adb", "head -c 50000000 /dev/zero | tr '\\0' 'x'; echo");
    FakeFileChooser chooser;
    const QString script = m_fakes->dir() + "/big.txt";
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("shell cat big\r\n");
    file.close();
    chooser.answers.enqueue(QStringList{script});

    MyHomePageState state;
    Recorder rec;
    rec.watchStatus(&state);
    brindle::setConsoleEcho(false);
    // The 10 ms timer can fire only when control returns to the event loop. Had loading the script
    // blocked the thread until the tool ended, ticks would have stayed near zero.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    awaitTask(state.loadShell());
    brindle::setConsoleEcho(true);
    // The event loop kept running while the tool wrote.
    QVERIFY2(ticks > 3, qPrintable(QString::number(ticks)));
    QCOMPARE(rec.messages, QStringList{"Shell completed!"});
    // The tool's output is the value before the last one recorded, so at least two status values
    // must have arrived by now.
    const QString shown = rec.values.at(rec.values.size() - 2);
    QVERIFY(shown.size() < 21000);
    QVERIFY(shown.contains("more characters; the whole output is on the console"));
    // 50,000,000 letters and the newline from echo make 50,000,001 characters. The console has to
    // hold them as one uncut entry, while the value on screen is shortened to fewer than 21,000.
    QVERIFY(
        std::any_of(rec.console.cbegin(), rec.console.cend(), [](const QString &l) { return l.size() == 50000001; }));
}

void TestHostile::outputNotValidInTheLocaleEncoding()
{
    m_fakes->write("adb", "if [ \"$4\" = pm ]; then printf 'package:com.\\xff\\xfe\\npackage:com.ok\\n'; fi");
    ActivityAppListState state;
    state.setSerial("SER1");
    awaitTask(state.loadApps());
    const QStringList names = state.packageNames();
    QCOMPARE(names.size(), 2);
    // The bytes FF and FE cannot occur in valid UTF-8, so decoding puts U+FFFD in their place. The
    // odd name must stay in the list without spoiling the line after it.
    QVERIFY(names[0].contains(QChar(0xFFFD)));
    QCOMPARE(names[1], QStringLiteral("com.ok"));
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.showAppInfo(names[0]));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0][0].toString().contains("not a valid Android package name"));
    // Only the list ran; the odd name reached no device shell.
    QCOMPARE(m_fakes->runs("adb").size(), 1);
}

void TestHostile::toolKilledBySignal()
{
    // The shell prints one complete package line and then kills itself ($$ is its own process id).
    // That line looks valid, yet the list must stay empty because the run did not end normally.
    m_fakes->write("adb", "printf 'package:com.partial\\n'; kill -9 $$");
    ActivityAppListState state;
    state.setSerial("SER1");
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.loadApps());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0][0].toString().startsWith("Error: listing the packages was killed"),
             qPrintable(messages[0][0].toString()));
    QVERIFY(state.packageNames().isEmpty());
}

void TestHostile::adbRemovedBetweenRuns()
{
    const QString body = "printf 'List of devices attached\\nSER1\\tdevice\\n'";
    m_fakes->write("adb", body);
    // With the fakes as the whole PATH, removing the fake adb below leaves none to find. If they
    // were merely first, an adb installed on the machine would be started instead.
    m_fakes->makeOnlyPath();
    MyHomePageState state;
    QSignalSpy messages(&state, &StateBase::transientMessage);
    awaitTask(state.checkDevice());
    QCOMPARE(state.deviceSerials(), QStringList{"SER1"});

    QFile::remove(m_fakes->dir() + "/adb");
    awaitTask(state.checkDevice());
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0][0].toString().startsWith("Error: cannot start adb"));
    QCOMPARE(state.selectedSerial(), QStringLiteral("SER1"));

    m_fakes->write("adb", body);
    awaitTask(state.checkDevice());
    m_fakes->putFirstOnPath();
    QCOMPARE(state.deviceSerials(), QStringList{"SER1"});
    // Still the single message from the failed scan: the scans before and after it reported
    // nothing.
    QCOMPARE(messages.size(), 1);
}

void TestHostile::toolThatNeverExitsWhileItsScreenCloses()
{
    // The list run waits at a gate (a FIFO) that the test opens only after
    // the screen has closed, so its end always comes late.
    const QString gate = m_fakes->dir() + "/gate";
    QCOMPARE(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    // The devices command answers at once with $SCANNED, or SER1 when that is unset or empty. Any
    // other command blocks while it opens the FIFO for reading, until a writer appears.
    m_fakes->write("adb",
                   "case \"$1\" in devices) printf 'List of devices attached\\n%s\\tdevice\\n' \"${SCANNED:-SER1}\";; "
                   "*) read -r _ < "
                       + shellQuote(gate) + ";; esac");
    AppUnderTest app;
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER1"));
    app.click("installedAction");
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY([this] {
        const QList<QStringList> runs = m_fakes->runs("adb");
        return std::any_of(runs.cbegin(), runs.cend(), [](const QStringList &r) { return r.contains("list"); });
    }());
    app.click("backButton");
    QVERIFY(app.waitStackIdle());
    QTRY_VERIFY(!app.find("appListPage"));
    // The window goes on working while the orphaned run is still going.
    QMetaObject::invokeMethod(app.homeState(), "startCheckDevice");
    // One scan came from the start of the program and one from the call above. Both are counted by
    // their exact argument list.
    QTRY_COMPARE(m_fakes->runs("adb").count(QStringList{"devices"}), 2);
    // And its late end finds no screen.
    QFile opened(gate);
    // Opening a FIFO for writing waits for a reader, and the blocked list run is that reader.
    QVERIFY(opened.open(QIODevice::WriteOnly));
    opened.write("go\n");
    opened.close();
    QTRY_COMPARE(m_fakes->finishedRuns("adb"), int(m_fakes->runs("adb").size()));
    // Tools started from now on inherit this variable. A serial not seen before proves that the
    // new scan was read, since SER1 would already be there from the earlier ones.
    qputenv("SCANNED", "SER9");
    QMetaObject::invokeMethod(app.homeState(), "startCheckDevice");
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("SER9"));
    qunsetenv("SCANNED");
    QVERIFY(app.shown("homePage"));
}

BRINDLE_GUI_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
