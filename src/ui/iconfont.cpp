// SPDX-License-Identifier: Apache-2.0
#include "iconfont.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QStringEncoder>
#include <QStringList>
#include <QtEndian>
#include <QtGlobal>

namespace brindle {

namespace {

quint32 readU32(const QByteArray &data, qsizetype at) { return qFromBigEndian<quint32>(data.constData() + at); }
quint16 readU16(const QByteArray &data, qsizetype at) { return qFromBigEndian<quint16>(data.constData() + at); }
void writeU32(QByteArray &data, qsizetype at, quint32 value) { qToBigEndian(value, data.data() + at); }

// The sum of a font's 32-bit words, as its tables' checksums are taken.
quint32 checksum(const QByteArray &data, qsizetype offset, qsizetype length)
{
    quint32 sum = 0;
    for (qsizetype at = offset; at < offset + length; at += 4) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i)
            word = (word << 8) | (at + i < offset + length ? quint8(data[at + i]) : 0);
        sum += word;
    }
    return sum;
}

} // namespace

bool renameFontFamily(QByteArray &font, const QString &from, const QString &to)
{
    if (from.size() != to.size() || font.size() < 12)
        return false;
    const int tables = readU16(font, 4);
    if (font.size() < 12 + 16 * qsizetype(tables))
        return false;
    qsizetype nameEntry = -1;
    qsizetype headOffset = -1;
    for (int i = 0; i < tables; ++i) {
        const qsizetype entry = 12 + 16 * qsizetype(i);
        const QByteArray tag = font.mid(entry, 4);
        if (tag == "name")
            nameEntry = entry;
        else if (tag == "head")
            headOffset = readU32(font, entry + 8);
    }
    if (nameEntry < 0 || headOffset < 0 || headOffset + 12 > font.size())
        return false;
    const qsizetype nameOffset = readU32(font, nameEntry + 8);
    const qsizetype nameLength = readU32(font, nameEntry + 12);
    if (nameOffset + nameLength > font.size() || nameLength < 6)
        return false;
    const int records = readU16(font, nameOffset + 2);
    const qsizetype strings = nameOffset + readU16(font, nameOffset + 4);
    if (6 + 12 * qsizetype(records) > nameLength)
        return false;

    // The Windows (UTF-16) names; PostScript's name has no blank.
    const auto utf16 = [](const QString &text) { return QByteArray(QStringEncoder(QStringEncoder::Utf16BE)(text)); };
    const QString fromPs = QString(from).remove(QLatin1Char(' '));
    const QString toPs = QString(to).remove(QLatin1Char(' '));
    const QList<QPair<QByteArray, QByteArray>> swaps{{utf16(from), utf16(to)}, {utf16(fromPs), utf16(toPs)}};
    bool renamed = false;
    for (int i = 0; i < records; ++i) {
        const qsizetype record = nameOffset + 6 + 12 * qsizetype(i);
        if (readU16(font, record) != 3)
            continue;
        const qsizetype length = readU16(font, record + 8);
        const qsizetype at = strings + readU16(font, record + 10);
        if (at + length > nameOffset + nameLength)
            return false;
        QByteArray name = font.mid(at, length);
        for (const auto &[old, replacement] : swaps) {
            if (name.contains(old)) {
                name.replace(old, replacement);
                renamed = true;
            }
        }
        font.replace(at, length, name);
    }
    if (!renamed)
        return false;
    // The checksums, so that no platform refuses the font as damaged.
    writeU32(font, nameEntry + 4, checksum(font, nameOffset, nameLength));
    writeU32(font, headOffset + 8, 0);
    writeU32(font, headOffset + 8, 0xB1B0AFBA - checksum(font, 0, font.size()));
    return true;
}

bool loadIconFont()
{
    static const bool loaded = [] {
        QFile file(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        QByteArray font;
        if (file.open(QIODevice::ReadOnly))
            font = file.readAll();
        // Under a name of its own: a system copy of the same family (Debian's
        // package installs it as TTF, WOFF and WOFF2) would otherwise be
        // picked instead, perhaps of another version, and the WOFF2 one costs
        // a decompression at every start.
        const bool renamed = renameFontFamily(font, QStringLiteral("Material Icons"), iconFontFamily());
        const int id = renamed ? QFontDatabase::addApplicationFontFromData(font) : -1;
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(iconFontFamily())) {
            qWarning("the bundled icon font could not be loaded; icons may be missing");
            return false;
        }
        return true;
    }();
    return loaded;
}

// Beside "Material Icons" in name order: where a text's own family is missing
// (Wine has no Segoe UI), Qt takes the first family in that order that draws
// it, and a name sorting early made this font the one for all text.
QString iconFontFamily() { return QStringLiteral("Material Glyph"); }

void setProgramIcon() { QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/brindle/brindle-256.png"))); }

} // namespace brindle
