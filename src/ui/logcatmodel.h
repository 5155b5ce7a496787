// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "logcat/logcatfilter.h"
#include "logcat/logcatstore.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <deque>

// The lines of a device's log that the filter lets through, newest last:
// one row a line, found by its number in the store (no copy of the text).
class LogcatModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        // "MM-DD HH:MM:SS.mmm  PID  TID", in columns of a monospace font.
        HeaderRole = Qt::UserRole + 1,
        LevelRole,
        LevelValueRole,
        TagRole,
        MessageRole,
        NoteRole,
        CrashRole,
        CrashStartRole,
        SelectedRole,
    };

    LogcatModel(brindle::logcat::LogStore &store, const brindle::logcat::ProcessTable &processes,
                QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setFilter(const brindle::logcat::LogFilter &filter);
    const brindle::logcat::LogFilter &filter() const { return m_filter; }
    // Takes what the store gained (or lost to the ring); while paused, new
    // lines wait in the store.
    void update();
    void setPaused(bool paused);
    // Every line again through the filter (the filter changed, or what a
    // process belongs to did).
    void refilter();
    void clear();

    qint64 seqAt(int row) const { return m_rows[size_t(row)]; }
    // The row that shows line `seq`, or -1.
    int rowOf(qint64 seq) const;
    const brindle::logcat::LogStore &store() const { return m_store; }
    // Click selects a row, shift-click extends from the last click.
    void select(int row, bool extend);
    QString selectedText() const;
    QString shownText() const;
    int selectedCount() const;

private:
    // Appends the lines of [from, to) that the filter lets through.
    template<typename Rows>
    void scan(qint64 from, qint64 to, Rows &out);
    void selectionChanged();

    brindle::logcat::LogStore &m_store;
    const brindle::logcat::ProcessTable &m_processes;
    brindle::logcat::LogFilter m_filter;
    std::deque<qint64> m_rows;
    qint64 m_scanned = 0; // store lines up to here have been through the filter
    bool m_paused = false;
    int m_anchor = -1;
    int m_current = -1;
};
