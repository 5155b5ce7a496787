// SPDX-License-Identifier: Apache-2.0
#include "tools/adboutput.h"

#include "tools/errors.h"
#include "tools/lines.h"

#include <QSet>

#include <algorithm>
#include <cctype>

namespace brindle {

// Turns the text adb prints into values: device lists, properties, models, package names and the
// fields of a package dump. The functions run no command; each works on the text it is handed, and
// the line-based ones walk it with forEachLine. takeTrackedDeviceList cuts one block off the
// caller's buffer, and the "SERIAL<TAB>STATE" text it gives has the shape parseDeviceList reads.
// PackageList keeps the whole output and marks the names in it by offset, which its other methods
// rely on. A malformed block length and a dump without a version code throw ParseError; other
// lines that do not fit are passed over.
DeviceScan parseDeviceList(QStringView output)
{
    DeviceScan scan;
    forEachLine(output, [&scan](QStringView line) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Drops lines without a tab (-1), such as a heading, and lines that start with one (0),
        // which have no serial.
        if (tab <= 0)
            return;
        const QStringView state = line.mid(tab + 1);
        if (state != u"device") {
            // A blank state or a second tab means this is no device line: "X\toffline" is kept as
            // waiting, "X\ta\tb" is not.
            if (!state.trimmed().isEmpty() && !state.contains(QLatin1Char('\t')))
                scan.waiting.append({line.left(tab).toString(), state.trimmed().toString()});
            return;
        }
        scan.serials.append(line.left(tab).toString());
        scan.matchedLines.append(scan.serials.last() + QStringLiteral("\tdevice"));
    });
    return scan;
}

