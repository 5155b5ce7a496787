// SPDX-License-Identifier: Apache-2.0
#include "script/scriptrunner.h"

#include "tools/commands.h"
#include "tools/lines.h"

namespace brindle {

QCoro::Task<BatchSummary> runScript(QString script, Target target, QPointer<Progress> progress,
                                    QPointer<StopSignal> stop)
{
    BatchSummary summary;
    for (QStringView lineView : splitLines(script)) {
        if (!progress)
            break;
        if (stop && stop->isStopping()) {
            summary.stopped = true;
            break;
        }
        const QString line = lineView.toString();
        Q_EMIT progress->consoleLine(QStringLiteral("->") + line);
        const QStringList pieces = scriptLineArguments(line);
        if (pieces.isEmpty())
            continue;
        ++summary.items;
        // Read once per line: a device picked in mid-script takes the rest.
        // A device that went still gets its lines, never another: adb
        // answers at once that it is not there, and `wait-for-device`
        // after a `reboot` waits for it as it should.
        const QString serial = target->serial;
        const Command command = commands::scriptLine(serial, pieces);
        Q_EMIT progress->status(line);
        ToolResult result;
        bool stopped = false;
        try {
            result = co_await runTool(command, stop);
        } catch (const Stopped &) {
            stopped = true;
        }
        if (!progress)
            break;
        if (stopped) {
            summary.stopped = true;
            break;
        }
        Q_EMIT progress->consoleLine(result.standardOutput);
        if (!result.standardError.isEmpty())
            Q_EMIT progress->consoleLine(result.standardError);
        ItemResult item{line, ItemResult::Outcome::Done};
        item.serial = serial;
        if (commands::adbReportsFailure(result)) {
            item.outcome = ItemResult::Outcome::Failed;
            item.reason = commands::adbFailureText(result, QStringLiteral("adb"));
            // "adb shell ls" runs as `adb -s SERIAL adb shell ls`.
            if (pieces.first() == QLatin1String("adb"))
                item.reason += QStringLiteral(" (script lines are adb's arguments: leave out \"adb \")");
        } else {
            Q_EMIT progress->status(result.combinedOutput());
        }
        Q_EMIT progress->itemFinished(item);
        summary.add(std::move(item));
    }
    summary.deviceGone = target->gone;
    co_return summary;
}

} // namespace brindle
