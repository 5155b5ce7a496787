// SPDX-License-Identifier: Apache-2.0
// Start-up and idle memory: Brindle up to its first frame and at rest.
#include "app.h"
#include "frameprobe.h"

#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    return runBrindle(argc, argv, [](QQmlApplicationEngine &engine) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0)))
            probeFirstFrame(window);
    });
}
