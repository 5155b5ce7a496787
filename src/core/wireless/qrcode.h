// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace brindle {

// A QR code's modules, row by row, without the quiet zone.
struct QrMatrix {
    int size = 0;
    QByteArray modules; // size * size bytes, 1 for a dark module
    bool dark(int x, int y) const { return modules.at(y * size + x) != 0; }
};

// Encodes `text` as UTF-8 bytes at error correction level M; nothing when it
// does not fit in a QR code.
std::optional<QrMatrix> encodeQr(const QString &text);

} // namespace brindle
