// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QtGlobal>
#include <QList>
#include <QPair>
#include <QString>

// Material 3 dynamic colour: CAM16 / HCT, tonal palettes and the light
// tonal-spot scheme, built from the published colour science.
namespace brindle::color {

using Argb = quint32;

struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;
};

// sRGB -> HCT (hue and chroma of CAM16 in the standard sRGB viewing
// conditions, tone = CIE L*).
Hct hctFromArgb(Argb argb);
// The colour with that hue and tone and the chroma asked for, or the most
// chroma the sRGB gamut allows at that hue and tone.
Argb solveHct(double hue, double chroma, double tone);

double lstarFromArgb(Argb argb);

class TonalPalette {
public:
    TonalPalette(double hue, double chroma)
        : m_hue(hue)
        , m_chroma(chroma)
    { }
    Argb tone(double t) const { return solveHct(m_hue, m_chroma, t); }
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

// Every role of the Material 3 scheme, by name, in a fixed order.
struct Scheme {
    QList<QPair<QString, Argb>> roles;
    Argb role(const QString &name) const;
};

Scheme tonalSpotLight(Argb seed);

} // namespace brindle::color
