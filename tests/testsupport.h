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

#include "suitemain.h"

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

// A Qt Test main with the program's style and QML module (as every suite's,
// through runTestSuite: see suitemain.h).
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
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return runTestSuite<TestObject>(argc, argv);                                                                   \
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

#include <QJsonObject>
#include <QProcessEnvironment>

#ifndef Q_OS_WIN // the fake device's script and signals are Linux's
// Fake Android devices (tests/fakedevice) behind a private adb server, reached
// through Debian's real adb. While they run, this process's environment points
// every adb it starts (the program's too) at that server and its keys;
// stop() puts the environment back. Devices are numbered from 0 in the order
// they were started, and keep their number when one is removed.
class FakeDevices {
public:
    struct Options {
        int count = 1;
        // Options for every device's fakedevice.py, e.g. {"--features", "shell_v2"}
        // or {"--delay", "install=0.5"} (no spaces inside one).
        QStringList args;
        // The database each device starts from: this object if not empty, else
        // the file `fixturePath`, else tests/fakedevice/packages.json.
        QJsonObject fixture;
        QString fixturePath;
    };
    enum class Started { Yes, Missing, Failed };

    FakeDevices() = default;
    ~FakeDevices() { stop(); }
    FakeDevices(const FakeDevices &) = delete;
    FakeDevices &operator=(const FakeDevices &) = delete;

    // True when adb and python3 are there (what start needs).
    static bool canRun();
    // Starts the server and the devices and waits until adb lists them all.
    // Missing: adb or python3 is not installed (skip); Failed: see error().
    Started start(const Options &options);
    Started start(int count = 1) { return start(Options{count, {}, {}, {}}); }
    QString error() const { return m_error; }
    bool isRunning() const { return m_state != nullptr; }

    // Every device started so far, removed ones included.
    int count() const { return int(m_devices.size()); }
    QString serial(int device) const { return m_devices.value(device).serial; }
    // The serials of the devices not removed, by number.
    QStringList serials() const;
    // The device's folder: packages.json, commands.log, files/, its gate FIFOs.
    QString dir(int device) const { return m_devices.value(device).dir; }
    qint64 pid(int device) const { return m_devices.value(device).pid; }

    // One more device with options of its own ("--unauthorized"): connected,
    // not waited for. Gives its number, or -1 (see error()).
    int add(const QStringList &args = {});

    // What a user does in a terminal: `adb disconnect SERIAL` (adb drops it at
    // once, as a cable pulled out) and `adb connect SERIAL`. True when adb says so.
    bool disconnect(int device);
    bool connect(int device);
    // The device drops every connection and stops listening: adb shows it
    // offline (SIGUSR1). listenAgain: it listens on the same port again and adb
    // reconnects by itself (SIGUSR2).
    bool dropConnections(int device);
    bool listenAgain(int device);
    // Disconnects the device and ends it; its number is not reused.
    bool remove(int device);
    // Stops the server and every device by PID; puts the environment back.
    void stop();

    // The device's database, re-read by it at every command.
    QJsonObject database(int device) const;
    // Replaces it at once (rename), as the device does itself.
    bool writeDatabase(int device, const QJsonObject &db);
    QString commandLogPath(int device) const { return dir(device) + QStringLiteral("/commands.log"); }
    // The device's commands from byte `from` of its log on (see commandLogSize).
    QString commandLog(int device, qint64 from = 0) const;
    qint64 commandLogSize(int device) const;
    // Lets the device's log script past its {"gate": NAME} step.
    bool openGate(int device, const QString &name);

private:
    struct Device {
        QString serial;
        QString dir;
        qint64 pid = 0;
        bool removed = false;
    };
    bool runScript(const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs, QByteArray *out,
                   int *exitCode);
    bool runAdb(const QStringList &arguments);
    bool signal(int device, int number);

    std::unique_ptr<QTemporaryDir> m_state;
    QList<Device> m_devices;
    QString m_error;
    // The variables start set, with their values before (null: unset).
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_savedEnv;
};

// In a test function (initTestCase): starts `devices` with `options`, skips
// the test when adb or python3 is missing, fails it when they do not start.
#define FAKE_DEVICES_START_OR_SKIP(devices, options)                                                                   \
    do {                                                                                                               \
        const FakeDevices::Started started_ = (devices).start(options);                                                \
        if (started_ == FakeDevices::Started::Missing)                                                                 \
            QSKIP("the fake devices cannot start here (no adb or python3)");                                           \
        QVERIFY2(started_ == FakeDevices::Started::Yes, qPrintable((devices).error()));                                \
    } while (false)
#endif
