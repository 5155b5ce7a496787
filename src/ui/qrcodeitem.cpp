// SPDX-License-Identifier: Apache-2.0
#include "qrcodeitem.h"

#include <QPainter>

// Encodes a text into a QR matrix when it changes and paints from that stored matrix. setText
// emits textChanged, whose handler here derives the implicit size and schedules a repaint; a
// colour change only repaints.
QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Module edges stay sharp.
    setAntialiasing(false);
    connect(this, &QrCodeItem::colorsChanged, this, [this] { update(); });
    connect(this, &QrCodeItem::textChanged, this, [this] {
        setImplicitSize(modules() * m_minimumModule, modules() * m_minimumModule);
        update();
    });
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // An empty text drops the matrix, so modules() gives 0 and paint() returns before it reads
    // m_matrix.
    m_matrix = text.isEmpty() ? std::nullopt : brindle::encodeQr(text);
    Q_EMIT textChanged();
}

void QrCodeItem::paint(QPainter *painter)
{
    const int across = modules();
    if (across == 0)
        return;
    // Whole pixels per module, centred; never under the minimum.
    const int side = int(std::min(width(), height()));
    // With 29 modules, a side of 200 gives 6 pixels each: a square of 174, offset by 13. A side of
    // 100 gives 3, raised to the default minimum of 4, so the square of 116 overhangs by 8 on each
    // side.
    const int module = std::max(m_minimumModule, side / across);
    const int offsetX = (int(width()) - module * across) / 2;
    const int offsetY = (int(height()) - module * across) / 2;
    painter->fillRect(QRect(offsetX, offsetY, module * across, module * across), m_light);
    for (int y = 0; y < m_matrix->size; ++y) {
        for (int x = 0; x < m_matrix->size; ++x) {
            if (m_matrix->dark(x, y))
                painter->fillRect(
                    QRect(offsetX + (x + quietZone) * module, offsetY + (y + quietZone) * module, module, module),
                    m_dark);
        }
    }
}
