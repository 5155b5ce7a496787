// SPDX-License-Identifier: Apache-2.0
#include "logcatstate.h"
#include "logcatviewport.h"
#include "testsupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// The Logcat window through Debian's real adb and a fake device that plays
// a script of log lines (tests/fakedevice/logcat.json).
class TestLogcatDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void followsTheAppThroughRestartCrashAndReconnect_data();
    void followsTheAppThroughRestartCrashAndReconnect();
    void scrollsByWheelKeysAndBar();

private:
    bool startDevice(int sdk, const QString &features, const std::function<void(QJsonObject &)> &adjust = {});
    void openGate(const QString &name);
    QObject *openLogcat();
    QStringList messages(bool notes = false) const;
    void typeQuery(const QString &query);
    void pasteQuery(const QString &query);
    void click(QQuickItem *item);
    int logcatRunsEnded() const;

    FakeDevices m_devices;
    QString m_serial;
    std::unique_ptr<AppUnderTest> m_app;
    QPointer<QQuickWindow> m_window;
    QObject *m_logcat = nullptr;
};

void TestLogcatDevice::initTestCase()
{
    if (!FakeDevices::canRun())
        QSKIP("the fake device cannot start here (no adb or python3)");
}

void TestLogcatDevice::init() { failOnWarnings(); }

void TestLogcatDevice::cleanup()
{
    delete m_window.data();
    m_app.reset();
    m_devices.stop();
}

bool TestLogcatDevice::startDevice(int sdk, const QString &features, const std::function<void(QJsonObject &)> &adjust)
{
    // The script's fixture, on the Android version of this case.
    QFile base(QFINDTESTDATA("fakedevice/logcat.json"));
    if (!base.open(QIODevice::ReadOnly))
        return false;
    FakeDevices::Options options;
    options.fixture = QJsonDocument::fromJson(base.readAll()).object();
    QJsonObject properties = options.fixture.value("properties").toObject();
    properties.insert("ro.build.version.sdk", QString::number(sdk));
    options.fixture.insert("properties", properties);
    if (adjust)
        adjust(options.fixture);
    options.args = QStringList{"--features", features};
    if (m_devices.start(options) != FakeDevices::Started::Yes) {
        qInfo("%s", qPrintable(m_devices.error()));
        return false;
    }
    m_serial = m_devices.serial(0);
    return true;
}

// The device's script waits at a FIFO until the test writes into it.
void TestLogcatDevice::openGate(const QString &name) { QVERIFY2(m_devices.openGate(0, name), qPrintable(name)); }

void TestLogcatDevice::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

QObject *TestLogcatDevice::openLogcat()
{
    m_app = std::make_unique<AppUnderTest>();
    QObject *home = m_app->homeState();
    if (!QTest::qWaitFor([&] { return home->property("selectedSerial").toString() == m_serial; }, 30000)) {
        qInfo() << "selected:" << home->property("selectedSerial");
        return nullptr;
    }
    m_app->click("logcatAction");
    QList<QObject *> windows;
    const bool opened = QTest::qWaitFor([&] {
        windows = findAll(m_app->window(), "logcatWindow");
        return !windows.isEmpty();
    });
    if (!opened) {
        qInfo() << "no logcat window; top-level windows:" << QGuiApplication::topLevelWindows();
        return nullptr;
    }
    // Found both as a child object and as the page's item child.
    if (QSet<QObject *>(windows.begin(), windows.end()).size() != 1) {
        qInfo() << "windows:" << windows;
        return nullptr;
    }
    m_window = qobject_cast<QQuickWindow *>(windows.first());
    if (!m_window || !QTest::qWaitForWindowExposed(m_window)) {
        qInfo() << "not exposed:" << m_window;
        return nullptr;
    }
    return m_window->property("pageState").value<QObject *>();
}

QStringList TestLogcatDevice::messages(bool notes) const
{
    auto *model = m_logcat->property("lines").value<QAbstractItemModel *>();
    const QHash<int, QByteArray> roles = model->roleNames();
    const int messageRole = roles.key("message");
    const int noteRole = roles.key("note");
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(noteRole).toBool() == notes)
            out.append(index.data(messageRole).toString());
    }
    return out;
}

