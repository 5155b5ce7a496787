// SPDX-License-Identifier: Apache-2.0
#include "theme/colorscheme.h"

#include <QTest>

using namespace brindle::color;

// Checks the colour arithmetic behind the theme, from single conversions up to whole schemes.
// Fixed values pin down one seed and the light scheme built from it, while two sweeps test
// properties that must hold for many colours: converting there and back loses nothing, and a
// solved colour keeps the tone that was asked for. A last test builds a scheme from a grey seed
// and looks at its roles. The tests share no state and can run in any order.
class TestColorScheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seedHct();
    void baselineScheme_data();
    void baselineScheme();
    void roundTripOnAGrid();
    void solvedToneIsTheAskedTone();
    void everyRoleIsThere();
};

// Drops the alpha byte and pads to six digits, so 0xFF00A0FF becomes "#00A0FF".
static QString hex(Argb argb) { return QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

void TestColorScheme::seedHct()
{
    const Hct hct = hctFromArgb(0xFF6750A4);
    // Scaling by 100 and rounding compares two decimals as integers: hue 298.98, chroma 47.86 and
    // tone 40.08.
    QCOMPARE(qRound(hct.hue * 100), 29898);
    QCOMPARE(qRound(hct.chroma * 100), 4786);
    QCOMPARE(qRound(hct.tone * 100), 4008);
}

void TestColorScheme::baselineScheme_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    const QList<QPair<QString, QString>> published{
        {"primary", "#65558F"},
        {"onPrimary", "#FFFFFF"},
        {"primaryContainer", "#E9DDFF"},
        {"onPrimaryContainer", "#4D3D75"},
        {"inversePrimary", "#CFBDFE"},
        {"secondary", "#625B71"},
        {"tertiary", "#7E5260"},
        {"surface", "#FDF7FF"},
        {"onSurface", "#1D1B20"},
        {"outline", "#7A757F"},
        {"surfaceContainerHigh", "#ECE6EE"},
    };
    // Each role becomes a row of its own, so one wrong colour is reported by name and does not
    // hide the others.
    for (const auto &[role, expected] : published)
        QTest::newRow(qPrintable(role)) << role << expected;
}

void TestColorScheme::baselineScheme()
{
    QFETCH(QString, role);
    QFETCH(QString, expected);
    // Static, so the scheme is computed once and shared by all the rows.
    static const Scheme scheme = tonalSpotLight(0xFF6750A4);
    QCOMPARE(hex(scheme.role(role)), expected);
}

void TestColorScheme::roundTripOnAGrid()
{
    // sRGB -> HCT -> sRGB gives the colour back, for a coarse grid of the cube.
    for (int r = 0; r <= 255; r += 51) {
        for (int g = 0; g <= 255; g += 51) {
            for (int b = 0; b <= 255; b += 51) {
                // The alpha byte is set to FF because the whole value is compared below; 51, 102
                // and 255 make 0xFF3366FF.
                const Argb argb = 0xFF000000u | (Argb(r) << 16) | (Argb(g) << 8) | Argb(b);
                const Hct hct = hctFromArgb(argb);
                const Argb back = solveHct(hct.hue, hct.chroma, hct.tone);
                // Equality is exact: being off by one in a single channel fails.
                QVERIFY2(back == argb, qPrintable(hex(argb) + " came back as " + hex(back)));
            }
        }
    }
}

void TestColorScheme::solvedToneIsTheAskedTone()
{
    // Chroma is what gives way to the gamut; the tone must hold.
    for (double hue = 0; hue < 360; hue += 30) {
        for (double tone : {5.0, 20.0, 40.0, 50.0, 80.0, 90.0, 98.0}) {
            // The largest chroma is more than sRGB can show at many of these hues and tones, which
            // forces the solver to reduce it.
            for (double chroma : {8.0, 36.0, 120.0}) {
                const Argb argb = solveHct(hue, chroma, tone);
                const double got = lstarFromArgb(argb);
                // The tone is measured on the finished 8-bit colour, so half a unit is left for
                // rounding.
                QVERIFY2(qAbs(got - tone) < 0.5,
                         qPrintable(QStringLiteral("h %1 c %2 t %3 -> %4").arg(hue).arg(chroma).arg(tone).arg(got)));
                // The chroma actually reached decides whether the hue is judged, not the one asked
                // for, which may have been cut down.
                const Hct hct = hctFromArgb(argb);
                // 8-bit rounding moves the hue of weak colours; judge the strong ones.
                if (hct.chroma > 15.0 && tone > 10 && tone < 95) {
                    // The remainder takes the short way round the circle: 359 against 0 counts as
                    // 1 degree, not 359.
                    const double dh = qAbs(std::remainder(hct.hue - hue, 360.0));
                    QVERIFY2(dh < 4.0,
                             qPrintable(QStringLiteral("hue %1 -> %2 (c %3 t %4)")
                                            .arg(hue)
                                            .arg(hct.hue)
                                            .arg(hct.chroma)
                                            .arg(tone)));
                }
            }
        }
    }
}

void TestColorScheme::everyRoleIsThere()
{
    // A grey seed has equal channels and next to no chroma, which makes it the hard case for the
    // accent colours.
    const Scheme scheme = tonalSpotLight(0xFF9E9E9E);
    // A role added to the scheme is covered only once its name is added here. Zero is taken to
    // mean a missing role; opaque black, 0xFF000000, still passes.
    const QStringList roles{"primary",
                            "onPrimary",
                            "primaryContainer",
                            "onPrimaryContainer",
                            "inversePrimary",
                            "secondary",
                            "onSecondary",
                            "secondaryContainer",
                            "onSecondaryContainer",
                            "tertiary",
                            "onTertiary",
                            "tertiaryContainer",
                            "onTertiaryContainer",
                            "error",
                            "onError",
                            "errorContainer",
                            "onErrorContainer",
                            "background",
                            "onBackground",
                            "surface",
                            "onSurface",
                            "surfaceVariant",
                            "onSurfaceVariant",
                            "surfaceDim",
                            "surfaceBright",
                            "surfaceContainerLowest",
                            "surfaceContainerLow",
                            "surfaceContainer",
                            "surfaceContainerHigh",
                            "surfaceContainerHighest",
                            "inverseSurface",
                            "inverseOnSurface",
                            "outline",
                            "outlineVariant",
                            "shadow",
                            "scrim",
                            "surfaceTint",
                            "primaryFixed",
                            "primaryFixedDim",
                            "onPrimaryFixed",
                            "onPrimaryFixedVariant"};
    for (const QString &role : roles)
        QVERIFY2(scheme.role(role) != 0, qPrintable(role));
    // The grey seed still has a hue; its palettes must not collapse to grey
    // for the accent roles, and the neutral ones stay near grey.
    const Hct primary = hctFromArgb(scheme.role("primary"));
    QVERIFY(primary.chroma > 20);
    QVERIFY(hctFromArgb(scheme.role("surface")).chroma < 8);
    // Tone 100 is pure white.
    QCOMPARE(hctFromArgb(scheme.role("onPrimary")).tone, 100.0);
}

// No application object is created, as the tests only compute and need no event loop.
QTEST_APPLESS_MAIN(TestColorScheme)
#include "tst_colorscheme.moc"
