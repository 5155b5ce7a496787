// SPDX-License-Identifier: Apache-2.0
#include "app.h"

#include "iconfont.h"
#include "tools/toolrunner.h"

#include <QApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

Q_IMPORT_QML_PLUGIN(BrindlePlugin)

#ifdef Q_OS_UNIX
namespace {

int g_signalPipe[2] = {-1, -1};

void onEndingSignal(int)
{
    // Only what is safe in a handler: one byte into the pipe. A full pipe
    // already holds a wake-up. write() may set errno, and the code the
    // signal interrupted may be about to read its own.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGTERM (a session ending, `kill`), SIGINT and SIGHUP reach the event loop
// through a self-pipe written by a sigaction handler. Not a signalfd: that
// needs the signals blocked, and the tools we start would inherit the mask
// and ignore the SIGTERM that ends them.
void endOnSignals(QObject *context)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) { }
        // As closing the window does; the runs in flight end after exec().
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows)
            window->close();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace
#endif

int runBrindle(int argc, char *argv[], const std::function<void(QQmlApplicationEngine &)> &loaded)
{
    // A QApplication: the open-file dialog falls back to Qt Widgets' one.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brindle"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brindle"));
    QGuiApplication::setDesktopFileName(QStringLiteral("brindle"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    brindle::loadIconFont();

#ifdef Q_OS_UNIX
    endOnSignals(&app);
#endif

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Brindle/Main.qml")));
    if (loaded)
        loaded(engine);
    const int code = QApplication::exec();
    brindle::endRunningTools();
    return code;
}
