// SPDX-License-Identifier: Apache-2.0
#include "updatecheck.h"

#include "tools/console.h"
#include "update/update.h"

#include <QPointer>

#include <optional>

using namespace brindle;

namespace {
// Looks for an update at the override address if one is set, else at manifestUrl(), and signals an
// offer. The override is shared by all instances and is read once, as run() starts, so it must be
// set before.
std::optional<QUrl> &manifestOverride()
{
    static std::optional<QUrl> url;
    return url;
}
} // namespace

void UpdateCheck::setManifestUrl(const QUrl &url) { manifestOverride() = url; }

QCoro::Task<> UpdateCheck::run()
{
    // An override holding an empty address still counts as set: it ends the check and does not
    // fall back to manifestUrl().
    const QUrl url = manifestOverride().value_or(manifestUrl());
    if (url.isEmpty())
        co_return;
    QPointer self(this);
    std::optional<UpdateOffer> offer;
    try {
        offer = co_await getUpdate(url);
    } catch (const std::exception &e) {
        // The check stays silent: the console only.
        printLine(QStringLiteral("Update check failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (self && offer)
        Q_EMIT updateAvailable(offer->version, offer->time);
}
