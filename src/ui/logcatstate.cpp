// SPDX-License-Identifier: Apache-2.0
#include "logcatstate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>

using brindle::LogcatSession;
using brindle::logcat::LogFilter;

// Joins a device's log session to the list model and the viewport, and turns property writes and
// button presses into calls on them. Setting the serial builds all three objects; start() then
// runs the session. Its appended signal leads to one delayed update, which brings the model level
// with the store, while the viewport follows the model's own signals. Until a serial is set the
// three pointers are null, so whatever needs them tests first and gives an empty, zero, false or
// -1 answer, or does nothing.
LogcatState::LogcatState(QObject *parent)
    : StateBase(parent)
{ }

LogcatState::~LogcatState() = default;

void LogcatState::setSerial(const QString &serial)
{
    // An empty serial is ignored and does not count as the one device, so a real one can still
    // come later.
    if (m_session || serial.isEmpty())
        return; // one device for the window's life
    m_serial = serial;
    m_session = new LogcatSession(serial, this);
    m_model = new LogcatModel(m_session->store(), m_session->processes(), this);
    m_view = new LogcatViewport(this);
    m_view->setSource(m_model);
    connect(m_session, &LogcatSession::appended, this, &LogcatState::scheduleUpdate);
    connect(m_session, &LogcatSession::processesChanged, this, [this] {
        // Lines already there may now belong to the package asked for.
        if (m_model->filter().usesPackage()) {
            // The flag outlives this call: when an update is queued already, scheduleUpdate()
            // returns at once and the pending run picks the refilter up.
            m_refilterQueued = true;
            scheduleUpdate();
        }
    });
    connect(m_session, &LogcatSession::modelKnown, this, [this](const QString &model) {
        m_modelName = model;
        Q_EMIT titleChanged();
    });
    connect(m_session, &LogcatSession::stateChanged, this, &LogcatState::statusChanged);
    connect(m_session, &LogcatSession::failed, this, [this](const QString &text) {
        // Kept as well as reported, because status() adds it to the text once the session is
        // stopped.
        m_failure = text;
        reportError(text);
        Q_EMIT statusChanged();
    });
    // The lines and view properties share this signal, so it goes out after both objects exist;
    // sent sooner, bindings would read null and not be told again.
    Q_EMIT serialChanged();
    Q_EMIT titleChanged();
}

QString LogcatState::title() const
{
    QString title = QStringLiteral("Logcat \u2014 ") + m_serial;
    if (!m_modelName.isEmpty())
        title += QStringLiteral(" (") + m_modelName + QLatin1Char(')');
    return title;
}

void LogcatState::start()
{
    // A call before the serial is set, or after the session has left Starting, does nothing.
    if (m_session && m_session->state() == LogcatSession::State::Starting)
        m_session->start();
}

void LogcatState::scheduleUpdate()
{
    // The view takes new lines at most every 25 ms: laying out the rows is
    // what costs, and paid for every chunk of a fast log it would leave the
    // event loop no time to read the pipe.
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    // The timer is not restarted by later chunks, so a steady flow cannot put the update off:
    // chunks at 0, 5 and 20 ms give one update at about 25 ms.
    QTimer::singleShot(25, Qt::PreciseTimer, this, [this] {
        m_updateQueued = false;
        if (m_refilterQueued) {
            m_refilterQueued = false;
            m_model->refilter();
            Q_EMIT selectionChanged();
        }
        // Counted after the refilter, which has announced its own change, so the comparison below
        // sees just what update() does to the selection.
        const int selected = m_model->selectedCount();
        m_model->update();
        // The ring may have let selected lines go.
        if (m_model->selectedCount() != selected)
            Q_EMIT selectionChanged();
        Q_EMIT countsChanged();
    });
}

void LogcatState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // Stored before parsing and kept even when that fails, so query() gives back what was typed
    // while m_queryError tells where it went wrong.
    m_query = query;
    brindle::logcat::QueryError error;
    const std::optional<LogFilter> filter = LogFilter::parse(query, &error);
    // A query that cannot be read keeps the last good filter.
    if (filter) {
        m_queryError = {};
        if (m_model) {
            m_model->setFilter(*filter);
            Q_EMIT selectionChanged();
            Q_EMIT countsChanged();
        }
    } else {
        m_queryError = error;
    }
    Q_EMIT queryChanged();
}

void LogcatState::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (m_model)
        m_model->setPaused(paused);
    Q_EMIT pausedChanged();
    Q_EMIT countsChanged();
}

qint64 LogcatState::heldLines() const { return m_session ? m_session->store().size() : 0; }

qint64 LogcatState::droppedLines() const { return m_session ? m_session->store().dropped() : 0; }

int LogcatState::crashCount() const { return m_session ? int(m_session->store().crashCount()) : 0; }

