#include "iconfont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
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

void setProgramIcon() { QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/brindle/brindle-256.png"))); }

} // namespace brindle
