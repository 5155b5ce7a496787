// SPDX-License-Identifier: Apache-2.0
#include "logmodel.h"

#include "filechooser.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

using brindle::ConsoleLog;

namespace {

// Turns a console log into list rows that show a preview of each entry, splits a single entry into
// pieces for a page of its own, and copies or saves the whole text. Entries go by a sequence
// number that counts dropped ones too, so it stays the same when the front of the log is dropped.
// LogModel keeps the range the view knows, from m_shownFirst up to but not including m_shownEnd,
// and flush() moves it to match the log. Between flushes the two can differ, so each row is
// checked against the log when read.
QString counted(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// How much of an entry a row shows, and what it says of the rest.
struct Preview {
    // Characters to show from the start of the entry, without the line break at the cut.
    qsizetype length;
    // Empty when the whole entry is shown.
    QString more;
};

// Takes whole lines until previewLines or previewChars is reached, whichever comes first. `lines`
// is the line count of the entire entry, so the rest can be counted without reading it.
Preview previewOf(QStringView text, qsizetype lines)
{
    const qsizetype limit = std::min(text.size(), LogModel::previewChars);
    qsizetype shown = 0; // whole lines before `next`
    qsizetype next = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), next);
        if (end < 0 || end > limit)
            break;
        // If previewLines were 3, an entry of 10 lines would return at its third line break with
        // "7 more lines".
        if (++shown == LogModel::previewLines)
            return {end, counted(lines - shown, "more line", "more lines")};
        next = end + 1;
    }
    if (text.size() <= limit)
        return {text.size(), {}};
    // The line that passes the limit waits for the press, unless it is the first.
    if (shown > 0)
        return {next - 1, counted(lines - shown, "more line", "more lines")};
    // Only a first line longer than the limit gets here. The cut steps back by one rather than
    // split a surrogate pair, and the rest is counted in characters, later lines included.
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return {cut, counted(text.size() - cut, "more character", "more characters")};
}

} // namespace

LogModel::LogModel(ConsoleLog *log, QObject *parent)
    : QAbstractListModel(parent)
    , m_log(log)
{
    // The model starts level with the log: no view can be attached during construction, so entries
    // already held need no insertion signals.
    m_shownFirst = log->dropped();
    m_shownEnd = log->dropped() + log->size();
    m_shownDroppedLines = log->droppedLines();
    m_noteShown = m_shownDroppedLines > 0;
    // Lines can come by the thousand in one turn of the event loop: the view
    // hears of them once a turn, in one removal and one insertion.
    connect(log, &ConsoleLog::appended, this, [this] {
        if (!m_flushQueued) {
            m_flushQueued = true;
            QTimer::singleShot(0, this, &LogModel::flush);
        }
    });
}

// Counts what the view has been told of, not what the log holds at this moment; views rely on the
// count changing only together with the row signals.
int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shownEnd - m_shownFirst) + noteRows();
}

// Turns a row into the entry's present place in the log, or -1 for the note and for an entry that
// has gone. With m_shownFirst at 100, a note row and dropped() now at 103, row 5 is entry 104 at
// place 1, while row 2 is entry 101 and gives -1.
qsizetype LogModel::logIndex(int row) const
{
    if (row < noteRows())
        return -1;
    // An entry the view still shows may have been dropped since the last flush.
    const qsizetype at = m_shownFirst + (row - noteRows()) - m_log->dropped();
    return at >= 0 && at < m_log->size() ? at : -1;
}

