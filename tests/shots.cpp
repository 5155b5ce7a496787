// Screenshots of every screen, for the README and for looking at the UI:
// run under Xvfb (scripts/screenshots). Not a test.
#include "activityconnectstate.h"
#include "discovery.h"
#include "testsupport.h"

#include <QImage>

using namespace brindle;

class StillDiscovery : public Discovery {
public:
    QCoro::Task<BrowseId> startBrowse(QString) override { co_return BrowseId(1); }
    QCoro::Task<> stopBrowse(BrowseId) override { co_return; }
    void publish(int port, QStringList addresses)
    {
        Q_EMIT serviceResolved(ResolvedService{"_adb-tls-connect._tcp", "Pixel 7", port, addresses});
    }
};

static void save(AppUnderTest &app, const QString &dir, const QString &name)
{
    QTest::qWait(700);
    app.window()->grabWindow().save(dir + "/" + name + ".png");
}

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QGuiApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", R"SH(
case "$1" in devices) printf 'List of devices attached\nR58M123ABC\tdevice\nemulator-5554\tdevice\n'; exit 0;; esac
if [ "$4 $5" = "pm list" ]; then for p in com.android.chrome com.example.notes com.google.android.gm org.mozilla.firefox com.spotify.music com.whatsapp; do echo "package:$p"; done; exit 0; fi
if [ "$4" = dumpsys ]; then printf '  Package [%s] (5f3c2a1):\n    codePath=/data/app/%s-1\n    versionCode=42 minSdk=24 targetSdk=34\n    versionName=3.1.0\n    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n' "$6" "$6"; exit 0; fi
)SH");
    StillDiscovery discovery;
    Discovery::setInstance(&discovery);

    AppUnderTest app;
    QTest::qWait(500);
    save(app, out, "main-screen");

    // The real open-file dialog, as the title button opens it.
    app.click("titleButton");
    save(app, out, "file-dialog");
    QTest::keyClick(app.window(), Qt::Key_Escape);
    QTest::qWait(400);

    app.click("selectDeviceAction");
    save(app, out, "device-picker");
    app.click("smallIconButton");
    QTest::qWait(400);

    app.click("installedAction");
    app.waitStackIdle();
    save(app, out, "installed-apps");
    for (QObject *row : findAll(app.window(), "packageRow")) {
        if (row->property("packageName").toString() == "com.example.notes") {
            app.click(qobject_cast<QQuickItem *>(row));
            break;
        }
    }
    save(app, out, "app-info");
    app.click("smallIconButton");
    QTest::qWait(400);
    app.click("backButton");
    app.waitStackIdle();

    app.click("connectAction");
    app.waitStackIdle();
    QTest::qWait(200);
    discovery.publish(37215, {"192.168.1.20", "fe80::1"});
    discovery.publish(40001, {"192.168.1.31"});
    save(app, out, "connect");
    app.click("backButton");
    app.waitStackIdle();

    QMetaObject::invokeMethod(app.find("homePage"), "showUpdate", Q_ARG(QVariant, "1.1.15"),
                              Q_ARG(QVariant, "02:00 PM 03/01/2026"));
    save(app, out, "update");
    app.click("updateClose");
    QTest::qWait(400);

    app.click("menuAction");
    QTest::qWait(400);
    app.click("infoMenuItem");
    save(app, out, "about");
    return 0;
}
