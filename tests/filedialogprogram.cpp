// SPDX-License-Identifier: Apache-2.0
// Brindle as it starts for the user (runBrindle, the real file dialogs), for
// tst_filedialog to drive through its standard input, one command a line:
//   open NAME   clicks the main window's item called NAME
//   save        asks for a file to save, as "Save report as…" does
//   close       closes the main window, as Ctrl+Q does
//   wm-close    sends the window manager's close to the main window through
//               the X server (X11 only)
// It answers on standard output: "#ready" once a device is listed,
// "#dialog-open" when a file dialog shows, "#dialog-gone" when it is deleted.
#include "app.h"
#include "filechooser.h"
#include "myhomepagestate.h"

#include <QFileDialog>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <unistd.h>

#if defined(BRINDLE_TEST_XCB) && __has_include(<xcb/xcb.h>)
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#define BRINDLE_SENDS_WM_CLOSE
#endif

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Reports the file dialog that a command opened, and when it goes.
void reportDialog()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog || !dialog->isVisible() || dialog->property("reported").toBool())
            continue;
        dialog->setProperty("reported", true);
        QObject::connect(dialog, &QObject::destroyed, [] { say("#dialog-gone"); });
        say("#dialog-open");
    }
}

QCoro::Task<> askToSave()
{
    QList<QPair<QString, QString>> types{{QStringLiteral("CSV files"), QStringLiteral("csv")}};
    QString name = QStringLiteral("install-report");
    const auto chosen = co_await FileChooser::instance()->chooseSaveFile(std::move(types), std::move(name));
    say(chosen ? "#saved" : "#cancelled");
}

#ifdef BRINDLE_SENDS_WM_CLOSE
// What a window manager sends when the user clicks a window's close button.
void sendWindowManagerClose(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        say("#not-x11");
        return;
    }
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}
#endif

void run(QQuickWindow *window, const QByteArray &line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    const QByteArray command = words.value(0);
    if (command == "open") {
        QQuickItem *item = findItem(window->contentItem(), QString::fromUtf8(words.value(1)));
        if (!item) {
            say("#no-such-item");
            return;
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        reportDialog();
    } else if (command == "save") {
        askToSave();
        reportDialog();
    } else if (command == "close") {
        window->close();
    } else if (command == "wm-close") {
#ifdef BRINDLE_SENDS_WM_CLOSE
        sendWindowManagerClose(window);
#else
        say("#not-x11");
#endif
    }
}

void drive(QQuickWindow *window)
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
    auto *buffer = new QByteArray;
    QObject::connect(input, &QSocketNotifier::activated, window, [window, input, buffer] {
        char bytes[256];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) {
            input->setEnabled(false);
            return;
        }
        buffer->append(bytes, count);
        for (qsizetype end = buffer->indexOf('\n'); end >= 0; end = buffer->indexOf('\n')) {
            const QByteArray line = buffer->left(end);
            buffer->remove(0, end + 1);
            run(window, line);
        }
    });
    QObject::connect(window, &QObject::destroyed, [buffer] { delete buffer; });

    // Ready once the fake device is listed and Install can be pressed: a
    // frame shows it.
    auto *ready = new QMetaObject::Connection;
    *ready = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, ready] {
        QQuickItem *install = findItem(window->contentItem(), QStringLiteral("installButton"));
        if (!install || !install->isEnabled())
            return;
        QObject::disconnect(*ready);
        delete ready;
        say("#ready");
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing reaches the real update server; the device list is read once.
    MyHomePageState::setManifestUrl(QUrl());
    MyHomePageState::setDeviceTracking(false);
    return runBrindle(argc, argv, [](QQmlApplicationEngine &engine) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0)))
            drive(window);
        else
            say("#no-window");
    });
}
