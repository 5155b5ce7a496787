// SPDX-License-Identifier: Apache-2.0
#include "theme/colorscheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brindle::color {

namespace {

constexpr double pi = std::numbers::pi;

// fmod keeps the sign of its input, so a negative remainder needs one more turn: -30 stays -30 and
// becomes 330, while 400 becomes 40.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

// --- sRGB, XYZ and L* ---

double linearized(int channel)
{
    // Takes an 8-bit channel to linear light on a 0..100 scale. Channel 10 is 0.0392 and takes the
    // straight segment, giving about 0.30; channel 11 is 0.0431 and takes the power curve.
    const double n = channel / 255.0;
    if (n <= 0.040449936)
        return n / 12.92 * 100.0;
    return std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

double delinearizedUnit(double linear)
{
    const double n = linear / 100.0;
    // Slightly negative values, which inGamut lets through, also end here; the power below would
    // turn them into NaN.
    if (n <= 0.0031308)
        return n * 12.92;
    return 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
}

int delinearized(double linear)
{
    const double v = std::round(delinearizedUnit(linear) * 255.0);
    // Clamped before the cast, so that a value just outside the gamut cannot leave 0..255.
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// The rows give X, Y and Z. The middle row sums to 1, so a grey's Y equals its linear channel
// value.
constexpr double srgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
// The inverse of srgbToXyz, up to rounding; change the two only together.
constexpr double xyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};
// XYZ of sRGB white on the 0..100 scale, which is 100 times the row sums of srgbToXyz.
constexpr double whiteD65[3] = {95.047, 100.0, 108.883};

constexpr double labE = 216.0 / 24389.0;
constexpr double labKappa = 24389.0 / 27.0;

// The two branches meet at labE: the cube root gives 6/29, and the line gives (8 + 16) / 116, the
// same value. labInvF relies on this when it tests the cube against labE.
double labF(double t) { return t > labE ? std::cbrt(t) : (labKappa * t + 16.0) / 116.0; }
double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > labE ? ft3 : (116.0 * ft - 16.0) / labKappa;
}

// L* 50 gives 66 / 116 = 0.569, whose cube is 0.184, so Y is about 18.4.
double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

// Alpha is always opaque. Each channel must already be 0..255, or its bits would spill into the
// neighbouring channel.
Argb argbFromRgb(int r, int g, int b) { return 0xFF000000u | (Argb(r) << 16) | (Argb(g) << 8) | Argb(b); }

Argb argbFromLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    // One value serves all three channels because the linear channels of a grey equal its Y.
    const int c = delinearized(y);
    return argbFromRgb(c, c, c);
}

// --- CAM16 viewing conditions (standard for sRGB) ---

constexpr double camMatrix[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};
// The inverse of camMatrix, up to rounding; xyzFromJch undoes camFromXyz only while the two match.
constexpr double camInverse[3][3] = {
    {1.86206786, -1.01125463, 0.14918677},
    {0.38752654, 0.62144744, -0.00897398},
    {-0.01584150, -0.03412294, 1.04996444},
};

// Constants that depend on the viewing setup alone, not on a colour. Both conversion directions
// read them, so a change here moves both alike.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    double rgbD[3];

    ViewingConditions()
    {
        // With Y about 18.4 for L* 50 this comes to about 11.7.
        const double adaptingLuminance = 200.0 / pi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        double rgbW[3];
        for (int i = 0; i < 3; ++i)
            rgbW[i] = camMatrix[i][0] * whiteD65[0] + camMatrix[i][1] * whiteD65[1] + camMatrix[i][2] * whiteD65[2];
        const double f = 0.8 + surround / 10.0;
        // Surround 2 gives f = 1.0, so the first branch applies and c is 0.69; the other branch
        // serves a darker surround.
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        // Blends between no adaptation (d = 0, factor 1) and full adaptation to the white point (d
        // = 1, factor 100 / rgbW).
        for (int i = 0; i < 3; ++i)
            rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        flRoot = std::pow(fl, 0.25);
        n = yFromLstar(backgroundLstar) / whiteD65[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        double rgbA[3];
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * af / (af + 27.13);
        }
        // The same sum that camFromXyz forms as p2 * nbb, taken for white. Their ratio is
        // therefore 1 for white, which puts white at J = 100.
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    }
};

