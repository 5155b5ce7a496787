// SPDX-License-Identifier: Apache-2.0
#include "batchresultsmodel.h"

#include "install/installproblems.h"

#include <QFileInfo>

using namespace brindle;

namespace {

// Holds the results table of a batch on several devices and serves it to views, the details panel
// and reports. Cells lie in one flat list, row after row, and are found by file and serial through
// two hashes that reset() builds, so reset() has to come first. Changes arrive through started(),
// finished() and setLogLine(), and a file or serial outside the table is ignored. setState() keeps
// the tallies in step with the cells. takeFailedForRetry() turns failed cells back into waiting
// ones and hands them out as jobs.
QString stateName(BatchResultsModel::State state)
{
    switch (state) {
    case BatchResultsModel::State::Waiting:
        return QStringLiteral("waiting");
    case BatchResultsModel::State::Running:
        return QStringLiteral("running");
    case BatchResultsModel::State::Installed:
        return QStringLiteral("installed");
    case BatchResultsModel::State::Skipped:
        return QStringLiteral("skipped");
    case BatchResultsModel::State::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

// The plain words for why a cell was skipped or failed.
QString causeOf(const ItemResult &result)
{
    // A recognised problem's cause is preferred; one with an empty cause falls back to the plain
    // reason.
    if (result.problem && !result.problem->cause.isEmpty())
        return result.problem->cause;
    return result.reason;
}

} // namespace

BatchResultsModel::BatchResultsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // The counter hangs on the model's own signals, so a method that changes a cell must emit
    // dataChanged() or the revision stays behind. Bindings that call functions such as cellAt()
    // can use it to be evaluated again.
    const auto bump = [this] {
        ++m_revision;
        Q_EMIT revisionChanged();
    };
    connect(this, &QAbstractItemModel::dataChanged, this, bump);
    connect(this, &QAbstractItemModel::modelReset, this, bump);
    connect(this, &QAbstractItemModel::headerDataChanged, this, bump);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int BatchResultsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_files.size()); }

int BatchResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant BatchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // With 3 devices, row 2 and column 1 give 2 * 3 + 1 = 7. The index check above keeps this
    // within the list.
    const Cell &c = m_cells[index.row() * m_devices.size() + index.column()];
    const std::optional<InstallProblem> &problem = c.result.problem;
    switch (role) {
    case StateRole:
        return stateName(c.state);
    case Qt::DisplayRole:
    case TextRole:
        return stateName(c.state);
    case CauseRole:
        return c.state == State::Failed || c.state == State::Skipped ? causeOf(c.result) : QString();
    case WhatToDoRole:
        // The state is checked as well as the problem, because a cell set to wait for a retry
        // keeps its old result until the next one arrives. Without the check it would still show
        // the old advice.
        return c.state == State::Failed && problem ? problem->whatToDo : QString();
    case CodeRole:
        return c.state == State::Failed && problem ? problem->code : QString();
    case RemedyRole:
        return c.state == State::Failed && problem ? remedyLabel(problem->remedy) : QString();
    case RemedyChosenRole:
        return c.remedyChosen;
    case FileRole:
        return m_files[index.row()];
    case SerialRole:
        return m_devices[index.column()].serial;
    case LogLineRole:
        return c.logLine;
    }
    return {};
}

QVariant BatchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return deviceName(section);
    return fileName(section);
}

QHash<int, QByteArray> BatchResultsModel::roleNames() const
{
    // "display" also for the header views, which ask the headings by it.
    return {{Qt::DisplayRole, "display"}, {StateRole, "state"},
            {TextRole, "text"},           {CauseRole, "cause"},
            {WhatToDoRole, "whatToDo"},   {CodeRole, "code"},
            {RemedyRole, "remedy"},       {RemedyChosenRole, "remedyChosen"},
            {FileRole, "file"},           {SerialRole, "serial"},
            {LogLineRole, "logLine"}};
}

QString BatchResultsModel::deviceName(int column) const
{
    if (column < 0 || column >= m_devices.size())
        return {};
    const Device &d = m_devices[column];
    // The serial alone stands in while no model is known; otherwise the model is on the first line
    // and the serial below it.
    return d.model.isEmpty() ? d.serial : d.model + u'\n' + d.serial;
}

QString BatchResultsModel::fileName(int row) const
{
    // m_files keeps the full paths, since they are the keys results are matched by; only the
    // display is shortened.
    return row >= 0 && row < m_files.size() ? QFileInfo(m_files[row]).fileName() : QString();
}

QVariantMap BatchResultsModel::cellAt(int row, int column) const
{
    const QModelIndex at = index(row, column);
    QVariantMap map;
    // A row or column outside the table gives an empty map.
    if (!at.isValid())
        return map;
    // Going through roleNames() gives the details the same keys that delegates use, and a new role
    // turns up here by itself.
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return map;
}

void BatchResultsModel::reset(const QStringList &files, const QList<Device> &devices)
{
    beginResetModel();
    m_files = files;
    m_devices = devices;
    m_rowOf.clear();
    m_columnOf.clear();
    for (int i = 0; i < m_files.size(); ++i)
        m_rowOf.insert(m_files[i], i);
    for (int i = 0; i < m_devices.size(); ++i)
        m_columnOf.insert(m_devices[i].serial, i);
    // Fresh cells start as waiting with no log line, so the tally below is the whole table: 4
    // files on 3 devices count 12 waiting.
    m_cells = QList<Cell>(m_files.size() * m_devices.size());
    std::fill(std::begin(m_counts), std::end(m_counts), 0);
    m_counts[int(State::Waiting)] = int(m_cells.size());
    endResetModel();
    Q_EMIT countsChanged();
}

