// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/orderedmap.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// What the program reads from adb's output.
namespace brindle {

// Serials of the ready devices in `adb devices` output, in adb's order, with
// the lines that matched (for the console).
struct DeviceScan {
    QStringList serials;
    QStringList matchedLines;
    // Devices that are there but not ready ("unauthorized", "offline",
    // "no permissions (...)"): never selected, only explained.
    struct Waiting {
        QString serial;
        QString state;
    };
    QList<Waiting> waiting;
};

DeviceScan parseDeviceList(QStringView output);

// `adb track-devices` sends the device list at every change as a block: four
// hex digits giving the length in bytes, then that many bytes of
// "SERIAL<TAB>STATE" lines. Takes the first whole block off `buffer` and
// gives its list; nothing while the block is incomplete. Throws ParseError
// for a length that is not four hex digits.
std::optional<QString> takeTrackedDeviceList(QByteArray &buffer);

// The properties in `getprop` output: "[key]: [value]" lines; a value that
// holds line breaks goes on until its closing "]". Lines of another shape
// (warnings) are passed over; a key seen twice keeps its last value.
QMap<QString, QString> parseProperties(QStringView output);

// What the device desk shows of a device, from its properties.
struct DeviceIdentity {
    QString model;          // as the phone names itself, blanks kept
    QString androidVersion; // "14"
    QString apiLevel;       // "34"
};
DeviceIdentity deviceIdentity(const QMap<QString, QString> &properties);

// Each device's model in `adb devices -l` output, by serial: the value of
// its "model:" field as adb gives it (adb has already turned blanks and
// other signs into "_", which cannot be undone). A device without the
// field is left out.
QMap<QString, QString> parseDeviceModels(QStringView output);

// "SERIAL (state): what the user can do about it"; a long "no permissions
// (...)" state is cut to its first words, the advice says the rest.
QString describeWaitingDevice(const DeviceScan::Waiting &device);
// What the user can do about a device in `state` ("unauthorized", "offline", ...).
QString waitingDeviceAdvice(const QString &state);
// What to do when no device is there at all.
QString noDeviceAdvice();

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
    // Valid while the list lives.
    QStringView view(qsizetype i) const { return QStringView(m_text).mid(m_spans[i].first, m_spans[i].second); }
    QStringList names() const;
    // The same list with its names case-folded (the same length, so the
    // same spans): a search ignoring case then compares plain characters.
    PackageList caseFolded() const;
    // This list without the names that `other` holds, in this list's order.
    PackageList without(const PackageList &other) const;

private:
    QString m_text;
    QList<QPair<qsizetype, qsizetype>> m_spans; // start, length
};
QStringList parsePackageList(QStringView output);

// Text after the first `key`, up to the first `terminator`, the key's next
// occurrence or the end. A terminator "\r\n" means the end of the line.
// std::nullopt when the key does not occur.
std::optional<QString> valueAfterKey(QStringView output, QStringView key, QStringView terminator);

// The six values of a `dumpsys package` output, in this order: versionName,
// versionCode, minSdk, flags, codePath, targetSdk.
using DevicePackageInfo = OrderedMap;

// Only "versionCode=" is required (older Android leaves some of the others
// out); throws ParseError naming the package without it.
DevicePackageInfo parseDevicePackageInfo(QStringView output, const QString &packageName);

// True when `output` says the device does not know `packageName`.
bool reportsPackageNotFound(QStringView output, const QString &packageName);

} // namespace brindle
