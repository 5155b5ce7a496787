// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "install/batch.h"
#include "tools/stopsignal.h"
#include "statebase.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariantList>
#include <QCoroTask>

#include <memory>

// The Problems sheet's rows: one failed file each, with its cause, what to
// do and the remedy that may lift it; a remedy's result replaces the row.
class ProblemListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        FileRole = Qt::UserRole + 1,
        SerialRole,
        CauseRole,
        WhatToDoRole,
        CodeRole,
        RemedyRole, // the button's text, empty for none
        StatusRole, // "failed", "running", "installed", "skipped"
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row {
        brindle::ItemResult result;
        qsizetype logLine = -1; // ConsoleLog sequence of its failure line
        bool running = false;
    };
    void setRows(QList<Row> rows);
    const Row *at(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr; }
    void replace(int row, const Row &value);

private:
    QList<Row> m_rows;
};

// State of the Problems sheet: the failures of one install batch on one
// device, and the remedies, each the one file again on that device.
class InstallProblemsState : public StateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ProblemListModel *rows READ rows CONSTANT)
    // A remedy runs: the other buttons wait, and Stop ends it.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Stop was pressed and the run is ending.
    Q_PROPERTY(bool stopping READ stopping NOTIFY stoppingChanged)

public:
    explicit InstallProblemsState(QObject *parent = nullptr);
    // The sheet has closed: a remedy in flight is stopped with it.
    ~InstallProblemsState() override;

    // The batch's failures as the window hands them to the sheet.
    static QVariantList rowsOf(const QList<brindle::ItemResult> &failures, const QList<qsizetype> &logLines);
    Q_INVOKABLE void setProblems(const QVariantList &problems);

    ProblemListModel *rows() { return &m_rows; }
    bool busy() const { return m_busy; }
    bool stopping() const { return m_stop && m_stop->isStopping(); }
    // The remedy deletes the app's data first: the sheet asks this question.
    Q_INVOKABLE bool asksFirst(int row) const;
    Q_INVOKABLE QString question(int row) const;
    // Where "Open log" lands: the row's failure line.
    Q_INVOKABLE int logLine(int row) const;
    Q_INVOKABLE void startRemedy(int row) { runRemedy(row); }
    // Ends the remedy's run in flight; its row goes back to the failure it
    // had, and the file may be tried again.
    Q_INVOKABLE void stopRemedy();

    QCoro::Task<> runRemedy(int row);

Q_SIGNALS:
    void busyChanged();
    void stoppingChanged();

private:
    void setBusy(bool busy);

    ProblemListModel m_rows;
    brindle::Progress m_progress;
    // The remedy in flight's own: a StopSignal stays stopped, and the next
    // remedy must not start stopped.
    std::unique_ptr<brindle::StopSignal> m_stop;
    bool m_busy = false;
};
