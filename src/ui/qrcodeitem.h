// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "wireless/qrcode.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QQmlEngine>

// Draws `text` as a QR code: dark modules on a light ground, a quiet zone of
// four modules, whole pixels per module (at least `minimumModulePixels`).
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor darkColor MEMBER m_dark NOTIFY colorsChanged)
    Q_PROPERTY(QColor lightColor MEMBER m_light NOTIFY colorsChanged)
    Q_PROPERTY(int minimumModulePixels MEMBER m_minimumModule NOTIFY textChanged)
    // Modules across, quiet zone included; 0 when there is no code.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);
    static constexpr int quietZone = 4;

    QString text() const { return m_text; }
    void setText(const QString &text);
    int modules() const { return m_matrix ? m_matrix->size + 2 * quietZone : 0; }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void colorsChanged();

private:
    QString m_text;
    std::optional<brindle::QrMatrix> m_matrix;
    QColor m_dark = Qt::black;
    QColor m_light = Qt::white;
    int m_minimumModule = 4;
};