const ViewingConditions &vc()
{
    // Built on the first call, and then shared by all conversions.
    static const ViewingConditions conditions;
    return conditions;
}

struct Cam {
    double hue, chroma, j;
};

Cam camFromXyz(const double xyz[3])
{
    const ViewingConditions &v = vc();
    double rgbA[3];
    for (int i = 0; i < 3; ++i) {
        const double cone = camMatrix[i][0] * xyz[0] + camMatrix[i][1] * xyz[1] + camMatrix[i][2] * xyz[2];
        const double dd = v.rgbD[i] * cone;
        // The power is taken of the absolute value, because a cone response can be negative;
        // signum puts the sign back on the next line.
        const double af = std::pow(v.fl * std::fabs(dd) / 100.0, 0.42);
        rgbA[i] = signum(dd) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / pi);
    const double ac = p2 * v.nbb;
    const double j = 100.0 * std::pow(ac / v.aw, v.c * v.z);
    // The added full turn does not change the cosine, so xyzFromJch can use the hue as it stands
    // and still match.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * v.nc * v.ncb;
    // The 0.305 keeps the divisor above zero for black, where u is 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, v.n), 0.73);
    const double chroma = alpha * std::sqrt(j / 100.0);
    return {hue, chroma, j};
}

// CAM16 J, C, h -> XYZ.
void xyzFromJch(double j, double chroma, double hue, double out[3])
{
    const ViewingConditions &v = vc();
    // Avoids dividing by zero at J = 0. With alpha 0, t and gamma are 0 too, so a and b vanish and
    // the result is achromatic.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, v.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * pi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = v.aw * std::pow(j / 100.0, 1.0 / v.c / v.z);
    const double p1 = eHue * (50000.0 / 13.0) * v.nc * v.ncb;
    const double p2 = ac / v.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    // Solves the forward formula for t backwards, giving the length of the vector (a, b) along the
    // known hue.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rgbA[3] = {
        (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
        (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0,
    };
    double rgbF[3];
    for (int i = 0; i < 3; ++i) {
        // Undoes the compression in camFromXyz, which stays below 400. A larger response would
        // make the quotient negative, and max turns that into 0 before the fractional power.
        const double base = std::max(0.0, 27.13 * std::fabs(rgbA[i]) / (400.0 - std::fabs(rgbA[i])));
        const double cone = signum(rgbA[i]) * (100.0 / v.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = cone / v.rgbD[i];
    }
    for (int i = 0; i < 3; ++i)
        out[i] = camInverse[i][0] * rgbF[0] + camInverse[i][1] * rgbF[1] + camInverse[i][2] * rgbF[2];
}

// Does not clamp: channels below 0 or above 100 are how inGamut recognises a colour that sRGB
// cannot show.
void linearRgbFromXyz(const double xyz[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = xyzToSrgb[i][0] * xyz[0] + xyzToSrgb[i][1] * xyz[1] + xyzToSrgb[i][2] * xyz[2];
}

// J for which the colour of (J, chroma, hue) has luminance `y`; Y grows
// with J. Newton's method from J = L*, falling back to bisection when a
// step leaves the bracket.
double jForY(double chroma, double hue, double y)
{
    double xyz[3];
    double lo = 0.0;
    double hi = 100.0;
    // Chromatic colours may need J above 100 to reach y. Each miss also raises lo, as that J is
    // known to be too small; eight steps take hi to about 596.
    for (int i = 0; i < 8; ++i) {
        xyzFromJch(hi, chroma, hue, xyz);
        if (xyz[1] >= y)
            break;
        lo = hi;
        hi *= 1.25;
    }
    double j = std::clamp(lstarFromY(y), lo, hi);
    for (int i = 0; i < 40; ++i) {
        xyzFromJch(j, chroma, hue, xyz);
        const double f = xyz[1] - y;
        if (std::fabs(f) < 1e-9)
            break;
        // The bracket shrinks before the next step is chosen, so the midpoint fallback always
        // halves the newest interval.
        if (f < 0)
            lo = j;
        else
            hi = j;
        // Slope from a small step; Y is smooth in J.
        const double h = std::max(1e-6, j * 1e-6);
        double xyz2[3];
        xyzFromJch(j + h, chroma, hue, xyz2);
        const double slope = (xyz2[1] - xyz[1]) / h;
        double next = slope > 0 ? j - f / slope : (lo + hi) / 2.0;
        // Written as a negation so that a NaN step also falls back to the midpoint.
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2.0;
        if (std::fabs(next - j) < 1e-10)
            break;
        j = next;
    }
    return j;
}

bool inGamut(const double linear[3])
{
    // Far below one 8-bit step, so rounding hides it.
    constexpr double eps = 0.005;
    for (int i = 0; i < 3; ++i) {
        if (linear[i] < -eps || linear[i] > 100.0 + eps)
            return false;
    }
    return true;
}

// Linear sRGB of (hue, chroma) at luminance y.
void linearAt(double hue, double chroma, double y, double linear[3])
{
    // Finding J anew for each chroma holds the luminance at y, so lowering chroma in solveHct does
    // not shift the tone.
    const double j = jForY(chroma, hue, y);
    double xyz[3];
    xyzFromJch(j, chroma, hue, xyz);
    linearRgbFromXyz(xyz, linear);
}

} // namespace

double lstarFromArgb(Argb argb)
{
    const double r = linearized((argb >> 16) & 0xFF);
    const double g = linearized((argb >> 8) & 0xFF);
    const double b = linearized(argb & 0xFF);
    // Only the Y row is needed, so no CAM16 work is done; the alpha bits are ignored.
    return lstarFromY(srgbToXyz[1][0] * r + srgbToXyz[1][1] * g + srgbToXyz[1][2] * b);
}

Hct hctFromArgb(Argb argb)
{
    const double lin[3] = {linearized((argb >> 16) & 0xFF), linearized((argb >> 8) & 0xFF), linearized(argb & 0xFF)};
    double xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = srgbToXyz[i][0] * lin[0] + srgbToXyz[i][1] * lin[1] + srgbToXyz[i][2] * lin[2];
    const Cam cam = camFromXyz(xyz);
    // The tone is L* taken from Y, not the CAM16 J. solveHct expects the same scale.
    return {cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

Argb solveHct(double hue, double chroma, double tone)
{
    hue = sanitizeDegrees(hue);
    // Almost no chroma means a grey, and a tone at either end means black or white, so hue and
    // chroma have no say and the search is skipped.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double y = yFromLstar(tone);

    double linear[3];
    linearAt(hue, chroma, y, linear);
    if (!inGamut(linear)) {
        // The most chroma the gamut holds at this hue and luminance.
        double lo = 0.0;
        double hi = chroma;
        double best[3];
        // Starts from the grey of this luminance, so there is a result even when no tried chroma
        // fits.
        linearAt(hue, 0.0, y, best);
        // lo stays at a chroma that fits and hi at one that does not. From a chroma of 36, 24
        // halvings leave an interval of about 0.000002.
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2.0;
            double candidate[3];
            linearAt(hue, mid, y, candidate);
            if (inGamut(candidate)) {
                lo = mid;
                std::copy(candidate, candidate + 3, best);
            } else {
                hi = mid;
            }
        }
        std::copy(best, best + 3, linear);
    }
    return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

Argb Scheme::role(const QString &name) const
{
    for (const auto &[role, argb] : roles) {
        if (role == name)
            return argb;
    }
    // An unknown name gives 0, whose alpha is 0; argbFromRgb never produces such a value. Names
    // are compared exactly, case included.
    return 0;
}

Scheme tonalSpotLight(Argb seed)
{
    // Only the hue of the seed is used, so two seeds that differ just in chroma or tone give
    // nearly the same scheme.
    const double hue = hctFromArgb(seed).hue;
    const TonalPalette p(hue, 36.0);
    const TonalPalette s(hue, 16.0);
    // Turned by 60 degrees and wrapped: a seed hue of 330 becomes 390 and then 30.
    const TonalPalette t(sanitizeDegrees(hue + 60.0), 24.0);
    const TonalPalette n(hue, 6.0);
    const TonalPalette nv(hue, 8.0);
    // Independent of the seed, so the error roles are the same in every scheme.
    const TonalPalette e(25.0, 84.0);

    Scheme scheme;
    const auto add = [&scheme](const char *name, Argb argb) { scheme.roles.append({QString::fromLatin1(name), argb}); };
    // Read as L*, tones 40 and 100 have Y of about 11.3 and 100, a contrast of 105 / 16.3, or
    // roughly 6.5 to 1. Moving one tone of such a pair changes how readable its text is.
    add("primary", p.tone(40));
    add("onPrimary", p.tone(100));
    add("primaryContainer", p.tone(90));
    add("onPrimaryContainer", p.tone(30));
    add("inversePrimary", p.tone(80));
    add("primaryFixed", p.tone(90));
    add("primaryFixedDim", p.tone(80));
    add("onPrimaryFixed", p.tone(10));
    add("onPrimaryFixedVariant", p.tone(30));
    add("secondary", s.tone(40));
    add("onSecondary", s.tone(100));
    add("secondaryContainer", s.tone(90));
    add("onSecondaryContainer", s.tone(30));
    add("secondaryFixed", s.tone(90));
    add("secondaryFixedDim", s.tone(80));
    add("onSecondaryFixed", s.tone(10));
    add("onSecondaryFixedVariant", s.tone(30));
    add("tertiary", t.tone(40));
    add("onTertiary", t.tone(100));
    add("tertiaryContainer", t.tone(90));
    add("onTertiaryContainer", t.tone(30));
    add("tertiaryFixed", t.tone(90));
    add("tertiaryFixedDim", t.tone(80));
    add("onTertiaryFixed", t.tone(10));
    add("onTertiaryFixedVariant", t.tone(30));
    add("error", e.tone(40));
    add("onError", e.tone(100));
    add("errorContainer", e.tone(90));
    add("onErrorContainer", e.tone(30));
    add("background", n.tone(98));
    add("onBackground", n.tone(10));
    add("surface", n.tone(98));
    add("onSurface", n.tone(10));
    add("surfaceVariant", nv.tone(90));
    add("onSurfaceVariant", nv.tone(30));
    add("surfaceDim", n.tone(87));
    add("surfaceBright", n.tone(98));
    // The container steps run from lightest to darkest, 100, 96, 94, 92 and 90, so "highest" is
    // the darkest in this light scheme.
    add("surfaceContainerLowest", n.tone(100));
    add("surfaceContainerLow", n.tone(96));
    add("surfaceContainer", n.tone(94));
    add("surfaceContainerHigh", n.tone(92));
    add("surfaceContainerHighest", n.tone(90));
    // The inverse roles swap light and dark: a tone 20 surface carries tone 95 text, and
    // inversePrimary uses 80 instead of 40.
    add("inverseSurface", n.tone(20));
    add("inverseOnSurface", n.tone(95));
    add("outline", nv.tone(50));
    add("outlineVariant", nv.tone(80));
    add("shadow", n.tone(0));
    add("scrim", n.tone(0));
    // The same tone as "primary"; change both together to keep them equal.
    add("surfaceTint", p.tone(40));
    return scheme;
}

} // namespace brindle::color
