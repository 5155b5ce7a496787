// SPDX-License-Identifier: Apache-2.0
#include "theme.h"

#include "theme/colorscheme.h"
#include "iconfont.h"

#include <QFontDatabase>

namespace {

// Answers the colour and font lookups of QML. Colours come from one light scheme, which the first
// lookup builds from Theme::seed and later ones share.
QColor toQColor(brindle::color::Argb argb) { return QColor::fromRgba(argb); }

const brindle::color::Scheme &scheme()
{
    // A local static is initialised once, even when threads race for the first call.
    static const brindle::color::Scheme s = brindle::color::tonalSpotLight(Theme::seed);
    return s;
}

} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent)
{ }

QColor Theme::role(const QString &name) const { return toQColor(scheme().role(name)); }

QString Theme::monospaceFamily() const { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

QString Theme::iconFamily() const { return brindle::iconFontFamily(); }