QString LogModel::noteText() const
{
    return QStringLiteral("… %1 dropped").arg(counted(m_log->droppedLines(), "earlier line", "earlier lines"));
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != TextRole && role != ErrorRole && role != MoreRole)
        return {};
    if (index.row() < noteRows())
        return role == ErrorRole ? QVariant(false) : role == MoreRole ? QVariant(QString()) : QVariant(noteText());
    const qsizetype at = logIndex(index.row());
    if (role == ErrorRole)
        return at >= 0 && m_log->kindAt(at) == ConsoleLog::Kind::Error;
    // An entry that has gone reads as empty text until flush() takes its row away.
    if (at < 0)
        return QString();
    const QStringView text = m_log->view(at);
    // Short entries skip previewOf(). This test may let through only entries that previewOf()
    // would show whole, or their text would lack the hint that more follows.
    if (text.size() <= previewChars && text.count(QLatin1Char('\n')) < previewLines)
        return role == MoreRole ? QString() : m_log->at(at);
    const Preview preview = previewOf(text, m_log->lineCountAt(at));
    return role == MoreRole ? preview.more : text.left(preview.length).toString();
}

QHash<int, QByteArray> LogModel::roleNames() const
{
    return {{TextRole, "lineText"}, {ErrorRole, "isError"}, {MoreRole, "moreText"}};
}

// Works from front to back: removals, then the note, then insertions at the end. Each step leaves
// rowCount() in agreement with the signals sent so far, which the row numbers of the next step
// build on.
void LogModel::flush()
{
    // Cleared first, so an append made in answer to the signals below queues a new flush.
    m_flushQueued = false;
    const qsizetype first = m_log->dropped();
    const qsizetype end = first + m_log->size();
    // Entries the view shows that have gone from the log.
    const qsizetype gone = std::min(first, m_shownEnd) - m_shownFirst;
    // Say entries 100 to 109 are shown and the log now starts at 120. All ten rows go and
    // m_shownFirst reaches 110; the range then jumps to an empty one at 120, which leaves the row
    // count alone. Entries 110 to 119 are never announced.
    if (gone > 0) {
        beginRemoveRows({}, noteRows(), noteRows() + int(gone) - 1);
        m_shownFirst += gone;
        endRemoveRows();
    }
    // Entries dropped before the view ever showed them only move the count.
    if (m_shownFirst < first)
        m_shownFirst = m_shownEnd = first;
    const qsizetype droppedLines = m_log->droppedLines();
    if (droppedLines != m_shownDroppedLines) {
        if (m_noteShown) {
            Q_EMIT dataChanged(index(0), index(0));
        } else {
            // The note takes row 0 and pushes the entries down by one, so the flag changes inside
            // the insertion.
            beginInsertRows({}, 0, 0);
            m_noteShown = true;
            endInsertRows();
        }
        // The oldest entry lost its first lines.
        if (m_log->cutFromFirst() > 0 && m_shownEnd > m_shownFirst)
            Q_EMIT dataChanged(index(1), index(1));
        m_shownDroppedLines = droppedLines;
    }
    if (end > m_shownEnd) {
        // Read after the removals and the note above, so the new rows go in at the true end.
        const int row = rowCount();
        beginInsertRows({}, row, row + int(end - m_shownEnd) - 1);
        m_shownEnd = end;
        endInsertRows();
        Q_EMIT linesAppended();
    }
}

// The way back from logIndex(): with m_shownFirst at 100 and a note row, entry 104 is row 5. An
// entry older than the range gives row 0. A number past the range is not clamped, so the result
// can reach or pass rowCount().
int LogModel::rowOfSequence(qsizetype sequence) const
{
    const qsizetype row = sequence - m_shownFirst;
    return row < 0 ? 0 : int(row) + noteRows();
}

bool LogModel::isDropped(qsizetype sequence) const { return sequence < m_log->dropped(); }

// Reads the log itself and not the shown rows, so entries still waiting for a flush are included.
QString LogModel::allText() const
{
    if (m_log->droppedLines() == 0)
        return m_log->text();
    return noteText() % QLatin1Char('\n') % m_log->text();
}

void LogModel::copyAll() const { QGuiApplication::clipboard()->setText(allText()); }

// Gives the full text where data() gives a preview, and an empty string for an entry that has gone
// since the last flush.
QString LogModel::entryText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (row < noteRows())
        return noteText();
    const qsizetype at = logIndex(row);
    return at >= 0 ? m_log->at(at) : QString();
}

void LogModel::copyEntry(int row) const { QGuiApplication::clipboard()->setText(entryText(row)); }

