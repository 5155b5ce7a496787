// SPDX-License-Identifier: Apache-2.0
#include "wireless/qrcode.h"

#include <qrencode.h>

#include <memory>

namespace brindle {

std::optional<QrMatrix> encodeQr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // 8-bit mode keeps the text exactly; the alphanumeric mode would upper-case it.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.modules.resize(qsizetype(code->width) * code->width);
    for (qsizetype i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = char(code->data[i] & 1);
    return matrix;
}

} // namespace brindle
