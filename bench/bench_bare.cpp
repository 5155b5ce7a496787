// SPDX-License-Identifier: Apache-2.0
// The baseline for start-up and idle memory: a bare Qt Quick Material window
// with an app bar.
#include "frameprobe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"QML(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 960; height: 640; visible: true; title: "Bare"
    Material.theme: Material.Light
    header: ToolBar {
        Label { text: "Bare window"; anchors.verticalCenter: parent.verticalCenter; x: 16 }
    }
}
)QML");
    probeFirstFrame(qobject_cast<QQuickWindow *>(engine.rootObjects().value(0)));
    return QGuiApplication::exec();
}