void TestLogcatDevice::typeQuery(const QString &query)
{
    auto *field = qobject_cast<QQuickItem *>(findAll(m_window, "logcatQuery").value(0));
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    for (const QChar c : query)
        QTest::keyClick(m_window, c.toLatin1());
    QCOMPARE(m_logcat->property("query").toString(), query);
}

// The whole query at once, as pasted: typing goes through every prefix.
void TestLogcatDevice::pasteQuery(const QString &query)
{
    QObject *field = findAll(m_window, "logcatQuery").value(0);
    QVERIFY(field);
    field->setProperty("text", query);
    QCOMPARE(m_logcat->property("query").toString(), query);
}

int TestLogcatDevice::logcatRunsEnded() const { return int(m_devices.commandLog(0).count("ended\tlogcat")); }

void TestLogcatDevice::followsTheAppThroughRestartCrashAndReconnect_data()
{
    QTest::addColumn<int>("sdk");
    QTest::addColumn<QString>("features");
    // What the device ran (exec-out quotes each argument).
    QTest::addColumn<QString>("logcatCommand");
    // Android 11: entries carry the UID; exec-out, crash buffer.
    QTest::newRow("android 11") << 30 << "shell_v2,cmd"
                                << "exec\tlogcat '-B' '-b' 'main' '-b' 'system' '-b' 'crash'";
    // Android 6: no UID in the entries, so the restart is seen in ActivityManager's older "Start proc" line.
    QTest::newRow("android 6") << 23 << "cmd"
                               << "exec\tlogcat '-B' '-b' 'main' '-b' 'system' '-b' 'crash'";
    // Android 4.4: no exec service, no crash buffer; the shell's terminal turns LF into CRLF.
    QTest::newRow("android 4.4") << 19 << "fake"
                                 << "shell\tlogcat -B -b main -b system\n";
}

