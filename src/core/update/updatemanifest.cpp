// SPDX-License-Identifier: Apache-2.0
#include "update/updatemanifest.h"

#include "tools/console.h"
#include "tools/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringDecoder>

#include <cmath>

namespace brindle {

// Turns a downloaded manifest body into an update offer. handleManifestBody runs the steps in
// order: decodeBody makes text of the bytes, QJsonDocument checks the syntax, describeJson renders
// the text for the console, and evaluateManifest compares the build with this program's.
// JsonDescriber relies on the syntax check having passed, as it reports no errors of its own. A
// refused step throws Failure, while a build that is not newer gives an empty result.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray mediaType;
    QByteArray charset;
    const QList<QByteArray> parts = contentType.split(';');
    if (!parts.isEmpty())
        mediaType = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        if (param.toLower().startsWith("charset=")) {
            // Only the parameter's name is matched without regard to case; the value is taken as
            // sent. charset="utf-8" loses its quotes below and becomes utf-8.
            charset = param.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    std::optional<QStringConverter::Encoding> encoding;
    if (!charset.isEmpty())
        encoding = QStringConverter::encodingForName(charset.constData());
    if (!encoding) {
        const bool json =
            mediaType == "application/json" || (mediaType.startsWith("application/") && mediaType.endsWith("+json"));
        // Only a missing charset gives JSON the UTF-8 default: application/json with a charset
        // that encodingForName does not know is read as Latin-1.
        encoding = (json && charset.isEmpty()) ? QStringConverter::Utf8 : QStringConverter::Latin1;
    }
    QStringDecoder decoder(*encoding);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw Failure(QStringLiteral("the manifest is not valid %1 text")
                          .arg(QString::fromLatin1(QStringConverter::nameForEncoding(*encoding))));
    return text;
}

namespace {

// Walks valid JSON text and writes each value as the console shows it.
class JsonDescriber {
public:
    explicit JsonDescriber(QStringView text)
        : m_text(text)
    { }

    QString value(int depth = 0)
    {
        skipSpace();
        // The depth limit bounds the recursion through object() and array(); a value nested deeper
        // gives empty text.
        if (atEnd() || depth > 512)
            return QString();
        const QChar c = m_text[m_pos];
        if (c == u'{')
            return object(depth);
        if (c == u'[')
            return array(depth);
        if (c == u'"')
            return string();
        return scalar();
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    void skipSpace()
    {
        while (!atEnd()
               && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t' || m_text[m_pos] == u'\n' || m_text[m_pos] == u'\r'))
            ++m_pos;
    }
    // Skips white space, then consumes c only if it comes next; otherwise the position stays on
    // the character found, for the caller to try something else.
    bool take(char16_t c)
    {
        skipSpace();
        if (!atEnd() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    QString object(int depth)
    {
        ++m_pos;
        QStringList members;
        if (!take(u'}')) {
            do {
                skipSpace();
                const QString key = string();
                take(u':');
                members.append(key + QStringLiteral(": ") + value(depth + 1));
            } while (take(u','));
            take(u'}');
        }
        return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
    }

    QString array(int depth)
    {
        ++m_pos;
        QStringList items;
        if (!take(u']')) {
            do {
                items.append(value(depth + 1));
            } while (take(u','));
            take(u']');
        }
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }

    QString string()
    {
        const qsizetype start = m_pos;
        if (atEnd() || m_text[m_pos] != u'"')
            return QString();
        ++m_pos;
        while (!atEnd() && m_text[m_pos] != u'"') {
            // Steps over the escaped character too, so that an escaped quote does not end the
            // string.
            if (m_text[m_pos] == u'\\')
                ++m_pos;
            ++m_pos;
        }
        ++m_pos;
        // The decoder unescapes it.
        const QString token = m_text.mid(start, qMin(m_pos, m_text.size()) - start).toString();
        // Wrapped in an array because QJsonDocument takes an array or object as a document, not a
        // string alone.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + token.toUtf8() + "]");
        return doc.array().at(0).toString();
    }

    QString scalar()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && QStringView(u",]} \t\r\n").indexOf(m_text[m_pos]) < 0)
            ++m_pos;
        const QString token = m_text.mid(start, m_pos - start).toString();
        if (token == u"true" || token == u"false" || token == u"null")
            return token;
        // Integers are shown as written, since a double would lose digits beyond 2^53.
        if (!token.contains(QLatin1Char('.')) && !token.contains(QLatin1Char('e')) && !token.contains(QLatin1Char('E')))
            return token;
        const double d = token.toDouble();
        // Whole values keep one decimal: 1e3 becomes 1000.0. Others take the shortest form that
        // reads back the same, so 2.50 becomes 2.5.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e21)
            return QString::number(d, 'f', 1);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }

    QStringView m_text;
    // The read position shared by the methods: each leaves it just after what it consumed, where
    // the next one goes on.
    qsizetype m_pos = 0;
};

} // namespace

QString describeJson(QStringView json) { return JsonDescriber(json).value(); }

std::optional<UpdateOffer> evaluateManifest(const QJsonValue &manifest)
{
    if (!manifest.isObject())
        throw Failure(QStringLiteral("the manifest is not a JSON object"));
    const QJsonObject object = manifest.toObject();
    const QJsonValue build = object.value(QLatin1String("build"));
    if (!build.isDouble())
        throw Failure(QStringLiteral("the manifest's \"build\" is not a number"));
    // Returns before the other members are looked at: a manifest for the same or an older build
    // may lack them without an error.
    if (!(build.toDouble() > AppVersionInfo::buildNumber))
        return std::nullopt;
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString())
        throw Failure(QStringLiteral("the manifest's \"version\" is not a string"));
    const QJsonValue time = object.value(QLatin1String("time"));
    if (!time.isString())
        throw Failure(QStringLiteral("the manifest's \"time\" is not a string"));
    return UpdateOffer{version.toString(), time.toString()};
}

std::optional<UpdateOffer> handleManifestBody(const QByteArray &body, const QByteArray &contentType)
{
    const QString text = decodeBody(body, contentType);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Failure(QStringLiteral("the manifest is not JSON: %1").arg(error.errorString()));
    QJsonValue value;
    if (document.isObject())
        value = document.object();
    else if (document.isArray())
        value = document.array();
    // Rendered from the text and not from the parsed document, because QJsonObject sorts its
    // members by key. Printed before the evaluation, so a manifest refused there is still shown.
    printLine(describeJson(text));
    return evaluateManifest(value);
}

} // namespace brindle
