// SPDX-License-Identifier: Apache-2.0
// Screenshots of the Logcat window through the real adb and the fake device,
// under Xvfb (scripts/screenshots): one with a query, one with a crash. Not a test.
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>

// Feeds a made-up log through a fake device into the Logcat window and saves three pictures under
// different queries. The fixture holds a history, shown at once, and a script that waits at a gate
// until main has set the first query and opens it. Each step waits for a property of the UI to
// show that the data has arrived. Most waits only warn when they run out; a device that fails to
// start or a window that never opens makes the exit code 1.
static QJsonObject line(const QString &process, const QString &level, const QString &tag, const QString &message)
{
    return QJsonObject{{"process", process}, {"level", level}, {"tag", tag}, {"msg", message}};
}

// The next frame of `window`, saved, once the list shows its end.
static void save(QQuickWindow *window, const QString &path)
{
    QObject *list = findAll(window, "logcatList").value(0);
    if (!QTest::qWaitFor([&] { return list->property("atEnd").toBool(); }))
        qWarning("logcatshots: the list is not at its end for %s", qPrintable(path));
    // The spy listens before update() asks for a frame, so a frame swapped straight away is
    // counted too.
    QSignalSpy frame(window, &QQuickWindow::frameSwapped);
    window->update();
    if (!frame.wait())
        qWarning("logcatshots: no frame for %s", qPrintable(path));
    window->grabWindow().save(path);
}

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // A morning on a phone: a few apps, every level, one app restarting.
    QJsonArray history;
    const QStringList tags{"ActivityThread", "NoteList", "NoteSync", "OkHttp", "Choreographer", "RenderThread"};
    // The three cycles have different lengths, so apps, levels and tags mix. Number 7 has level E,
    // process com.example.notes (7 % 3 is 1) and tag NoteList (7 % 6 is 1), and reads "event 7:
    // sync failed: HTTP 503".
    for (int i = 0; i < 60; ++i) {
        const QString level = QString("VDIIIDWE").at(i % 8);
        const QString process = i % 3 == 0 ? "com.example.reader" : "com.example.notes";
        history.append(line(process, level, tags.at(i % tags.size()),
                            QStringLiteral("event %1: %2")
                                .arg(i)
                                .arg(level == "E"       ? "sync failed: HTTP 503"
                                         : level == "W" ? "slow frame, 42 ms"
                                                        : "loaded 12 notes")));
    }
    // The 61st line of the history, the number awaited below. The first query leaves it out by its
    // tag.
    history.append(line("com.example.notes", "W", "chatty", "uid=10041(com.example.notes) identical 4 lines"));
    // The steps after the gate run only once openGate() names "restart".
    const QJsonArray steps{QJsonObject{{"gate", "restart"}}, QJsonObject{{"start", "com.example.notes"}},
                           line("com.example.notes", "I", "NoteList", "started again, 3 notes"),
                           line("com.example.notes", "W", "NoteSync", "sync is slow after the restart"),
                           QJsonObject{{"crash", "com.example.notes"}}};
    const QJsonObject fixture{
        {"properties", QJsonObject{{"ro.build.version.sdk", "30"}}},
        {"packages", QJsonArray()},
        {"logcat",
         QJsonObject{{"processes",
                      QJsonObject{{"com.example.notes", QJsonObject{{"pid", 1234}, {"uid", 10041}}},
                                  {"com.example.reader", QJsonObject{{"pid", 1300}, {"uid", 10042}}}}},
                     {"history", history},
                     {"script", steps}}}};
    FakeDevices devices;
    FakeDevices::Options options;
    options.fixture = fixture;
    options.args = QStringList{"--model", "Pixel-7"};
    if (const FakeDevices::Started started = devices.start(options); started != FakeDevices::Started::Yes) {
        qWarning("logcatshots: the fake device did not start: %s", qPrintable(devices.error()));
        // A missing fake device counts as nothing to do and gives 0; one that is there but fails
        // to start gives 1.
        return started == FakeDevices::Started::Missing ? 0 : 1;
    }
    const QString serial = devices.serial(0);
    // The block below ends the app while the fake device and the QApplication still exist.
    int code = 0;
    {
        AppUnderTest app;
        QObject *home = app.homeState();
        if (!QTest::qWaitFor([&] { return home->property("selectedSerial").toString() == serial; }, 30000))
            qWarning("logcatshots: the device never came");
        app.click("logcatAction");
        QQuickWindow *window = nullptr;
        if (!QTest::qWaitFor([&] {
                // The assignment is meant: the poll leaves the window it found in the variable.
                return (window = qobject_cast<QQuickWindow *>(findAll(app.window(), "logcatWindow").value(0)));
            })) {
            qWarning("logcatshots: no Logcat window");
            code = 1;
        } else {
            QObject *logcat = window->property("pageState").value<QObject *>();
            auto held = [&] { return logcat->property("heldLines").toLongLong(); };
            if (!QTest::qWaitFor([&] { return held() >= 61; }, 15000))
                qWarning("logcatshots: the history never came");
            // Set before the gate opens, so the lines of the restart and the crash arrive under
            // this query.
            findAll(window, "logcatQuery").value(0)->setProperty("text", "package:com.example.notes -tag:chatty");
            if (!devices.openGate(0, "restart"))
                qWarning("logcatshots: the log's gate did not open");
            // Its last line shown: the block's fifth.
            if (!QTest::qWaitFor([&] { return logcat->property("counts").toString().startsWith("47 of"); }, 15000))
                qWarning("logcatshots: the crash never came");
            save(window, out + "/logcat-crash.png");
            findAll(window, "logcatQuery").value(0)->setProperty("text", "package:com.example.notes level:W tag:Sync");
            save(window, out + "/logcat-query.png");
            // X is none of the level letters used in the history; this picture shows how the
            // window answers such a query.
            findAll(window, "logcatQuery").value(0)->setProperty("text", "package:com.example.notes level:X");
            save(window, out + "/logcat-error.png");
            delete window;
        }
    }
    return code;
}