void TestLogcatDevice::followsTheAppThroughRestartCrashAndReconnect()
{
    QFETCH(int, sdk);
    QFETCH(QString, features);
    QFETCH(QString, logcatCommand);
    QVERIFY(startDevice(sdk, features));
    m_logcat = openLogcat();
    QVERIFY(m_logcat);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->title(), "Logcat \u2014 " + m_serial + " (FakePhone1)", 15000);

    typeQuery("package:com.example.notes level:W");
    QTRY_COMPARE_WITH_TIMEOUT(
        messages(), (QStringList{"sync is slow, first process", "uid=10041(com.example.notes) identical 4 lines"}),
        15000);
    pasteQuery("package:com.example.notes level:W -tag:chatty");
    QTRY_COMPARE(messages(), QStringList{"sync is slow, first process"});

    // A query that cannot be read says where and keeps the last good filter.
    pasteQuery("package:com.example.notes level:X");
    QCOMPARE(m_logcat->property("queryErrorStart").toInt(), 32);
    QVERIFY(m_logcat->property("queryError").toString().contains("Unknown level"));
    QVERIFY(findAll(m_window, "queryError").value(0)->property("visible").toBool());
    QCOMPARE(messages(), QStringList{"sync is slow, first process"});
    pasteQuery("package:com.example.notes level:W -tag:chatty");
    QCOMPARE(m_logcat->property("queryError").toString(), QString());

    // The app restarts under a new PID: its lines show without a press.
    openGate("restart");
    QTRY_COMPARE_WITH_TIMEOUT(messages(), (QStringList{"sync is slow, first process", "sync is slow, new process"}),
                              15000);

    openGate("crash");
    QQuickItem *crashRow = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(crashRow = qobject_cast<QQuickItem *>(findAll(m_window, "crashRow").value(0)), 15000);
    QTRY_VERIFY(m_logcat->property("counts").toString().contains("1 crash"));
    QGuiApplication::clipboard()->clear();
    click(qobject_cast<QQuickItem *>(findAll(crashRow, "copyCrashButton").value(0)));
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(copied.size(), 5);
    QVERIFY2(copied[0].endsWith(" E AndroidRuntime: FATAL EXCEPTION: main"), qPrintable(copied[0]));
    QVERIFY(copied[2].endsWith("java.lang.IllegalStateException: the note has no title"));
    QVERIFY(copied[3].contains("NoteActivity.onCreate(NoteActivity.java:42)"));

    // The device goes away and comes back: both said, no line twice.
    pasteQuery("tag:Reader");
    QTRY_COMPARE(messages(), (QStringList{"a warning of another app", "an error of another app"}));
    openGate("drop");
    QTRY_COMPARE_WITH_TIMEOUT(messages(true).value(0),
                              QStringLiteral("Device disconnected: waiting for it to come back\u2026"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(messages(true).size(), 2, 60000);
    QCOMPARE(messages(true).value(1), QStringLiteral("Device connected again"));
    openGate("back");
    QTRY_COMPARE_WITH_TIMEOUT(messages(),
                              (QStringList{"a warning of another app", "an error of another app", "before the drop",
                                           "while the device was away", "after coming back"}),
                              15000);

    // Save… writes the shown lines (the two notes among them) as logcat prints them.
    QTemporaryDir saveDir;
    const QString saved = saveDir.filePath("log.txt");
    QVERIFY(QMetaObject::invokeMethod(m_logcat, "saveTo", Q_ARG(QUrl, QUrl::fromLocalFile(saved))));
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    const QStringList savedLines = QString::fromUtf8(savedFile.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(savedLines.size(), 7);
    QVERIFY(savedLines.contains("Device connected again"));
    QVERIFY2(savedLines[0].contains(QRegularExpression(
                 "^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  1300  1300 W Reader: a warning of another app$")),
             qPrintable(savedLines[0]));

    // Clear device log asks first; Cancel leaves the device and the view as they were.
    auto button = [&](const QString &name) { return qobject_cast<QQuickItem *>(findAll(m_window, name).value(0)); };
    const int shownBefore = messages().size();
    click(button("clearDeviceButton"));
    QTRY_VERIFY(findAll(m_window, "confirmDialog").value(0)
                && findAll(m_window, "confirmDialog").value(0)->property("opened").toBool());
    QVERIFY(findAll(m_window, "confirmQuestion").value(0)->property("text").toString().contains(m_serial));
    click(button("confirmCancel"));
    QTRY_VERIFY(findAll(m_window, "confirmDialog").isEmpty());
    QCOMPARE(messages().size(), shownBefore);
    click(button("clearDeviceButton"));
    QTRY_VERIFY(findAll(m_window, "confirmDialog").value(0)
                && findAll(m_window, "confirmDialog").value(0)->property("opened").toBool());
    click(button("confirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(messages().isEmpty(), 15000);
    const QString cleared = QString("logcat -b main -b system") + (sdk >= 21 ? " -b crash" : "") + " -c";

    // The logcat runs were the ones asked for, and closing the window ends the last.
    const QString log = m_devices.commandLog(0);
    QVERIFY2(log.count(logcatCommand) == 2, qPrintable(log));
    QVERIFY2(log.count(cleared) == 1, qPrintable(log));
    const int endedBefore = logcatRunsEnded();
    QCOMPARE(endedBefore, 1);
    m_window->close();
    QTRY_COMPARE_WITH_TIMEOUT(logcatRunsEnded(), 2, 15000);
    QTRY_VERIFY(m_window.isNull());

    // Alt+6 in the main window opens it again for the selected device, query field focused.
    m_app->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
    QTest::keyClick(m_app->window(), Qt::Key_6, Qt::AltModifier);
    QTRY_VERIFY((m_window = qobject_cast<QQuickWindow *>(findAll(m_app->window(), "logcatWindow").value(0))));
    auto *field = qobject_cast<QQuickItem *>(findAll(m_window, "logcatQuery").value(0));
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->title(), "Logcat \u2014 " + m_serial + " (FakePhone1)", 15000);
}

// A log taller than the window: the wheel, the keys, the bar and the
// buttons move the rows, and following stops and starts as a reader expects.
void TestLogcatDevice::scrollsByWheelKeysAndBar()
{
    QVERIFY(startDevice(30, "shell_v2,cmd", [](QJsonObject &fixture) {
        QJsonObject logcat = fixture.value("logcat").toObject();
        auto generate = [](int count) {
            return QJsonObject{{"generate", QJsonObject{{"count", count}, {"process", "com.example.reader"}}}};
        };
        logcat.insert("history", QJsonArray());
        const QJsonObject crash{{"crash", "com.example.notes"}};
        // The second crash ends up on the last screen, below its top.
        logcat.insert("script", QJsonArray{generate(150), crash, generate(100), crash, generate(5)});
        fixture.insert("logcat", logcat);
    }));
    m_logcat = openLogcat();
    QVERIFY(m_logcat);
    auto *model = m_logcat->property("lines").value<LogcatModel *>();
    auto *view = m_logcat->property("view").value<LogcatViewport *>();
    QVERIFY(model && view);
    // The last line of the last run (the fake device numbers each run's lines from 0).
    const int messageRole = model->roleNames().key("message");
    auto lastMessage = [&] {
        return model->rowCount() > 0 ? model->data(model->index(model->rowCount() - 1), messageRole).toString()
                                     : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        m_logcat->property("crashCount").toInt() == 2 && lastMessage().startsWith("line 000000004 "), 15000);
    const int rows = view->visibleRows();
    QVERIFY2(rows > 10 && rows < 100, qPrintable(QString::number(rows)));
    const int last = model->rowCount() - rows;
    QTRY_VERIFY(view->following() && view->first() == last);
    QCOMPARE(view->data(view->index(rows - 1), messageRole),
             model->data(model->index(model->rowCount() - 1), messageRole));

    auto *list = qobject_cast<QQuickItem *>(findAll(m_window, "logcatList").value(0));
    auto *follow = qobject_cast<QQuickItem *>(findAll(m_window, "followButton").value(0));
    QVERIFY(list && follow);
    QVERIFY(!follow->isVisible());
    // A notch of the wheel up: three rows, and the end is no longer followed.
    const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QWheelEvent wheel(middle, m_window->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(m_window, &wheel);
    QCOMPARE(view->first(), last - 3);
    QVERIFY(!view->following());
    QTRY_VERIFY(follow->isVisible());
    click(follow);
    QVERIFY(view->following() && view->first() == last);

    // Next crash: the one on the last screen first (the end holds it below
    // the top), then round to the first one, which goes on top.
    auto *nextCrash = qobject_cast<QQuickItem *>(findAll(m_window, "nextCrashButton").value(0));
    click(nextCrash);
    QCOMPARE(view->first(), last);
    QVERIFY(!view->following());
    click(nextCrash);
    QCOMPARE(view->first(), 150);
    QTRY_VERIFY(!findAll(m_window, "crashRow").isEmpty());
    const int crashRole = model->roleNames().key("crashStart");
    QVERIFY(view->data(view->index(0), crashRole).toBool());
    QVERIFY(!view->following());

    // The keys, once a row was clicked; Ctrl+C copies the clicked line.
    click(qobject_cast<QQuickItem *>(findAll(m_window, "crashRow").value(0)));
    QTRY_VERIFY(list->hasActiveFocus());
    QVERIFY(qobject_cast<QQuickItem *>(findAll(m_window, "logcatFocusRing").value(0))->isVisible());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(m_window, Qt::Key_C, Qt::ControlModifier);
    QVERIFY2(QGuiApplication::clipboard()->text().endsWith(" E AndroidRuntime: FATAL EXCEPTION: main"),
             qPrintable(QGuiApplication::clipboard()->text()));
    QTest::keyClick(m_window, Qt::Key_Down);
    QCOMPARE(view->first(), 151);
    QTest::keyClick(m_window, Qt::Key_Home);
    QCOMPARE(view->first(), 0);
    QTest::keyClick(m_window, Qt::Key_PageDown);
    QCOMPARE(view->first(), rows);
    QTest::keyClick(m_window, Qt::Key_End);
    QVERIFY(view->following() && view->first() == last);

    // The bar's handle dragged to the top shows the first rows; back down to the end follows.
    auto *bar = qobject_cast<QQuickItem *>(findAll(m_window, "logcatScrollBar").value(0));
    QVERIFY(bar && bar->isVisible());
    auto *handle = bar->property("contentItem").value<QQuickItem *>();
    QVERIFY(handle);
    const QPoint grip = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    const QPoint top = bar->mapToScene(QPointF(bar->width() / 2, 0)).toPoint();
    const QPoint bottom = bar->mapToScene(QPointF(bar->width() / 2, bar->height())).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, grip);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(m_window, grip + (top - grip) * step / 4);
    QTRY_COMPARE(view->first(), 0);
    QVERIFY(!view->following());
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(m_window, top + (bottom - top) * step / 4);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, bottom);
    QTRY_VERIFY(view->following() && view->first() == last);
}

BRINDLE_GUI_TEST_MAIN(TestLogcatDevice)
#include "tst_logcat_device.moc"
