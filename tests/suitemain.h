// SPDX-License-Identifier: Apache-2.0
#pragma once

// The main of every suite. brindle_test (tests/CMakeLists.txt) puts this
// header before each suite's own code, so Qt Test's QTEST_MAIN,
// QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN, like BRINDLE_GUI_TEST_MAIN, run
// the suite through runTestSuite: a QProcess destroyed while its process
// still runs ("QProcess: Destroyed while process ... is still running.")
// fails the test function it happened in, or the suite when it happened
// outside one (the suite object's destructor). Such a warning is always a
// fault: a test cannot expect it with QTest::ignoreMessage.
#include <QTest>

#include <memory>

namespace testsuite {
int run(std::unique_ptr<QObject> (*makeSuite)(), int argc, char **argv);
} // namespace testsuite

template<typename TestObject>
int runTestSuite(int argc, char **argv)
{
    return testsuite::run([]() -> std::unique_ptr<QObject> { return std::make_unique<TestObject>(); }, argc, argv);
}

// Qt Test's three mains all expand to this one (Qt 6.4).
#ifndef QTEST_MAIN_WRAPPER
#error "Qt Test's mains no longer go through QTEST_MAIN_WRAPPER: route them through runTestSuite another way"
#endif
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                                            \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return runTestSuite<TestObject>(argc, argv);                                                                   \
    }
