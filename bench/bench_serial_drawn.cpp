// SPDX-License-Identifier: Apache-2.0
// Start → the first frame whose app bar shows the selected device's serial,
// with an adb that reports one ready device at once: bench_serial_drawn SERIAL
#include "app.h"
#include "frameprobe.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>

#include <cstdlib>
#include <memory>

// Runs the whole application with a frame probe on its root window and quits once a drawn frame
// shows the serial from the command line. The probe's condition finds the title item by a
// depth-first search of the item tree, then compares its text at each frame. The exit code is 0
// when the serial was shown, 1 after ten seconds without it and 2 without an argument.
static QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root || root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_serial_drawn SERIAL\n");
        return 2;
    }
    const QString serial = QString::fromLocal8Bit(argv[1]);
    return runBrindle(argc, argv, [serial](QQmlApplicationEngine &engine) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return;
        struct Probe : FrameProbe {
            using FrameProbe::FrameProbe;
            void onShown() override { QCoreApplication::exit(0); }
        };
        // Kept between frames so the tree is searched only until the item is found; the QPointer
        // turns null if the item is destroyed, which starts the search again.
        auto button = std::make_shared<QPointer<QQuickItem>>();
        new Probe(window, [window, button, serial] {
            if (!*button)
                *button = findItem(window->contentItem(), QStringLiteral("titleButton"));
            return *button && (*button)->isVisible() && (*button)->property("text").toString() == serial;
        });
        QTimer::singleShot(10000, window, [] {
            std::fprintf(stderr, "the title never showed the serial\n");
            std::exit(1);
        });
    });
}
