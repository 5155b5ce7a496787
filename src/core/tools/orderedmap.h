// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace brindle {

// A small map that keeps its entries in the order they were added.
class OrderedMap {
public:
    void insert(const QString &key, const QString &value);
    std::optional<QString> value(const QString &key) const;
    bool contains(const QString &key) const { return value(key).has_value(); }
    const QList<QPair<QString, QString>> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Compact JSON, entries in map order: {"a":"1","b":"2"}
    QString toCompactJson() const;
    bool operator==(const OrderedMap &other) const = default;

private:
    QList<QPair<QString, QString>> m_entries;
};

} // namespace brindle
