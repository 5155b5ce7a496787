// SPDX-License-Identifier: Apache-2.0
#include "update/update.h"

#include "tools/console.h"
#include "tools/errors.h"
#include "tools/platform.h"
#include "version.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QCoroSignal>

#include <memory>

namespace brindle {

// Builds the HTTPS addresses of the update manifest and the installer, and fetches the manifest
// without blocking the event loop. getUpdate collects the body up to a size cap, sorts out
// transport failures, then hands body and Content-Type to handleManifestBody, which decides
// whether there is an offer. For the installer only the address is made.
QString updateHost() { return QStringLiteral(BRINDLE_UPDATE_HOST); }

QUrl manifestUrl()
{
    return QUrl(QStringLiteral("https://") + updateHost()
                + QStringLiteral("/apps/com.zelmora.brindle/windows/manifest.json"));
}

QUrl setupUrl()
{
    return QUrl(QStringLiteral("https://") + updateHost()
                + QStringLiteral("/apps/com.zelmora.brindle/windows/WindowsSetup.exe"));
}

QCoro::Task<std::optional<UpdateOffer>> getUpdate(QUrl manifest)
{
    QNetworkAccessManager network;
    QNetworkRequest request(manifest);
    std::unique_ptr<QNetworkReply> reply(network.get(request));

    // Read as it arrives and stop past the cap: the body comes from the network.
    QByteArray body;
    bool tooLarge = false;
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &body, &tooLarge] {
        // Asks for one byte past the cap at most, which is enough to tell a body that is too large
        // from one that fits exactly.
        body += raw->read(maxManifestBytes + 1 - body.size());
        if (body.size() > maxManifestBytes && !tooLarge) {
            tooLarge = true;
            raw->abort();
        }
    });
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    // Checked before the network error, since abort() itself leaves the reply with one.
    if (tooLarge)
        throw Failure(QStringLiteral("the manifest is larger than %1 bytes; not read").arg(maxManifestBytes));
    if (reply->bytesAvailable() > 0 && body.size() <= maxManifestBytes)
        body += reply->read(maxManifestBytes + 1 - body.size());

    // An HTTP error status still carries a body, which is judged like any other.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !answered)
        throw Failure(QStringLiteral("cannot fetch %1: %2").arg(manifest.toString(), reply->errorString()));
    co_return handleManifestBody(body, reply->rawHeader("Content-Type"));
}

} // namespace brindle

namespace brindle {

QString PlagformName::getAltText() { return platform::installableOn(); }

} // namespace brindle
