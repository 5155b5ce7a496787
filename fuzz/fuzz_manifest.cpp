// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the update manifest: charset decoding, JSON, the
// console description and the checks. The first line is the Content-Type.
#include "tools/console.h"
#include "update/updatemanifest.h"
#include "tools/adboutput.h"
#include "install/apkmanifest.h"
#include "tools/errors.h"
#include "tools/lines.h"
#include "tools/validation.h"
#include "install/versioncode.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    brindle::setConsoleEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nl = input.indexOf('\n');
    const QByteArray contentType = nl < 0 ? QByteArray("application/json") : input.left(nl);
    const QByteArray body = nl < 0 ? input : input.mid(nl + 1);
    try {
        const auto offer = brindle::handleManifestBody(body, contentType);
        (void)offer;
    } catch (const brindle::Failure &) { }
    return 0;
}
