// SPDX-License-Identifier: Apache-2.0
#include "filechooser.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <coroutine>
#include <memory>

#ifdef Q_OS_LINUX
#if QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#define BRINDLE_X11_CLOSE
#include <QAbstractNativeEventFilter>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <xcb/xcb.h>
#endif
#endif

namespace {
QPointer<FileChooser> g_override;

// Waits for a dialog to close. It resumes inside the dialog's own finished()
// rather than through a queued call, as qCoro's signal awaiter does: a
// program that ends right after the dialog closed never delivers that call,
// and its awaiter would stay suspended. A dialog destroyed unanswered
// resumes it too, with `gone` set: it is half destroyed then (a widget says
// destroyed() from its own destructor), so nothing of it may be touched.
// Trivially copyable: g++ 12 copies it, so its outcome is what co_await
// gives, never a member read afterwards.
struct DialogClosed {
    struct Outcome {
        int result = QDialog::Rejected;
        bool gone = false;
    };
    explicit DialogClosed(QDialog *dialog)
        : dialog(dialog)
    { }

    QDialog *dialog;
    Outcome outcome;

    bool await_ready() const noexcept { return !dialog->isVisible(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        // The frame that holds this awaiter may be gone once resumed.
        const auto resume = [this, awaiting, connections](int code, bool destroyed) {
            for (const QMetaObject::Connection &connection : *connections)
                QObject::disconnect(connection);
            outcome = {code, destroyed};
            awaiting.resume();
        };
        (*connections)[0] =
            QObject::connect(dialog, &QDialog::finished, dialog, [resume](int code) { resume(code, false); });
        (*connections)[1] =
            QObject::connect(dialog, &QObject::destroyed, [resume] { resume(QDialog::Rejected, true); });
    }
    Outcome await_resume() const noexcept { return outcome; }
};

#ifdef BRINDLE_X11_CLOSE
// Qt drops a window manager's close on a window that a modal dialog blocks,
// so the program's window could not be closed while its file dialog is
// open. On X11 that close is WM_DELETE_WINDOW: taken here before Qt drops
// it, it closes the window, and with it the dialog as cancelled. Qt's X11
// plugin has loaded libxcb already; its two calls are looked up there.
class BlockedCloseFilter : public QAbstractNativeEventFilter {
public:
    // The one filter of this display, or nullptr when not on X11.
    static BlockedCloseFilter *instance()
    {
        static BlockedCloseFilter *filter = create();
        return filter;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow)
            return false;
        QWindow *modal = QGuiApplication::modalWindow();
        if (!modal)
            return false;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            if (window == modal || !window->handle() || window->winId() != client->window)
                continue;
            if (modal->isAncestorOf(window, QWindow::IncludeTransients))
                return false; // not blocked: Qt closes it
            QMetaObject::invokeMethod(
                window, [window] { window->close(); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }

private:
    static BlockedCloseFilter *create()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        void *library = connection ? dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
        if (!library)
            return nullptr;
        using Intern = xcb_intern_atom_cookie_t (*)(xcb_connection_t *, uint8_t, uint16_t, const char *);
        using Reply =
            xcb_intern_atom_reply_t *(*)(xcb_connection_t *, xcb_intern_atom_cookie_t, xcb_generic_error_t **);
        const auto intern = reinterpret_cast<Intern>(dlsym(library, "xcb_intern_atom"));
        const auto reply = reinterpret_cast<Reply>(dlsym(library, "xcb_intern_atom_reply"));
        const auto atom = [&](const char *name) -> xcb_atom_t {
            if (!intern || !reply)
                return XCB_ATOM_NONE;
            xcb_intern_atom_reply_t *answer =
                reply(connection, intern(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t value = answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(answer);
            return value;
        };
        auto *filter = new BlockedCloseFilter;
        filter->m_protocols = atom("WM_PROTOCOLS");
        filter->m_deleteWindow = atom("WM_DELETE_WINDOW");
        dlclose(library);
        if (filter->m_protocols == XCB_ATOM_NONE || filter->m_deleteWindow == XCB_ATOM_NONE) {
            delete filter;
            return nullptr;
        }
        return filter;
    }

    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
};
#endif

// While a dialog is open, a close of a window it blocks still closes that window.
void takeBlockedCloses(bool take)
{
#ifdef BRINDLE_X11_CLOSE
    BlockedCloseFilter *filter = BlockedCloseFilter::instance();
    QCoreApplication *app = QCoreApplication::instance();
    if (filter && app && take)
        app->installNativeEventFilter(filter);
    else if (filter && app)
        app->removeNativeEventFilter(filter);
#else
    Q_UNUSED(take);
#endif
}

QWindow *topLevelOf(QWindow *window)
{
    while (window && window->parent(QWindow::IncludeTransients))
        window = window->parent(QWindow::IncludeTransients);
    return window;
}
} // namespace

FileChooser::FileChooser(QObject *parent)
    : QObject(parent)
{
    // exit() ends the event loop without closing windows; the dialog's
    // awaiter resumes before the program goes.
    if (auto *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_open)
                m_open->reject();
        });
    }
}

FileChooser *FileChooser::instance()
{
    if (g_override)
        return g_override;
    static FileChooser *program = new FileChooser;
    return program;
}

