// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "logcatmodel.h"
#include "logcat/logcatsession.h"
#include "logcatviewport.h"
#include "statebase.h"

#include <QQmlEngine>
#include <QUrl>

// The Logcat window of one device: its log streaming in, the query, and
// what the buttons do. The session (core) owns the adb run; it ends with
// this state, when the window closes.
class LogcatState : public StateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serial READ serial WRITE setSerial NOTIFY serialChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(LogcatModel *lines READ lines NOTIFY serialChanged)
    // The rows of `lines` that the window shows.
    Q_PROPERTY(LogcatViewport *view READ view NOTIFY serialChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString queryError READ queryError NOTIFY queryChanged)
    Q_PROPERTY(int queryErrorStart READ queryErrorStart NOTIFY queryChanged)
    Q_PROPERTY(int queryErrorLength READ queryErrorLength NOTIFY queryChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(QString counts READ counts NOTIFY countsChanged)
    Q_PROPERTY(qint64 heldLines READ heldLines NOTIFY countsChanged)
    Q_PROPERTY(qint64 droppedLines READ droppedLines NOTIFY countsChanged)
    Q_PROPERTY(int crashCount READ crashCount NOTIFY countsChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

public:
    explicit LogcatState(QObject *parent = nullptr);
    ~LogcatState() override;

    QString serial() const { return m_serial; }
    void setSerial(const QString &serial);
    QString title() const;
    LogcatModel *lines() const { return m_model; }
    LogcatViewport *view() const { return m_view; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString queryError() const { return m_queryError.message; }
    int queryErrorStart() const { return int(m_queryError.position); }
    int queryErrorLength() const { return int(m_queryError.length); }
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    QString counts() const;
    qint64 heldLines() const;
    qint64 droppedLines() const;
    int crashCount() const;
    QString status() const;
    int selectedCount() const { return m_model ? m_model->selectedCount() : 0; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void clearView();
    Q_INVOKABLE void startClearDeviceLog() { clearDeviceLog(); }
    // Writes the shown lines as text; false (and a message) when it cannot.
    Q_INVOKABLE bool saveTo(const QUrl &file);
    Q_INVOKABLE void select(int row, bool extend);
    Q_INVOKABLE void copySelection();
    // The whole block of the crash that `row` belongs to.
    Q_INVOKABLE QString crashTextAt(int row) const;
    Q_INVOKABLE void copyCrash(int row);
    // The first crash's first row after `row` (wrapping), or -1.
    Q_INVOKABLE int nextCrashRow(int row) const;
    // A shown row's line in the log, and back (-1: not shown): rows move
    // as the ring lets lines go and as the filter changes, lines do not.
    Q_INVOKABLE qint64 lineAt(int row) const;
    Q_INVOKABLE int rowOfLine(qint64 line) const;

Q_SIGNALS:
    void serialChanged();
    void titleChanged();
    void queryChanged();
    void pausedChanged();
    void countsChanged();
    void statusChanged();
    void selectionChanged();

private:
    QCoro::Task<> clearDeviceLog();
    void appended();
    void scheduleUpdate();

    QString m_serial;
    QString m_modelName;
    QString m_query;
    brindle::logcat::QueryError m_queryError;
    bool m_paused = false;
    bool m_updateQueued = false;
    bool m_refilterQueued = false;
    brindle::LogcatSession *m_session = nullptr;
    LogcatModel *m_model = nullptr;
    LogcatViewport *m_view = nullptr;
    QString m_failure;
};
