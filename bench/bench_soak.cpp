// Soak: 1,000 device scans and 1,000 package-list runs in one process against
// fake tools, resident memory sampled every 100 runs.
#include "activityappliststate.h"
#include "console.h"
#include "frameprobe.h"
#include "myhomepagestate.h"
#include "testsupport.h"

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    FakeTools fakes;
    fakes.putFirstOnPath();
    QFile f(fakes.dir() + "/adb");
    f.open(QIODevice::WriteOnly);
    f.write(
        "#!/bin/sh\ncase \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\nSER2\\tdevice\\n';;\n"
        "*) i=0; while [ $i -lt 200 ]; do echo package:com.example.app$i; i=$((i+1)); done;; esac\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    brindle::setConsoleEcho(false);

    MyHomePageState home;
    ActivityAppListState list;
    list.setSerial("SER1");
    std::printf("SOAK 0 %ld\n", residentKb());
    for (int i = 1; i <= runs; ++i) {
        awaitTask(home.checkDevice());
        awaitTask(list.loadApps());
        if (i % 100 == 0) {
            QCoreApplication::processEvents();
            std::printf("SOAK %d %ld\n", i, residentKb());
            std::fflush(stdout);
        }
    }
    return (home.deviceSerials().size() == 2 && list.packageNames().size() == 200) ? 0 : 1;
}
