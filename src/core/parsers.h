#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <stdexcept>

namespace brindle {

// An operation that cannot go on; the message says why, for the user.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A tool output that lacks what the program needs from it.
class ParseError : public Failure {
public:
    using Failure::Failure;
};

// A small map that keeps its entries in the order they were added.
class OrderedMap {
public:
    void insert(const QString &key, const QString &value);
    void reserve(qsizetype n) { m_entries.reserve(n); }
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

using ApkManifestInfo = OrderedMap;
using DevicePackageInfo = OrderedMap;

// Lines of a tool's output: cut at "\n", one "\r" before it dropped, so CRLF
// and LF give the same lines. The piece after a final line break is kept
// (it is empty), as a cut at every separator gives.
QList<QStringView> splitLines(QStringView text);

// Serials of the ready devices in `adb devices` output, in adb's order, with
// the lines that matched (for the console).
struct DeviceScan {
    QStringList serials;
    QStringList matchedLines;
};
DeviceScan parseDeviceList(QStringView output);

// Package names of `pm list package` output, in order, duplicates kept.
// The names stay in the output's own buffer: a list of 100,000 packages is
// one string and a table of spans, and a name is copied out only when shown.
class PackageList {
public:
    PackageList() = default;
    explicit PackageList(QString output);
    qsizetype size() const { return m_spans.size(); }
    bool isEmpty() const { return m_spans.isEmpty(); }
    QString at(qsizetype i) const { return m_text.mid(m_spans[i].first, m_spans[i].second); }
    QStringList names() const;

private:
    QString m_text;
    QList<QPair<qsizetype, qsizetype>> m_spans; // start, length
};
QStringList parsePackageList(QStringView output);

// Text after the first `key`, up to the first `terminator`, the key's next
// occurrence or the end. A terminator "\r\n" means the end of the line.
// std::nullopt when the key does not occur.
std::optional<QString> valueAfterKey(QStringView output, QStringView key, QStringView terminator);

// "packagename" and "version" of `aapt2 d xmltree` output, each only when its key occurs.
ApkManifestInfo getPackageInfor(QStringView output);

// The six values of a `dumpsys package` output. Only "versionCode=" is
// required; throws ParseError naming the package without it.
DevicePackageInfo parseDevicePackageInfo(QStringView output, const QString &packageName);

// True when `output` says the device does not know `packageName`.
bool reportsPackageNotFound(QStringView output, const QString &packageName);

// A version code: white space around, optional sign, decimal digits or hex
// digits after "0x"/"0X", signed 64-bit. std::nullopt for anything else.
std::optional<qint64> parseVersionCode(QStringView text);

// A valid Android package name: dot-separated segments of letters, digits
// and '_', each starting with a letter.
bool isValidPackageName(QStringView name);
// The error for a name that is not one.
QString refusedPackageName(const QString &name);

// An IPv4 address, ':' and a port 1..65535.
bool isValidEndpoint(QStringView endpoint);

// The adb arguments of one script line: cut at every single blank, empty
// pieces kept, a tab not cutting. Empty for a line of white space only.
QStringList scriptLineArguments(QStringView line);

// At most `limit` characters of a tool's output for the window (the console
// keeps it whole): laying out megabytes of text would freeze the window.
QString limitForDisplay(const QString &text, qsizetype limit = 20000);

} // namespace brindle
