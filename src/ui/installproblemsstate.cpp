// SPDX-License-Identifier: Apache-2.0
#include "installproblemsstate.h"

#include "tools/console.h"
#include "tools/consolelog.h"
#include "tools/errors.h"
#include "install/installer.h"
#include "install/installproblems.h"

#include <QPointer>

using namespace brindle;

namespace {
// A remedy's cause, in a card among several, keeps less than the one status
// line or message that limitForDisplay's default is for: a card tall with
// pages of output would push the others off the sheet, and Open log shows
// the whole of it.
constexpr qsizetype causeLimit = 2000;
} // namespace

// A flat list: a valid parent is one of the rows, and rows have no children, hence the 0.
int ProblemListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ProblemListModel::data(const QModelIndex &index, int role) const
{
    // at() gives nullptr for a row outside the list, an invalid index's -1 included, so a stale
    // index gets an empty value.
    const Row *row = at(index.row());
    if (!row)
        return {};
    const ItemResult &r = row->result;
    const std::optional<InstallProblem> &problem = r.problem;
    // The remedy's texts are given only for a failed row. A result that ended otherwise shows no
    // code, advice or button, even if it carries a problem.
    const bool failed = r.outcome == ItemResult::Outcome::Failed;
    switch (role) {
    case FileRole:
        return r.item;
    case SerialRole:
        return r.serial;
    case CauseRole:
        // A row that did not fail has no cause to explain: it reads "installed" when done, else
        // the reason it was skipped, stopped or not run.
        if (!failed)
            return r.outcome == ItemResult::Outcome::Done ? QStringLiteral("installed") : r.reason;
        // Only what is shown is cut to causeLimit; the row keeps the whole text. A failure without
        // a recognised problem falls back to its plain reason.
        return limitForDisplay(problem ? problem->cause : r.reason, causeLimit);
    case WhatToDoRole:
        return failed && problem ? problem->whatToDo : QString();
    case CodeRole:
        return failed && problem ? problem->code : QString();
    case RemedyRole:
        return failed && problem ? remedyLabel(problem->remedy) : QString();
    case StatusRole:
        // Asked before the outcome: while a remedy runs, the row still holds the failure it
        // started from and would otherwise read "failed".
        if (row->running)
            return QStringLiteral("running");
        switch (r.outcome) {
        case ItemResult::Outcome::Failed:
            return QStringLiteral("failed");
        case ItemResult::Outcome::Done:
            return QStringLiteral("installed");
        case ItemResult::Outcome::Skipped:
            return QStringLiteral("skipped");
        case ItemResult::Outcome::NotRun:
            return QStringLiteral("not run");
        case ItemResult::Outcome::Stopped:
            return QStringLiteral("stopped");
        }
        // Reached only by an outcome value that matches none of the cases above.
        return {};
    default:
        return {};
    }
}

QHash<int, QByteArray> ProblemListModel::roleNames() const
{
    return {{FileRole, "file"}, {SerialRole, "serial"}, {CauseRole, "cause"},  {WhatToDoRole, "whatToDo"},
            {CodeRole, "code"}, {RemedyRole, "remedy"}, {StatusRole, "status"}};
}

void ProblemListModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Swaps one row's content in place, with no model reset, so the other rows are left alone. A row
// outside the list is ignored.
void ProblemListModel::replace(int row, const Row &value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = value;
    // No roles are named, which tells the views that all of them may have changed: a remedy's
    // result can alter status, cause and button together.
    Q_EMIT dataChanged(index(row), index(row));
}

InstallProblemsState::InstallProblemsState(QObject *parent)
    : StateBase(parent)
{
    // With this object as context, the connection ends with it, and a line emitted in another
    // thread is printed from this object's own.
    connect(&m_progress, &Progress::consoleLine, this, [](const QString &line) { printLine(line); });
}

InstallProblemsState::~InstallProblemsState()
{
    // Only the run is told: the sheet that would show it is going.
    if (m_stop)
        m_stop->stop();
}

// Only asks the run to end. The signal object, the busy flag and the row are left to runRemedy,
// which tidies them once its await returns.
void InstallProblemsState::stopRemedy()
{
    // No signal exists between remedies, and a second press during the same run must not announce
    // stopping again.
    if (!m_stop || m_stop->isStopping())
        return;
    m_stop->stop();
    Q_EMIT stoppingChanged();
}