// The new model holds its own text, so the page keeps it after the log drops the entry. `owner`
// becomes its parent and deletes it. The note, a row out of range and an entry that has gone give
// null.
LogEntryModel *LogModel::entry(int row, QObject *owner) const
{
    const qsizetype at = row >= 0 && row < rowCount() ? logIndex(row) : -1;
    if (at < 0)
        return nullptr;
    auto *model = new LogEntryModel(m_log->at(at), m_log->kindAt(at) == ConsoleLog::Kind::Error, owner);
    // It goes with its page, never with the garbage collector.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

// Splits the text into rows of at most pieceChars characters, at line breaks and within longer
// lines. A piece is a start and a length in m_text, so the text must not change afterwards. Line
// endings, with or without a carriage return, belong to no piece. m_lines counts lines, not
// pieces.
LogEntryModel::LogEntryModel(QString text, bool error, QObject *parent)
    : QAbstractListModel(parent)
    , m_text(std::move(text))
    , m_error(error)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype next = m_text.indexOf(QLatin1Char('\n'), start);
        qsizetype end = next < 0 ? m_text.size() : next;
        if (end > start && m_text.at(end - 1) == QLatin1Char('\r'))
            --end;
        ++m_lines;
        qsizetype at = start;
        // Runs once even for an empty line, which thus gets a row of length 0; an empty text is
        // one such line.
        do {
            qsizetype length = std::min(pieceChars, end - at);
            if (at + length < end) {
                // Cut after a blank or a comma near the end, not inside a word or number.
                const QStringView piece = QStringView(m_text).mid(at, length);
                // Looks back through the last tenth of the piece. If pieceChars were 1000, that is
                // index 999 down to 900, and a blank at 950 makes the piece 951 long. The blank
                // stays at its end, so no character is lost between pieces. Without a match the
                // piece keeps its full length.
                for (qsizetype i = length - 1; i >= length - pieceChars / 10; --i) {
                    const QChar c = piece.at(i);
                    if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';')) {
                        length = i + 1;
                        break;
                    }
                }
                // A character of two halves stays in one piece.
                if (m_text.at(at + length - 1).isHighSurrogate())
                    --length;
            }
            m_pieces.append({at, length});
            at += length;
        } while (at < end);
        if (next < 0)
            break;
        // A text that ends in a line break goes round once more and gets an empty last line.
        start = next + 1;
    }
}

int LogEntryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_pieces.size()); }

QVariant LogEntryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != TextRole)
        return {};
    const Piece &piece = m_pieces[index.row()];
    return m_text.mid(piece.start, piece.length);
}

void LogEntryModel::copyAll() const { QGuiApplication::clipboard()->setText(m_text); }

QCoro::Task<> LogService::save()
{
    // The service may be gone when the chooser returns, so self is tested before anything else is
    // used.
    QPointer self(this);
    const QList<QPair<QString, QString>> types{{QStringLiteral("Text files"), QStringLiteral("txt")}};
    const QString name = QStringLiteral("brindle-log");
    const auto chosen = co_await FileChooser::instance()->chooseSaveFile(types, name);
    if (!self || !chosen)
        co_return;
    // Refused here because saveTo() replaces whatever stands at the path.
    if (chosen->mustBeNew && QFileInfo::exists(chosen->path)) {
        reportError(QStringLiteral("%1 exists already: save the Log under another name").arg(chosen->path));
        co_return;
    }
    // The text is gathered only now, so lines logged while the chooser was open are saved too.
    saveTo(chosen->path);
}

bool LogService::saveTo(const QString &path)
{
    // Encoded ahead of the write so that the count written can be checked against the full size: a
    // short write is a failure too, and commit() is then not reached.
    const QByteArray bytes = (m_lines.allText() + QLatin1Char('\n')).toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        reportError(QStringLiteral("cannot save the Log to %1: %2").arg(path, file.errorString()));
        return false;
    }
    showMessage(QStringLiteral("Log saved to %1").arg(path));
    return true;
}
