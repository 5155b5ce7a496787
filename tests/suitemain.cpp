// SPDX-License-Identifier: Apache-2.0
#include "suitemain.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
std::atomic<int> s_seen{0};
// Those a test function failed for (or had failed already).
std::atomic<int> s_failedTests{0};
// Where a message goes after it is counted: Qt Test's handler while the
// functions run, the one from before otherwise.
std::atomic<QtMessageHandler> s_next{nullptr};
std::atomic<bool> s_inFunctions{false};
std::thread::id s_mainThread;

bool isProcessWarning(QtMsgType type, const QString &message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("QProcess: Destroyed while process"));
}

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const QtMessageHandler next = s_next.load())
        next(type, context, message);
    if (!isProcessWarning(type, message))
        return;
    ++s_seen;
    // Qt Test's state belongs to the main thread.
    if (!s_inFunctions || std::this_thread::get_id() != s_mainThread || !QTest::currentTestFunction())
        return;
    // A suite with failOnWarnings() has failed the function already.
    if (!QTest::currentTestFailed())
        QTest::qFail("a QProcess was destroyed while its process still ran (see the warning above)", context.file,
                     context.line);
    ++s_failedTests;
}
} // namespace

int testsuite::run(std::unique_ptr<QObject> (*makeSuite)(), int argc, char **argv)
{
    s_mainThread = std::this_thread::get_id();
    // Qt Test's handler never passes a message on to the one it replaced, so
    // ours goes in front of it once it is in, and behind it before and after
    // (the suite object's constructor and destructor).
    const QtMessageHandler outer = qInstallMessageHandler(countingHandler);
    s_next = outer;
    int failures = 0;
    QByteArray suiteName;
    {
        const std::unique_ptr<QObject> suite = makeSuite();
        suiteName = suite->metaObject()->className();
        QTest::qInit(suite.get(), argc, argv);
        const QtMessageHandler qtTest = qInstallMessageHandler(countingHandler);
        s_next = qtTest;
        s_inFunctions = true;
        failures = QTest::qRun();
        s_inFunctions = false;
        // Qt Test's handler on top again: when it stops it puts back the one it
        // replaced, ours, which then passes messages to `outer`.
        s_next = outer;
        qInstallMessageHandler(qtTest);
        QTest::qCleanup();
    }
    qInstallMessageHandler(outer);
    if (const int unseen = s_seen - s_failedTests; unseen > 0) {
        std::fprintf(stderr,
                     "FAIL!  : %s: %d QProcess destroyed while its process still ran, outside the test functions "
                     "(see the warnings above)\n",
                     suiteName.constData(), unseen);
        return failures > 0 ? failures : 1;
    }
    return failures;
}