std::optional<QString> takeTrackedDeviceList(QByteArray &buffer)
{
    // The length itself may still be arriving. The buffer stays untouched, so the caller can
    // append more bytes and call again.
    if (buffer.size() < 4)
        return std::nullopt;
    const QByteArray digits = buffer.left(4);
    // toInt alone would also take a sign or a "0x" prefix, so each of the four bytes must be a hex
    // digit first. The uchar cast keeps bytes above 127 in the range isxdigit accepts.
    bool ok = std::all_of(digits.cbegin(), digits.cend(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
    const int length = ok ? digits.toInt(&ok, 16) : 0;
    if (!ok)
        throw ParseError(QStringLiteral("adb track-devices sent a block without its length"));
    // The length counts bytes, not characters, so it is compared before decoding: "0015" is 21 and
    // needs 25 bytes in the buffer. "0000" is a whole block too and gives an empty list, not
    // nullopt.
    if (buffer.size() < 4 + length)
        return std::nullopt;
    const QString list = QString::fromUtf8(buffer.mid(4, length));
    // Only this block goes; a following one stays at the front, so a caller drains the buffer by
    // calling until nullopt.
    buffer.remove(0, 4 + length);
    return list;
}

QMap<QString, QString> parseProperties(QStringView output)
{
    QMap<QString, QString> properties;
    // key, value and open outlive a single line because a value may span several: "[a]: [x"
    // followed by "y]" gives "x\ny". A value still open when the output ends is never inserted.
    QString key;
    QString value;
    bool open = false; // inside a value that spans lines
    forEachLine(output, [&](QStringView line) {
        if (open) {
            value += u'\n';
            if (line.endsWith(u']')) {
                value += line.chopped(1);
                properties.insert(key, value);
                open = false;
            } else {
                value += line;
            }
            return;
        }
        if (!line.startsWith(u'['))
            return;
        const qsizetype close = line.indexOf(QLatin1String("]: ["));
        if (close < 1)
            return;
        // For "[a.b]: [14]" close is 4: the key is the 3 characters from 1, and the rest from 8 is
        // "14]", whose bracket is cut below.
        key = line.mid(1, close - 1).toString();
        const QStringView rest = line.mid(close + 4);
        if (rest.endsWith(u']')) {
            properties.insert(key, rest.chopped(1).toString());
        } else {
            value = rest.toString();
            open = true;
        }
    });
    return properties;
}

DeviceIdentity deviceIdentity(const QMap<QString, QString> &properties)
{
    // A missing property gives an empty field. Trimming takes blanks off the ends only, so those
    // inside a model name stay.
    DeviceIdentity identity;
    identity.model = properties.value(QStringLiteral("ro.product.model")).trimmed();
    identity.androidVersion = properties.value(QStringLiteral("ro.build.version.release")).trimmed();
    identity.apiLevel = properties.value(QStringLiteral("ro.build.version.sdk")).trimmed();
    return identity;
}

QMap<QString, QString> parseDeviceModels(QStringView output)
{
    QMap<QString, QString> models;
    forEachLine(output, [&models](QStringView line) {
        const QList<QStringView> fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 2)
            return;
        // The serial ends at the first blank or tab.
        QStringView serial = fields.first();
        // Splitting at blanks leaves a tab inside the first field: "X\tdevice" is cut to "X".
        if (const qsizetype tab = serial.indexOf(u'\t'); tab >= 0)
            serial = serial.left(tab);
        if (serial.isEmpty())
            return;
        for (QStringView field : fields.mid(1)) {
            // 6 is the length of "model:", so a field with nothing after the colon is skipped. The
            // first one with a value wins.
            if (field.startsWith(u"model:") && field.size() > 6) {
                models.insert(serial.toString(), field.mid(6).toString());
                break;
            }
        }
    });
    return models;
}

QString waitingDeviceAdvice(const QString &state)
{
    if (state == QLatin1String("unauthorized"))
        return QStringLiteral("accept the prompt on the phone");
    if (state == QLatin1String("offline"))
        return QStringLiteral("reconnect the cable or restart adb");
    // Matched by its start, since adb may add an explanation in brackets after these words.
    if (state.startsWith(QLatin1String("no permissions")))
        return QStringLiteral("this user may not open the device: add a udev rule (see the README)");
    if (state == QLatin1String("authorizing") || state == QLatin1String("connecting"))
        return QStringLiteral("wait a moment, then scan again");
    return QStringLiteral("not ready yet");
}

QString noDeviceAdvice()
{
    return QStringLiteral("connect a phone with USB debugging turned on, or pair one over Wi-Fi with \u201cConnect or "
                          "Pair new device\u201d");
}

QString describeWaitingDevice(const DeviceScan::Waiting &device)
{
    // "no permissions (...)" is shown as "no permissions"; the advice is still chosen from the
    // full state.
    const QString state = device.state.section(QStringLiteral(" ("), 0, 0);
    return QStringLiteral("%1 (%2): %3").arg(device.serial, state, waitingDeviceAdvice(device.state));
}

PackageList::PackageList(QString output)
    : m_text(std::move(output))
{
    static constexpr QStringView prefix = u"package:";
    const QStringView text(m_text);
    const QChar *base = text.data();
    forEachLine(text, [this, base](QStringView line) {
        // Spans are offsets from the start of m_text, not pointers, so they stay right when the
        // list is copied or moved. "package:a.b" at the start gives (8, 3); a bare "package:" is
        // skipped, so no name is empty.
        if (line.size() > prefix.size() && line.startsWith(prefix))
            m_spans.append({line.data() - base + prefix.size(), line.size() - prefix.size()});
    });
}

QStringList PackageList::names() const
{
    QStringList list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(at(i));
    return list;
}

PackageList PackageList::caseFolded() const
{
    PackageList folded;
    folded.m_text = m_text.toCaseFolded();
    folded.m_spans = m_spans;
    // Simple case folding keeps the length; were it ever not so, the spans would be wrong.
    if (folded.m_text.size() != m_text.size())
        return *this;
    return folded;
}

PackageList PackageList::without(const PackageList &other) const
{
    // The set holds views into the text of `other`, which outlives this call, so no name is
    // copied.
    QSet<QStringView> known;
    known.reserve(other.size());
    for (qsizetype i = 0; i < other.size(); ++i)
        known.insert(other.view(i));
    PackageList rest;
    // Sharing the full text lets the kept spans be taken over unchanged, at the price of holding
    // the removed names too.
    rest.m_text = m_text;
    for (qsizetype i = 0; i < size(); ++i) {
        if (!known.contains(view(i)))
            rest.m_spans.append(m_spans[i]);
    }
    return rest;
}

QStringList parsePackageList(QStringView output) { return PackageList(output.toString()).names(); }

std::optional<QString> valueAfterKey(QStringView output, QStringView key, QStringView terminator)
{
    const qsizetype at = output.indexOf(key);
    // An empty key would be found at 0, so it is refused explicitly.
    if (at < 0 || key.isEmpty())
        return std::nullopt;
    const qsizetype start = at + key.size();
    QStringView rest = output.mid(start);
    const qsizetype again = rest.indexOf(key);
    // Cut at the next key before looking for the terminator, so a value that lacks its terminator
    // cannot run into the following entry.
    if (again >= 0)
        rest = rest.left(again);

    if (terminator == u"\r\n") {
        rest = untilLineEnd(rest);
    } else if (!terminator.isEmpty()) {
        const qsizetype end = rest.indexOf(terminator);
        if (end >= 0)
            rest = rest.left(end);
    }
    return rest.toString();
}

DevicePackageInfo parseDevicePackageInfo(QStringView output, const QString &packageName)
{
    const auto value = [output](QStringView key, QStringView terminator) {
        return valueAfterKey(output, key, terminator);
    };
    // Only a missing key throws; "versionCode= " passes with an empty value. In "versionCode=34
    // minSdk=21 targetSdk=34" the first two values end at a blank and the last at the line end,
    // hence the different terminators.
    const auto versionCode = value(u"versionCode=", u" ");
    if (!versionCode)
        throw ParseError(
            QStringLiteral("package %1 was not found in the package dump (no versionCode)").arg(packageName));
    // Older Android leaves some of the others out: an empty value, not a failure.
    DevicePackageInfo info;
    info.insert(QStringLiteral("versionName"), value(u"versionName=", u"\r\n").value_or(QString()));
    info.insert(QStringLiteral("versionCode"), *versionCode);
    info.insert(QStringLiteral("minSdk"), value(u"minSdk=", u" ").value_or(QString()));
    info.insert(QStringLiteral("flags"), value(u"flags=[", u"]").value_or(QString()));
    info.insert(QStringLiteral("codePath"), value(u"codePath=", u"\r\n").value_or(QString()));
    info.insert(QStringLiteral("targetSdk"), value(u"targetSdk=", u"\r\n").value_or(QString()));
    return info;
}

bool reportsPackageNotFound(QStringView output, const QString &packageName)
{
    return output.contains(QString(QStringLiteral("Unable to find package: ") % packageName));
}

} // namespace brindle
