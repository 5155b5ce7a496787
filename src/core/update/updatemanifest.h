// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include "version.h"

#include <optional>

// The version constants and the update manifest, without the network.
namespace brindle {

// The program's version constants; the name and build come from CMake.
struct AppVersionInfo {
    static constexpr const char *currentVersionName = BRINDLE_VERSION_NAME;
    static constexpr const char *buildLabel = "Release";
    static constexpr const char *releaseDate = "01:10 AM 01/08/2025";
    static constexpr int buildNumber = BRINDLE_BUILD_NUMBER;
};

// The maker's name, for the About dialog.
inline constexpr const char *makerName = "Zelmora";

QString updateHost();
QUrl manifestUrl();
QUrl setupUrl();

// A release on offer.
struct UpdateOffer {
    QString version;
    QString time;
};

// The largest manifest body read; a longer one is refused.
inline constexpr qint64 maxManifestBytes = 1024 * 1024;

// Body text by the Content-Type's charset: JSON without a charset is UTF-8,
// any other type without one (or an unknown charset) Latin-1. Throws
// Failure for a body that is not valid in that charset.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

// A JSON text as the console shows it: {key: value, ...} in the document's
// member order, texts unquoted. The text must be valid JSON.
QString describeJson(QStringView json);

// The offer in a decoded manifest, or nothing when its build is not newer.
// Throws Failure when the manifest's members have the wrong types.
std::optional<UpdateOffer> evaluateManifest(const QJsonValue &manifest);

// Decode, print and evaluate a manifest body (everything after the request).
std::optional<UpdateOffer> handleManifestBody(const QByteArray &body, const QByteArray &contentType);

} // namespace brindle

namespace brindle {
// The sentence that says where the program can be installed.
struct PlagformName {
    static QString getAltText();
};
} // namespace brindle
