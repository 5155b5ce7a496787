// SPDX-License-Identifier: Apache-2.0
// A suite built as every suite is (suitemain.h comes first) that leaves a
// process running as PROCESSWARNING_MODE says; tst_processwarnings runs it
// and reads what it printed. Not a test of its own.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

class ProcessWarningChild : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leavesAProcess();

private:
    // "afterTests": still running when the suite object goes.
    std::unique_ptr<QProcess> m_left;
};

void ProcessWarningChild::leavesAProcess()
{
    const QByteArray mode = qgetenv("PROCESSWARNING_MODE");
    QVERIFY2(!mode.isEmpty(), "PROCESSWARNING_MODE is not set");
    if (mode == "failOnWarnings")
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // cat runs until its input closes.
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("cat"), QStringList());
    QVERIFY(process->waitForStarted());
    if (mode == "ended") {
        process->closeWriteChannel();
        QVERIFY(process->waitForFinished());
        QCOMPARE(process->exitCode(), 0);
    } else if (mode == "inTest" || mode == "failOnWarnings") {
        process.reset();
    } else if (mode == "expected") {
        QEXPECT_FAIL("", "the process is left running on purpose", Continue);
        process.reset();
    } else if (mode == "afterTests") {
        m_left = std::move(process);
    } else {
        QFAIL(qPrintable("unknown PROCESSWARNING_MODE " + QString::fromLatin1(mode)));
    }
}

QTEST_GUILESS_MAIN(ProcessWarningChild)
#include "processwarning_child.moc"
