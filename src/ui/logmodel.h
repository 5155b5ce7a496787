// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>

// The console lines of this run, for the Log screen: one row a line,
// newest last, with a first row that counts what was dropped.
class LogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { TextRole = Qt::UserRole + 1, ErrorRole };
    explicit LogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the line numbered `sequence` (see ConsoleLog), or the first
    // row when it was dropped.
    Q_INVOKABLE int rowOfSequence(qsizetype sequence) const;
    // True when the line numbered `sequence` has left the log.
    Q_INVOKABLE bool isDropped(qsizetype sequence) const;
    // Every line, for the clipboard.
    Q_INVOKABLE void copyAll() const;

Q_SIGNALS:
    // New lines are in; when the log is full as many old ones went, and
    // the row count stayed the same.
    void linesAppended();

private:
    void flush();
    QString lineAt(int row) const;
    // Where the row's line is in ConsoleLog, or -1 (the note, a dropped line).
    qsizetype logIndex(int row) const;
    // 1 while something was dropped: the note row.
    int noteRows() const;

    // The lines the view knows of, by ConsoleLog sequence: [first, end).
    qsizetype m_shownFirst = 0;
    qsizetype m_shownEnd = 0;
    bool m_flushQueued = false;
};

// The log for QML: one model for the whole program.
class LogService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Log)
    QML_SINGLETON
    Q_PROPERTY(LogModel *lines READ lines CONSTANT)

public:
    explicit LogService(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_lines, &LogModel::linesAppended, this, &LogService::linesAppended);
    }
    LogModel *lines() { return &m_lines; }

Q_SIGNALS:
    void linesAppended();

private:
    LogModel m_lines;
};
