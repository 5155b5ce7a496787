// SPDX-License-Identifier: Apache-2.0
// The first-run advice taken at its word: adb in a folder named
// platform-tools beside the program, and no adb on PATH. This suite is built
// into a folder of its own, so its platform-tools touches no other suite.
#include "tools/commands.h"
#include "tools/platform.h"
#include "testsupport.h"
#include "tools/toolrunner.h"

#include <QCoreApplication>

using namespace brindle;

class TestBeside : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { failOnWarnings(); }
    void bareAdbCommandsRunTheCopyBesideTheProgram();
    void scanFindsTheDevice();

private:
    QString toolFolder() const { return QCoreApplication::applicationDirPath() + "/platform-tools"; }
    std::unique_ptr<FakeTools> m_fakes;
};

void TestBeside::initTestCase()
{
    QDir(toolFolder()).removeRecursively();
    m_fakes = std::make_unique<FakeTools>();
    m_fakes->write("adb", "printf 'List of devices attached\\nR58M123\\tdevice\\n\\n'", toolFolder());
    // PATH holds only the fake folder, which has no adb.
    m_fakes->makeOnlyPath();
}

void TestBeside::cleanupTestCase()
{
    m_fakes.reset();
    QDir(toolFolder()).removeRecursively();
}

void TestBeside::bareAdbCommandsRunTheCopyBesideTheProgram()
{
    const QString adb = toolFolder() + "/adb";
    const QList<Command> bare{
        commands::devices(),    commands::trackDevices(), commands::scriptLine("R58M123", {"shell", "ls"}),
        commands::killServer(), commands::adbVersion(),   commands::pair("10.0.0.7:41234")};
    m_fakes->clearLog("adb");
    for (const Command &command : bare) {
        QCOMPARE(command.program, adb);
        awaitTask(runTool(command));
    }
    const QList<QStringList> runs = m_fakes->runs("adb");
    QCOMPARE(runs.size(), bare.size());
    for (int i = 0; i < runs.size(); ++i)
        QCOMPARE(runs[i], bare[i].arguments);
}

void TestBeside::scanFindsTheDevice()
{
    m_fakes->clearLog("adb");
    AppUnderTest app;
    QTRY_COMPARE(app.homeState()->property("selectedSerial").toString(), QStringLiteral("R58M123"));
    QCOMPARE(m_fakes->runs("adb").first(), QStringList{"devices"});
    QVERIFY(!app.shown("emptyState"));
}

BRINDLE_GUI_TEST_MAIN(TestBeside)
#include "tst_beside.moc"