// With 120 rows shown of 5000 held lines, 30 dropped and one crash, an English locale gives "120
// of 5,000 lines · 30 dropped · 1 crash". The last two parts are left out when their count is
// zero.
QString LogcatState::counts() const
{
    if (!m_model)
        return {};
    const QLocale locale;
    QString text =
        QStringLiteral("%1 of %2 lines").arg(locale.toString(m_model->rowCount()), locale.toString(heldLines()));
    if (droppedLines() > 0)
        text += QStringLiteral(" \u00b7 %1 dropped").arg(locale.toString(droppedLines()));
    if (crashCount() > 0)
        text += crashCount() == 1 ? QStringLiteral(" \u00b7 1 crash")
                                  : QStringLiteral(" \u00b7 %1 crashes").arg(crashCount());
    return text;
}

QString LogcatState::status() const
{
    if (!m_session)
        return {};
    switch (m_session->state()) {
    case LogcatSession::State::Starting:
        return QStringLiteral("Starting\u2026");
    case LogcatSession::State::Streaming:
        // A pause is named only over a running stream; in the other states the session's own state
        // matters more and hides it.
        return m_paused ? QStringLiteral("Paused") : QStringLiteral("Streaming");
    case LogcatSession::State::Waiting:
        return QStringLiteral("Waiting for the device\u2026");
    case LogcatSession::State::Stopped:
        return m_failure.isEmpty() ? QStringLiteral("Stopped") : QStringLiteral("Stopped: ") + m_failure;
    }
    return {};
}

// Empties what is held here and leaves the device's own log alone; clearDeviceLog() clears that
// first and then calls this.
void LogcatState::clearView()
{
    if (!m_session)
        return;
    m_session->store().clear();
    m_model->clear();
    Q_EMIT selectionChanged();
    Q_EMIT countsChanged();
}

QCoro::Task<> LogcatState::clearDeviceLog()
{
    // The window can close during the wait below and take this object with it, so no member may be
    // touched after co_await until self has been tested.
    QPointer self(this);
    if (!m_session)
        co_return;
    const bool done = co_await orReport(m_session->clearDeviceLog());
    if (!self || !done)
        co_return;
    clearView();
    Q_EMIT transientMessage(QStringLiteral("Device log cleared"));
}

bool LogcatState::saveTo(const QUrl &file)
{
    if (!m_model)
        return false;
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QSaveFile out(path);
    // QSaveFile replaces the target only at commit(), so a failure in one of these steps leaves an
    // existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(m_model->shownText().toUtf8()) < 0 || !out.commit()) {
        reportError(QStringLiteral("%1 could not be saved: %2").arg(path, out.errorString()));
        return false;
    }
    Q_EMIT transientMessage(QStringLiteral("Saved %1 lines to %2").arg(m_model->rowCount()).arg(path));
    return true;
}

void LogcatState::select(int row, bool extend)
{
    if (!m_model)
        return;
    m_model->select(row, extend);
    Q_EMIT selectionChanged();
}

void LogcatState::copySelection()
{
    // With nothing selected the clipboard keeps what it has.
    if (!m_model || m_model->selectedCount() == 0)
        return;
    QGuiApplication::clipboard()->setText(m_model->selectedText());
    const int n = m_model->selectedCount();
    Q_EMIT transientMessage(n == 1 ? QStringLiteral("1 line copied") : QStringLiteral("%1 lines copied").arg(n));
}

QString LogcatState::crashTextAt(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return {};
    const qint64 seq = m_model->seqAt(row);
    // Rows lag behind the store until the model's next update, so a listed line may have left the
    // ring already. Its number is then below first(), and the store must not be asked for it.
    if (seq < m_session->store().first())
        return {};
    // Crash number 0 marks a line that belongs to no crash.
    const quint32 crash = m_session->store().row(seq).crash;
    return crash ? m_session->store().crashText(crash) : QString();
}

void LogcatState::copyCrash(int row)
{
    const QString text = crashTextAt(row);
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    Q_EMIT transientMessage(QStringLiteral("Crash copied"));
}

int LogcatState::nextCrashRow(int row) const
{
    if (!m_model)
        return -1;
    // The search starts one past `row` and wraps: from row 8 of 10 it tries 9, 0, 1 and so on up
    // to 8, so the starting row comes last and is found again when it is the only crash start. A
    // `row` of -1 begins at row 0. An empty list never enters the loop, which also keeps the
    // modulo from dividing by zero.
    const int count = m_model->rowCount();
    for (int i = 1; i <= count; ++i) {
        const int r = (row + i) % count;
        const qint64 seq = m_model->seqAt(r);
        if (seq >= m_session->store().first()
            && (m_session->store().row(seq).flags & brindle::logcat::LogStore::CrashStart))
            return r;
    }
    return -1;
}

qint64 LogcatState::lineAt(int row) const
{
    return m_model && row >= 0 && row < m_model->rowCount() ? m_model->seqAt(row) : -1;
}

// A negative line, such as lineAt() gives for a row out of range, comes back as -1 without a
// search, so the two calls can be chained.
int LogcatState::rowOfLine(qint64 line) const { return m_model && line >= 0 ? m_model->rowOf(line) : -1; }
