#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace brindle {

// How one item of a batch (an APK file, a script line) ended.
struct ItemResult {
    enum class Outcome { Done, Skipped, Failed };
    ItemResult(QString item_ = {}, Outcome outcome_ = Outcome::Done, QString reason_ = {})
        : item(std::move(item_))
        , outcome(outcome_)
        , reason(std::move(reason_))
    { }
    QString item;
    Outcome outcome = Outcome::Done;
    QString reason; // why it failed, for the user
};

// What a batch operation returns.
struct BatchSummary {
    int items = 0;
    int failed = 0;
    // Stop was pressed: `results` holds the items that ended before it.
    bool stopped = false;
    QList<ItemResult> results;
    void add(ItemResult result)
    {
        if (result.outcome == ItemResult::Outcome::Failed)
            ++failed;
        results.append(std::move(result));
    }
};

// Reads the device to work on; called anew for every item, so a device
// chosen while a batch runs takes its remaining items.
using SerialSource = std::function<QString()>;

// What a device operation tells whoever started it. When this object is
// destroyed (its screen went away), the operation stops at its next step.
class Progress : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Stop was asked for: runs in flight are ended, nothing new starts.
    bool isStopping() const { return m_stopping; }
    void stop()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        Q_EMIT stopping();
    }

Q_SIGNALS:
    void stopping();
    // The status line: the step in hand, or empty at the end.
    void status(const QString &text);
    // One line for the console.
    void consoleLine(const QString &line);
    void itemFinished(const brindle::ItemResult &result);

private:
    bool m_stopping = false;
};

} // namespace brindle
