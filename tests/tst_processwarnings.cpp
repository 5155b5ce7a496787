// SPDX-License-Identifier: Apache-2.0
// Every suite fails when a QProcess is destroyed while its process runs
// (suitemain.h): processwarning_child, built as every suite is, leaves one
// running in each way, and what it printed and returned is read here.
#include "testsupport.h"

#include <QProcess>

class TestProcessWarnings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnWarnings(); }
    void suiteFailsOnALeftProcess_data();
    void suiteFailsOnALeftProcess();
};

void TestProcessWarnings::suiteFailsOnALeftProcess_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("fails");
    // What the child's output holds, and how many FAIL lines.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("failLines");
    const QString function = QStringLiteral("ProcessWarningChild::leavesAProcess()");
    QTest::newRow("process ended") << "ended" << false << QStringList{"PASS   : " + function} << 0;
    QTest::newRow("destroyed in the function")
        << "inTest" << true
        << QStringList{"QProcess: Destroyed while process (\"cat\") is still running.",
                       "FAIL!  : " + function + " a QProcess was destroyed while its process still ran"}
        << 1;
    // failOnWarning() fails the function on its own; it fails once.
    QTest::newRow("with failOnWarning")
        << "failOnWarnings" << true
        << QStringList{"FAIL!  : " + function
                       + " Received a warning that resulted in a failure:\nQProcess: Destroyed while process (\"cat\")"}
        << 1;
    // Only the counter fails the function here, and QEXPECT_FAIL takes it.
    QTest::newRow("expected failure") << "expected" << false
                                      << QStringList{"QWARN  : " + function + " QProcess: Destroyed while process",
                                                     "XFAIL  : " + function + " the process is left running on purpose"}
                                      << 0;
    // The suite object still held it: the functions passed, the suite fails.
    QTest::newRow("destroyed with the suite")
        << "afterTests" << true
        << QStringList{"PASS   : " + function,
                       "FAIL!  : ProcessWarningChild: 1 QProcess destroyed while its process still ran, outside the "
                       "test functions"}
        << 1;
}

void TestProcessWarnings::suiteFailsOnALeftProcess()
{
    QFETCH(QString, mode);
    QFETCH(bool, fails);
    QFETCH(QStringList, lines);
    QFETCH(int, failLines);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PROCESSWARNING_MODE", mode);
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(PROCESSWARNING_CHILD), QStringList());
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2((child.exitCode() != 0) == fails, qPrintable(output));
    for (const QString &line : std::as_const(lines))
        QVERIFY2(output.contains(line), qPrintable(line + "\n--- not in:\n" + output));
    QVERIFY2(output.count("FAIL!  :") == failLines, qPrintable(output));
}

BRINDLE_GUI_TEST_MAIN(TestProcessWarnings)
#include "tst_processwarnings.moc"
