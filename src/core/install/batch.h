// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devices/target.h"
#include "tools/stopsignal.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace brindle {

// What may lift an install refusal: the same file again with an option.
enum class Remedy { None, UninstallAndInstall, InstallOlder, InstallTestBuild, InstallAnyway };

// What the table knows about one refusal.
struct InstallProblem {
    QString code;     // pm's code as adb wrote it ("INSTALL_FAILED_…"), empty for adb's own
    QString detail;   // pm's text after the code, trimmed
    QString cause;    // plain words
    QString whatToDo; // for the user
    Remedy remedy = Remedy::None;
    // Which facts about the APK and the device make the cause exact.
    enum class Needs { Nothing, ApiLevels, Abis, FreeSpace, TargetSdk };
    Needs needs = Needs::Nothing;
};

// How one item of a batch (an APK file, a script line) ended, on which device.
struct ItemResult {
    // NotRun: nothing was sent for it (its batch was abandoned); Stopped:
    // Stop ended it, and the device did not finish it.
    enum class Outcome { NotRun, Done, Skipped, Failed, Stopped };
    ItemResult(QString item_ = {}, Outcome outcome_ = Outcome::NotRun, QString reason_ = {})
        : item(std::move(item_))
        , outcome(outcome_)
        , reason(std::move(reason_))
    { }
    QString item;
    Outcome outcome = Outcome::NotRun;
    QString reason; // why it failed, for the user
    QString serial; // the device it ran on
    // An install refused for a reason the program knows: cause, what to do
    // and the remedy, beside `reason` (adb's own text).
    std::optional<InstallProblem> problem;
    QString packageName; // an install's package, once its manifest was read
};

// What a batch operation returns.
struct BatchSummary {
    int items = 0;
    int done = 0;
    int skipped = 0;
    int failed = 0;
    // Stop was pressed: `results` holds the items that ended before it.
    bool stopped = false;
    // The device the run was given went: why (`deviceGone`), and how many
    // items failed at once for it without being sent (`notReached`).
    int notReached = 0;
    QString deviceGone;
    QList<ItemResult> results;
    void add(ItemResult result)
    {
        switch (result.outcome) {
        case ItemResult::Outcome::Done:
            ++done;
            break;
        case ItemResult::Outcome::Skipped:
            ++skipped;
            break;
        case ItemResult::Outcome::Failed:
            ++failed;
            break;
        case ItemResult::Outcome::NotRun:
        case ItemResult::Outcome::Stopped:
            break;
        }
        results.append(std::move(result));
    }
};

// What an operation tells whoever started it. Once it is destroyed nobody
// listens (the screen went away) and the operation ends at its next step.
class Progress : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The status line: the step in hand, or empty at the end.
    void status(const QString &text);
    // One line for the console.
    void consoleLine(const QString &line);
    // Every item once, failed or not: failures travel as values, and the
    // listener makes their text.
    void itemFinished(const brindle::ItemResult &result);
    // An item begins on `serial` (after waiting its turn).
    void itemStarted(const QString &item, const QString &serial);
};

} // namespace brindle
