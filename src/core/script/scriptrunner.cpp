// SPDX-License-Identifier: Apache-2.0
#include "script/scriptrunner.h"

#include "tools/commands.h"
#include "tools/lines.h"

#include <optional>

namespace brindle {

namespace {

// adb's own commands, and the waits that a script puts after `reboot`: they
// run while the script's device is away.
bool worksWithoutTheDevice(const QString &command)
{
    static const QStringList host{QStringLiteral("connect"),      QStringLiteral("disconnect"),
                                  QStringLiteral("devices"),      QStringLiteral("kill-server"),
                                  QStringLiteral("start-server"), QStringLiteral("reconnect"),
                                  QStringLiteral("version"),      QStringLiteral("pair")};
    return host.contains(command) || command.startsWith(QLatin1String("wait-for-"));
}

} // namespace

QCoro::Task<BatchSummary> runScript(QString script, Target target, QPointer<Progress> progress,
                                    QPointer<StopSignal> stop)
{
    BatchSummary summary;
    // adb said that this device went; a wait or a connect that worked says
    // it may be back.
    std::optional<QString> goneSerial;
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
        const QString serial = target->serial;
        const bool hostLine = worksWithoutTheDevice(pieces.first());
        const QString gone = !target->gone.isEmpty() ? target->gone
            : goneSerial == serial                   ? serial + QStringLiteral(" is no longer connected")
                                                     : QString();
        if (!gone.isEmpty() && !hostLine) {
            // Never sent elsewhere, and not to the gone device either:
            // adb's `uninstall` waits for it forever.
            ItemResult notReached{line, ItemResult::Outcome::Failed, QStringLiteral("not run, ") + gone};
            notReached.serial = serial;
            summary.deviceGone = gone;
            ++summary.notReached;
            Q_EMIT progress->itemFinished(notReached);
            summary.add(std::move(notReached));
            continue;
        }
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
            if (!hostLine && commands::saysDeviceGone(result.combinedOutput()))
                goneSerial = serial;
        } else {
            Q_EMIT progress->status(result.combinedOutput());
            if (hostLine)
                goneSerial.reset();
        }
        Q_EMIT progress->itemFinished(item);
        summary.add(std::move(item));
    }
    co_return summary;
}

} // namespace brindle