void BatchResultsModel::setModel(const QString &serial, const QString &model)
{
    const int column = m_columnOf.value(serial, -1);
    // Stops for a serial without a column, and for an unchanged name, which would otherwise raise
    // the revision for nothing.
    if (column < 0 || m_devices[column].model == model)
        return;
    m_devices[column].model = model;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

BatchResultsModel::Cell *BatchResultsModel::cell(const QString &file, const QString &serial, QModelIndex *where)
{
    const int row = m_rowOf.value(file, -1);
    const int column = m_columnOf.value(serial, -1);
    if (row < 0 || column < 0)
        return nullptr;
    *where = index(row, column);
    // The pointer goes into m_cells and is good only until the next reset(), so callers use it at
    // once and don't keep it. The index is written only when a cell was found.
    return &m_cells[row * m_devices.size() + column];
}

void BatchResultsModel::setState(Cell &c, State state)
{
    // One tally goes down and one goes up, so their sum stays the number of cells. The caller
    // emits dataChanged() itself, as only it has the index.
    --m_counts[int(c.state)];
    ++m_counts[int(state)];
    c.state = state;
    Q_EMIT countsChanged();
}

void BatchResultsModel::started(const QString &file, const QString &serial)
{
    QModelIndex where;
    Cell *c = cell(file, serial, &where);
    if (!c)
        return;
    setState(*c, State::Running);
    Q_EMIT dataChanged(where, where);
}

void BatchResultsModel::finished(const ItemResult &result)
{
    QModelIndex where;
    Cell *c = cell(result.item, result.serial, &where);
    if (!c)
        return;
    c->result = result;
    // A remedy was chosen for the earlier failure and must not carry over to this result.
    c->remedyChosen = false;
    switch (result.outcome) {
    case ItemResult::Outcome::Done:
        setState(*c, State::Installed);
        break;
    case ItemResult::Outcome::Skipped:
        setState(*c, State::Skipped);
        break;
    case ItemResult::Outcome::Failed:
        setState(*c, State::Failed);
        break;
    case ItemResult::Outcome::NotRun:
    case ItemResult::Outcome::Stopped:
        // Nothing changed on the device: the cell stays as it was.
        break;
    }
    Q_EMIT dataChanged(where, where);
}

void BatchResultsModel::setLogLine(const QString &file, const QString &serial, qsizetype sequence)
{
    QModelIndex where;
    if (Cell *c = cell(file, serial, &where)) {
        c->logLine = sequence;
        // Names just the one role, so views need not read the rest of the cell again.
        Q_EMIT dataChanged(where, where, {LogLineRole});
    }
}

void BatchResultsModel::chooseRemedy(int row, int column, bool chosen)
{
    const QModelIndex where = index(row, column);
    if (!where.isValid())
        return;
    Cell &c = m_cells[row * m_devices.size() + column];
    // A choice holds only on a failed cell whose problem offers a remedy; elsewhere a request to
    // choose counts as false.
    const bool has = c.state == State::Failed && c.result.problem && c.result.problem->remedy != Remedy::None;
    if (c.remedyChosen == (chosen && has))
        return;
    c.remedyChosen = chosen && has;
    Q_EMIT dataChanged(where, where, {RemedyChosenRole});
}

int BatchResultsModel::uninstallsChosen() const
{
    int n = 0;
    for (const Cell &c : m_cells) {
        // Other chosen remedies are left out, as the number is meant for the ones that cost the
        // app's data.
        n += c.remedyChosen && c.state == State::Failed && c.result.problem
                && c.result.problem->remedy == Remedy::UninstallAndInstall
            ? 1
            : 0;
    }
    return n;
}

QList<DeviceJobs> BatchResultsModel::takeFailedForRetry()
{
    QList<DeviceJobs> jobs;
    // Walks column by column, unlike reportRows(), because a job list belongs to one device.
    for (int column = 0; column < m_devices.size(); ++column) {
        DeviceJobs device{m_devices[column].serial, {}};
        for (int row = 0; row < m_files.size(); ++row) {
            Cell &c = m_cells[row * m_devices.size() + column];
            if (c.state != State::Failed)
                continue;
            // Without a chosen remedy the file is simply tried again. The package name comes from
            // the failed result.
            InstallJob job{m_files[row], Remedy::None, c.result.packageName};
            if (c.remedyChosen && c.result.problem)
                job.remedy = c.result.problem->remedy;
            device.files.append(job);
            // The job has been built by now, so the choice can be cleared. The old result stays in
            // the cell, hidden from data() by the waiting state.
            setState(c, State::Waiting);
            c.remedyChosen = false;
            c.logLine = -1;
            Q_EMIT dataChanged(index(row, column), index(row, column));
        }
        // Devices without a failed cell get no entry. If nothing failed at all, the list is empty
        // and retryFailed() starts no run.
        if (!device.files.isEmpty())
            jobs.append(device);
    }
    return jobs;
}

QList<ReportRow> BatchResultsModel::reportRows() const
{
    QList<ReportRow> rows;
    for (int row = 0; row < m_files.size(); ++row) {
        for (int column = 0; column < m_devices.size(); ++column) {
            const Cell &c = m_cells[row * m_devices.size() + column];
            ReportRow r;
            r.file = m_files[row];
            r.serial = m_devices[column].serial;
            r.model = m_devices[column].model;
            r.outcome = stateName(c.state);
            // Checks the state as data() does, so a cell waiting for its retry doesn't put its old
            // cause into the report.
            if (c.state == State::Failed || c.state == State::Skipped)
                r.cause = causeOf(c.result);
            if (c.state == State::Failed && c.result.problem)
                r.code = c.result.problem->code;
            rows.append(r);
        }
    }
    return rows;
}
