// SPDX-License-Identifier: Apache-2.0
#include "install/batchreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace brindle {

namespace {

// The reports' columns, in order: the CSV heading, each line's fields and
// the JSON keys all come from here, so no column skips csvField.
struct Column {
    QLatin1String name;
    QString ReportRow::*field;
};
constexpr Column columns[] = {
    {QLatin1String("file"), &ReportRow::file},   {QLatin1String("serial"), &ReportRow::serial},
    {QLatin1String("model"), &ReportRow::model}, {QLatin1String("outcome"), &ReportRow::outcome},
    {QLatin1String("cause"), &ReportRow::cause}, {QLatin1String("code"), &ReportRow::code},
};

} // namespace

QString csvField(const QString &text)
{
    QString field = text;
    // What a spreadsheet starts a formula with, and the TAB or CR that some
    // pass over before they look.
    if (!field.isEmpty() && QStringView(u"=+-@\t\r").contains(field.front()))
        field.prepend(u'\'');
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') && !field.contains(u'\r'))
        return field;
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QString reportCsv(const QList<ReportRow> &rows)
{
    QStringList heading;
    for (const Column &column : columns)
        heading.append(column.name);
    QString csv = heading.join(u',') + QStringLiteral("\r\n");
    for (const ReportRow &row : rows) {
        QStringList fields;
        for (const Column &column : columns)
            fields.append(csvField(row.*column.field));
        csv += fields.join(u',') + QStringLiteral("\r\n");
    }
    return csv;
}

QByteArray reportJson(const QList<ReportRow> &rows)
{
    QJsonArray array;
    for (const ReportRow &row : rows) {
        QJsonObject object;
        for (const Column &column : columns)
            object.insert(column.name, row.*column.field);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace brindle
