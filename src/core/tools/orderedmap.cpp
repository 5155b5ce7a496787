// SPDX-License-Identifier: Apache-2.0
#include "tools/orderedmap.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brindle {

void OrderedMap::insert(const QString &key, const QString &value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

std::optional<QString> OrderedMap::value(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    return std::nullopt;
}

QString OrderedMap::toCompactJson() const
{
    // QJsonObject sorts its keys, so the object is written by hand and only
    // the strings go through the JSON encoder.
    QString out = QStringLiteral("{");
    bool first = true;
    const auto quoted = [](const QString &s) {
        const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        // "[" + string + "]"
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    for (const auto &[key, value] : m_entries) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += quoted(key) + QLatin1Char(':') + quoted(value);
    }
    out += QLatin1Char('}');
    return out;
}

} // namespace brindle
