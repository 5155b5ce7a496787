#include "iconfont.h"

#include <QFontDatabase>
#include <QStringList>
#include <QtGlobal>

namespace brindle {

bool loadIconFont()
{
    static const bool loaded = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(QLatin1String("Material Icons"))) {
            qWarning("the bundled Material Icons font could not be loaded; icons may be missing");
            return false;
        }
        return true;
    }();
    return loaded;
}

} // namespace brindle