namespace {

// What the remedy gave, or nothing when it was stopped; any other failure
// goes on to orReport.
QCoro::Task<std::optional<ItemResult>> unlessStopped(QCoro::Task<ItemResult> remedy)
{
    // The await has to be inside the try: a task's exception is thrown again where it is awaited.
    try {
        co_return co_await std::move(remedy);
    } catch (const Stopped &) {
        co_return std::nullopt;
    }
}

// Packs a result into plain values for the sheet. fromMap reads the same keys back, so a key
// changed here must change there too.
QVariantMap toMap(const ItemResult &r, qsizetype logLine)
{
    QVariantMap map{{"item", r.item},     {"outcome", int(r.outcome)},    {"reason", r.reason},
                    {"serial", r.serial}, {"packageName", r.packageName}, {"logLine", logLine}};
    // The problem's keys go in only when there is one; fromMap takes the presence of "cause" as
    // the sign of it, even if its text is empty.
    if (r.problem) {
        map.insert("code", r.problem->code);
        map.insert("detail", r.problem->detail);
        map.insert("cause", r.problem->cause);
        map.insert("whatToDo", r.problem->whatToDo);
        map.insert("remedy", int(r.problem->remedy));
    }
    return map;
}

ProblemListModel::Row fromMap(const QVariantMap &map)
{
    ProblemListModel::Row row;
    ItemResult &r = row.result;
    r.item = map.value("item").toString();
    r.outcome = ItemResult::Outcome(map.value("outcome").toInt());
    r.reason = map.value("reason").toString();
    r.serial = map.value("serial").toString();
    r.packageName = map.value("packageName").toString();
    if (map.contains("cause")) {
        InstallProblem problem;
        problem.code = map.value("code").toString();
        problem.detail = map.value("detail").toString();
        problem.cause = map.value("cause").toString();
        problem.whatToDo = map.value("whatToDo").toString();
        const int remedy = map.value("remedy").toInt();
        // A number outside None to InstallAnyway becomes None, so the row offers no button. A
        // remedy numbered after InstallAnyway would be dropped here until the range is widened.
        problem.remedy =
            remedy >= int(Remedy::None) && remedy <= int(Remedy::InstallAnyway) ? Remedy(remedy) : Remedy::None;
        r.problem = problem;
    }
    row.logLine = map.value("logLine").toLongLong();
    return row;
}

} // namespace

// Pairs failures and log lines by position. Where logLines is shorter the row gets -1: with three
// failures and two lines, the third has none.
QVariantList InstallProblemsState::rowsOf(const QList<ItemResult> &failures, const QList<qsizetype> &logLines)
{
    QVariantList rows;
    for (qsizetype i = 0; i < failures.size(); ++i)
        rows.append(toMap(failures[i], logLines.value(i, -1)));
    return rows;
}

void InstallProblemsState::setProblems(const QVariantList &problems)
{
    QList<ProblemListModel::Row> rows;
    for (const QVariant &problem : problems)
        rows.append(fromMap(problem.toMap()));
    m_rows.setRows(std::move(rows));
}

// False also for a row that does not exist or has no problem, so only a remedy that uninstalls
// first leads to the question.
bool InstallProblemsState::asksFirst(int row) const
{
    const ProblemListModel::Row *r = m_rows.at(row);
    return r && r->result.problem && r->result.problem->remedy == Remedy::UninstallAndInstall;
}

QString InstallProblemsState::question(int row) const
{
    const ProblemListModel::Row *r = m_rows.at(row);
    if (!r)
        return {};
    // The three texts go in with one arg() call, so a "%1" inside a file name is not taken for a
    // placeholder, as it would be in chained calls.
    return QStringLiteral("Uninstall %1 from %2? Its data on the device is deleted; then %3 is installed.")
        .arg(r->result.packageName, r->result.serial, r->result.item);
}

// -1 stands both for a row that does not exist and for one without a line in the log.
int InstallProblemsState::logLine(int row) const
{
    const ProblemListModel::Row *r = m_rows.at(row);
    return r ? int(r->logLine) : -1;
}

void InstallProblemsState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

// Runs one row's remedy from start to end: marks the row running, awaits the install, then puts
// back either the new result or the failure it had. Does nothing while another remedy runs, or
// where the row offers none.
QCoro::Task<> InstallProblemsState::runRemedy(int row)
{
    const ProblemListModel::Row *found = m_rows.at(row);
    if (m_busy || !found || !found->result.problem || found->result.problem->remedy == Remedy::None)
        co_return;
    // The sheet may be destroyed during the await; after it, no member may be touched until this
    // pointer has been checked.
    QPointer self(this);
    // A copy, since found points into the list that replace() writes to. It also serves as the row
    // to return to, with running still false.
    const ProblemListModel::Row before = *found;
    ProblemListModel::Row current = before;
    current.running = true;
    m_rows.replace(row, current);
    setBusy(true);
    m_stop = std::make_unique<StopSignal>();
    const ItemResult &failure = before.result;
    QCoro::Task<std::optional<ItemResult>> remedy = unlessStopped(installWithRemedy(
        failure.item, failure.serial, failure.problem->remedy, failure.packageName, &m_progress, m_stop.get()));
    const auto result = co_await orReport(std::move(remedy));
    if (!self)
        co_return;
    // Read before the reset, because stopping() is false once the signal is gone; the change is
    // then announced only if it had been true.
    const bool wasStopping = stopping();
    m_stop.reset();
    if (wasStopping)
        Q_EMIT stoppingChanged();
    setBusy(false);
    ProblemListModel::Row next = before;
    // Two layers: the outer is empty when orReport took a failure, the inner when the remedy was
    // stopped. In both cases next stays the earlier failure, so its button can be used again.
    if (result && !*result) {
        const QString text = QStringLiteral("Stopped: %1 was not installed on %2.").arg(failure.item, failure.serial);
        printLine(text);
        showMessage(text);
    } else if (result) {
        next.result = **result;
        // The row says how it ended; a failure also gets its line.
        if (next.result.outcome == ItemResult::Outcome::Failed) {
            printError(installFailureWhat(next.result, true));
            // Taken right after the print, so that the row points at this attempt's line and no
            // longer at the earlier one.
            next.logLine = ConsoleLog::instance()->lastSequence();
        }
    }
    m_rows.replace(row, next);
}
