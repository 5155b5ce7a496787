// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "statebase.h"
#include "tools/consolelog.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QCoroTask>

class LogEntryModel;

// The console's entries of this run, for the Log screen: one row an entry,
// newest last, with a first row that counts what was dropped. A long entry
// (a tool's whole output) shows its beginning; the rest is a press away.
class LogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        TextRole = Qt::UserRole + 1, // what the row shows
        ErrorRole,
        // What the row leaves out ("2,000 more lines"), empty when it shows all.
        MoreRole,
    };
    // What a row shows of an entry: a single text item holding a megabyte
    // takes over half a second to lay out.
    static constexpr qsizetype previewLines = 100;
    static constexpr qsizetype previewChars = 10000;

    explicit LogModel(brindle::ConsoleLog *log = brindle::ConsoleLog::instance(), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the entry numbered `sequence` (see ConsoleLog), or the first
    // row when it was dropped.
    Q_INVOKABLE int rowOfSequence(qsizetype sequence) const;
    // True when the entry numbered `sequence` has left the log.
    Q_INVOKABLE bool isDropped(qsizetype sequence) const;
    // Everything the log holds, whole, after the note of what was dropped.
    QString allText() const;
    // For the clipboard.
    Q_INVOKABLE void copyAll() const;
    // Row `row`'s entry whole, also what the row leaves out.
    Q_INVOKABLE QString entryText(int row) const;
    Q_INVOKABLE void copyEntry(int row) const;
    // Row `row`'s entry to read whole, owned by `owner` (the page that shows
    // it), or null outside the entries.
    Q_INVOKABLE LogEntryModel *entry(int row, QObject *owner) const;

Q_SIGNALS:
    // New entries are in; when the log is full old ones went, and the row
    // count may have stayed the same.
    void linesAppended();

private:
    void flush();
    // Where the row's entry is in the log, or -1 (the note, an entry dropped
    // since the last flush).
    qsizetype logIndex(int row) const;
    int noteRows() const { return m_noteShown ? 1 : 0; }
    QString noteText() const;

    brindle::ConsoleLog *m_log;
    // The entries the view knows of, by sequence: [first, end).
    qsizetype m_shownFirst = 0;
    qsizetype m_shownEnd = 0;
    bool m_noteShown = false;
    // Lines dropped when the view last heard of it.
    qsizetype m_shownDroppedLines = 0;
    bool m_flushQueued = false;
};

// One entry of the Log to read whole: a row a line, and a line longer than
// `pieceChars` in rows of that length, so that the view lays out only the
// rows in sight.
class LogEntryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Log's model")
    Q_PROPERTY(int lineCount READ lineCount CONSTANT)
    Q_PROPERTY(bool isError READ isError CONSTANT)

public:
    enum Role { TextRole = Qt::UserRole + 1 };
    static constexpr qsizetype pieceChars = 2000;

    LogEntryModel(QString text, bool error, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{TextRole, "lineText"}}; }

    int lineCount() const { return int(m_lines); }
    bool isError() const { return m_error; }
    const QString &text() const { return m_text; }
    Q_INVOKABLE void copyAll() const;

private:
    struct Piece {
        qsizetype start;
        qsizetype length;
    };
    QString m_text;
    QList<Piece> m_pieces;
    qsizetype m_lines = 0;
    bool m_error = false;
};

// The log for QML: one model for the whole program.
class LogService : public StateBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(Log)
    QML_SINGLETON
    Q_PROPERTY(LogModel *lines READ lines CONSTANT)

public:
    explicit LogService(QObject *parent = nullptr)
        : StateBase(parent)
    {
        connect(&m_lines, &LogModel::linesAppended, this, &LogService::linesAppended);
    }
    LogModel *lines() { return &m_lines; }

    // Asks where, then writes everything the log holds there.
    Q_INVOKABLE void startSave() { save(); }
    bool saveTo(const QString &path);

Q_SIGNALS:
    void linesAppended();

private:
    QCoro::Task<> save();
    LogModel m_lines;
};