void FileChooser::setInstance(FileChooser *chooser) { g_override = chooser; }

QString FileChooser::anyCasePattern(const QString &extension)
{
    QString pattern = QStringLiteral("*.");
    for (const QChar ch : extension) {
        if (ch.isLetter())
            pattern += QLatin1Char('[') + ch.toLower() + ch.toUpper() + QLatin1Char(']');
        else
            pattern += ch;
    }
    return pattern;
}

QWindow *FileChooser::dialogParent()
{
    // Only the program's own Quick windows: another dialog's widget window
    // is no home for this one.
    const auto usable = [](QWindow *window) { return qobject_cast<QQuickWindow *>(window) && window->isVisible(); };
    if (QWindow *focused = topLevelOf(QGuiApplication::focusWindow()); usable(focused))
        return focused;
    // No window has focus yet (just started, or offscreen).
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (usable(window) && !window->transientParent())
            return window;
    }
    return nullptr;
}

bool FileChooser::refuseWhileOpen()
{
    if (!m_open)
        return false;
    m_open->raise();
    m_open->activateWindow();
    return true;
}

void FileChooser::showModal(QFileDialog *dialog)
{
    m_open = dialog;
    // Not open(): that makes it window-modal, and without a parent window
    // it then blocks nothing. Application-modal blocks every window.
    dialog->setWindowModality(Qt::ApplicationModal);
    // It never counts as a window that keeps the program running.
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    if (QWindow *parent = dialogParent()) {
        // The widget dialog's window stays over the program's; the native
        // dialog takes its parent from this transient parent too.
        dialog->createWinId();
        dialog->windowHandle()->setTransientParent(parent);
        // When its window closes, the dialog closes as cancelled.
        connect(parent, &QWindow::visibleChanged, dialog, [dialog](bool visible) {
            if (!visible)
                dialog->reject();
        });
        connect(parent, &QObject::destroyed, dialog, &QDialog::reject);
    }
    takeBlockedCloses(true);
    dialog->show();
}

QCoro::Task<std::optional<FileChooser::SaveChoice>> FileChooser::chooseSaveFile(QList<QPair<QString, QString>> types,
                                                                                QString suggestedName)
{
    if (refuseWhileOpen())
        co_return std::nullopt;
    QPointer<FileChooser> self(this);
    auto *dialog = new QFileDialog;
    dialog->setObjectName(QStringLiteral("saveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto &[name, extension] : types)
        filters.append(QStringLiteral("%1 (*.%2)").arg(name, extension));
    dialog->setNameFilters(filters);
    if (!m_lastFolder.isEmpty())
        dialog->setDirectory(m_lastFolder);
    dialog->selectFile(suggestedName);
    showModal(dialog);
    DialogClosed closed(dialog);
    const DialogClosed::Outcome outcome = co_await closed;
    takeBlockedCloses(false);
    if (self)
        m_open = nullptr; // the one open dialog was this one
    if (outcome.gone)
        co_return std::nullopt;
    const int result = outcome.result;
    const QStringList paths = dialog->selectedFiles();
    const int type = std::max(int(filters.indexOf(dialog->selectedNameFilter())), 0);
    // Still inside its own finished(): deleted later.
    dialog->deleteLater();
    if (!self || result != QDialog::Accepted || paths.isEmpty())
        co_return std::nullopt;
    m_lastFolder = QFileInfo(paths.first()).path();
    // The dialog asked before overwriting the name it was given; one that
    // gets its extension here is not overwritten unasked.
    SaveChoice choice{paths.first(), type, false};
    const bool hasExtension = std::any_of(types.cbegin(), types.cend(), [&](const QPair<QString, QString> &t) {
        return choice.path.endsWith(u'.' + t.second, Qt::CaseInsensitive);
    });
    if (!hasExtension && type < types.size()) {
        choice.path += u'.' + types[type].second;
        choice.mustBeNew = true;
    }
    co_return choice;
}

QCoro::Task<std::optional<QStringList>> FileChooser::choose(QStringList extensions, bool multiple)
{
    if (refuseWhileOpen())
        co_return std::nullopt;
    QPointer<FileChooser> self(this);
    // Owned here, not by a window: the Quick window is no widget.
    auto *dialog = new QFileDialog;
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(anyCasePattern(extension));
    dialog->setNameFilter(QStringLiteral("%1 files (%2)")
                              .arg(extensions.join(QLatin1Char('/')).toUpper(), patterns.join(QLatin1Char(' '))));
    if (!m_lastFolder.isEmpty())
        dialog->setDirectory(m_lastFolder);
    showModal(dialog);
    DialogClosed closed(dialog);
    const DialogClosed::Outcome outcome = co_await closed;
    takeBlockedCloses(false);
    if (self)
        m_open = nullptr; // the one open dialog was this one
    if (outcome.gone)
        co_return std::nullopt;
    const int result = outcome.result;
    const QStringList paths = dialog->selectedFiles();
    // Still inside its own finished(): deleted later.
    dialog->deleteLater();
    // A dialog closed with nothing chosen is a cancel.
    if (!self || result != QDialog::Accepted || paths.isEmpty())
        co_return std::nullopt;
    m_lastFolder = QFileInfo(paths.first()).path();
    co_return paths;
}
