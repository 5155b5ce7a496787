// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "install/batchreport.h"
#include "install/installer.h"
#include "install/batch.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QQmlEngine>

// A batch on several devices: files as rows, devices as columns, each cell
// how that file went on that device, live.
class BatchResultsModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen's state")
    Q_PROPERTY(int installed READ installed NOTIFY countsChanged)
    Q_PROPERTY(int skipped READ skipped NOTIFY countsChanged)
    Q_PROPERTY(int failed READ failed NOTIFY countsChanged)
    Q_PROPERTY(int pending READ pending NOTIFY countsChanged) // waiting or running
    // Goes up with every change of a cell or heading.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum class State { Waiting, Running, Installed, Skipped, Failed };
    Q_ENUM(State)
    enum Role {
        StateRole = Qt::UserRole + 1, // "waiting", "running", "installed", "skipped", "failed"
        TextRole,                     // what the cell says
        CauseRole,
        WhatToDoRole,
        CodeRole,
        RemedyRole,       // the remedy's label, empty when it has none
        RemedyChosenRole, // Retry failed uses it
        FileRole,
        SerialRole,
        LogLineRole, // ConsoleLog sequence of its failure line, -1 for none
    };
    struct Device {
        QString serial;
        QString model;
    };
    explicit BatchResultsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new batch: every cell waits.
    void reset(const QStringList &files, const QList<Device> &devices);
    void setModel(const QString &serial, const QString &model);
    void started(const QString &file, const QString &serial);
    void finished(const brindle::ItemResult &result);
    void setLogLine(const QString &file, const QString &serial, qsizetype sequence);
    // A device's name in the column's heading: model and serial.
    Q_INVOKABLE QString deviceName(int column) const;
    Q_INVOKABLE QString fileName(int row) const;
    // A cell's roles by name, for the details under the table.
    Q_INVOKABLE QVariantMap cellAt(int row, int column) const;
    Q_INVOKABLE void chooseRemedy(int row, int column, bool chosen);
    // Cells whose chosen remedy uninstalls first (the app's data goes).
    Q_INVOKABLE int uninstallsChosen() const;

    // The failed cells as jobs, with the remedies chosen; they wait again.
    QList<brindle::DeviceJobs> takeFailedForRetry();
    QList<brindle::ReportRow> reportRows() const;

    int installed() const { return m_counts[int(State::Installed)]; }
    int skipped() const { return m_counts[int(State::Skipped)]; }
    int failed() const { return m_counts[int(State::Failed)]; }
    int revision() const { return m_revision; }
    int pending() const { return m_counts[int(State::Waiting)] + m_counts[int(State::Running)]; }

Q_SIGNALS:
    void countsChanged();
    void revisionChanged();

private:
    struct Cell {
        State state = State::Waiting;
        brindle::ItemResult result;
        bool remedyChosen = false;
        qsizetype logLine = -1;
    };
    Cell *cell(const QString &file, const QString &serial, QModelIndex *where);
    void setState(Cell &cell, State state);

    QStringList m_files;
    QList<Device> m_devices;
    QHash<QString, int> m_rowOf;
    QHash<QString, int> m_columnOf;
    QList<Cell> m_cells; // row after row
    int m_counts[5] = {};
    int m_revision = 0;
};
