// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QList>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Stand-ins for adb, aapt2 and the terminal: shell scripts that log every
// argument on a line of its own ("[arg]") and then run the test's body.
class FakeTools {
public:
    FakeTools();
    // Puts PATH back as it was, also when a test failed half-way.
    ~FakeTools();
    QString dir() const { return m_dir.path(); }
    // Writes `name` into the fake folder; `body` is shell code run after the
    // arguments are logged ("$@" holds them).
    QString write(const QString &name, const QString &body, const QString &folder = QString());
    // Argument lists of every run of `name`, in order.
    QList<QStringList> runs(const QString &name) const;
    void clearLog(const QString &name);
    // How many runs of `name` have ended (each writes an end marker).
    int finishedRuns(const QString &name) const;
    // Puts the fake folder first on PATH for this process.
    void putFirstOnPath();
    // Makes the fake folder the whole PATH: tools that it lacks are nowhere.
    void makeOnlyPath();
    QString logPath(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Quotes text for a shell script's printf.
QString shellQuote(const QString &text);

#ifndef Q_OS_WIN // the fakes that wait at it are shell scripts
// Where fake tools wait until the test lets them on: the test holds a lock
// on `path()`, and a fake's `flock -s PATH true` returns once it is let go,
// at once for every run waiting and every run after (no polling).
class Gate {
public:
    explicit Gate(const QString &path);
    ~Gate() { open(); }
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;
    QString path() const { return m_path; }
    void open();

private:
    QString m_path;
    int m_fd = -1;
};
#endif

// The program's window, loaded offscreen.
class AppUnderTest {
public:
    AppUnderTest();
    ~AppUnderTest();
    QQuickWindow *window() const { return m_window; }
    QObject *find(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;
    void click(QQuickItem *item);
    void click(const QString &objectName) { click(item(objectName)); }
    // True when the item exists, is visible and its ancestors are.
    bool shown(const QString &objectName) const;
    QObject *homeState() const;
    // The visible item called `objectName` whose `property` equals `value`,
    // waited for (list rows are made when the view next lays out).
    QQuickItem *waitForItem(const QString &objectName, const char *property, const QVariant &value) const;
    QString snackbarText() const;
    // Waits for the question before an action that cannot be undone and
    // answers it (the action's button, or Cancel); gives the question once
    // the dialog has gone, or "" when none came or it stayed.
    QString answerConfirmation(bool yes);
    bool waitStackIdle();

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

// The contrast ratio of two colours as WCAG defines it (1 to 21); a colour
// with alpha is first laid over the other.
double contrastRatio(const QColor &foreground, const QColor &background);

// Every object called `objectName` below `root`, visible or not.
QList<QObject *> findAll(QObject *root, const QString &objectName);

// A Qt Test main with the program's style and QML module.
void prepareTestApplication();

// Every warning (Qt's, QML's, ours) fails the running test, except the few
// that the test environment itself causes (listed in testsupport.cpp). A
// test that expects a warning says so with QTest::ignoreMessage. Call it in
// a UI suite's init().
void failOnWarnings();
#define BRINDLE_GUI_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        prepareTestApplication();                                                                                      \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace testdetail {
template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done,
                    QEventLoop &loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace testdetail

// Runs the event loop until `task` ends; rethrows what it threw. For tasks
// that may throw: QCoro 0.8's waitFor loses the exception and never returns.
// Every other task is awaited with QCoro::waitFor.
template<typename T>
T awaitTask(QCoro::Task<T> task);
template<>
void awaitTask<void>(QCoro::Task<> task);

template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    testdetail::drive(std::move(task), result, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

#include "filechooser.h"
#include <QQueue>

// Answers the program's file dialogs from a queue: a list of paths, or
// std::nullopt for a cancel.
class FakeFileChooser : public FileChooser {
public:
    FakeFileChooser() { FileChooser::setInstance(this); }
    ~FakeFileChooser() override { FileChooser::setInstance(nullptr); }
    QQueue<std::optional<QStringList>> answers;
    QList<QStringList> askedExtensions;
    QList<bool> askedMultiple;
    QCoro::Task<std::optional<QStringList>> choose(QStringList extensions, bool multiple) override
    {
        askedExtensions.append(extensions);
        askedMultiple.append(multiple);
        co_return answers.isEmpty() ? std::nullopt : answers.dequeue();
    }
    QQueue<std::optional<SaveChoice>> saveAnswers;
    QCoro::Task<std::optional<SaveChoice>> chooseSaveFile(QList<QPair<QString, QString>>, QString) override
    {
        co_return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.dequeue();
    }
};

#include "install/batch.h"

// Collects what a device operation reports.
class ProgressRecorder {
public:
    ProgressRecorder();
    brindle::Progress progress;
    brindle::StopSignal stop;
    QStringList status;
    QStringList console;
    QList<brindle::ItemResult> items;
};

// Collects console lines and the values a property takes.
class Recorder {
public:
    Recorder();
    ~Recorder();
    QStringList console;
    QStringList values;
    QStringList messages;
    void watchStatus(QObject *homeState);
    void watchMessages(QObject *state);
};

namespace testdetail {
inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace testdetail

template<>
inline void awaitTask<void>(QCoro::Task<> task)
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    testdetail::driveVoid(std::move(task), error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Writes a zip archive of (name, content) entries, names as given, deflated.
// A name such as "../x" goes in unchanged: tests need hostile archives.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);
