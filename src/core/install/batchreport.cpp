// SPDX-License-Identifier: Apache-2.0
#include "install/batchreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace brindle {

QString csvField(const QString &text)
{
    QString field = text;
    if (!field.isEmpty() && QStringView(u"=+-@").contains(field.front()))
        field.prepend(u'\'');
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') && !field.contains(u'\r'))
        return field;
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QString reportCsv(const QList<ReportRow> &rows)
{
    QString csv = QStringLiteral("file,serial,model,outcome,cause,code\r\n");
    for (const ReportRow &row : rows) {
        const QStringList fields{csvField(row.file),    csvField(row.serial), csvField(row.model),
                                 csvField(row.outcome), csvField(row.cause),  csvField(row.code)};
        csv += fields.join(u',') + QStringLiteral("\r\n");
    }
    return csv;
}

QByteArray reportJson(const QList<ReportRow> &rows)
{
    QJsonArray array;
    for (const ReportRow &row : rows) {
        array.append(QJsonObject{{QStringLiteral("file"), row.file},
                                 {QStringLiteral("serial"), row.serial},
                                 {QStringLiteral("model"), row.model},
                                 {QStringLiteral("outcome"), row.outcome},
                                 {QStringLiteral("cause"), row.cause},
                                 {QStringLiteral("code"), row.code}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace brindle
