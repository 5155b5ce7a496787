#include "app.h"

#include "iconfont.h"
#include "toolrunner.h"

#include <QApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

Q_IMPORT_QML_PLUGIN(BrindlePlugin)

int runBrindle(int argc, char *argv[], const std::function<void(QQmlApplicationEngine &)> &loaded)
{
    // A QApplication: the open-file dialog falls back to Qt Widgets' one.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brindle"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brindle"));
    QGuiApplication::setDesktopFileName(QStringLiteral("brindle"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    brindle::loadIconFont();

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Brindle/Main.qml")));
    if (loaded)
        loaded(engine);
    const int code = QApplication::exec();
    brindle::endRunningTools();
    return code;
}
