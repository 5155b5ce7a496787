// SPDX-License-Identifier: Apache-2.0
#include "testsupport.h"

#include <QProcess>

// The Installed apps screen through Debian's real adb and the fake device.
class TestAppListDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnWarnings(); }
    void initTestCase();
    void cleanupTestCase();
    void disabledForUserIsRestored();

private:
    QTemporaryDir m_state;
    QString m_script;
    QString m_serial;
    bool m_started = false;
    std::unique_ptr<AppUnderTest> m_app;
    QStringList rows() const;
    void chooseKind(const QString &item);
    void runAction(const QString &package, const QString &button);
};

void TestAppListDevice::initTestCase()
{
    m_script = QFINDTESTDATA("fakedevice/adb-env.sh");
    QVERIFY(!m_script.isEmpty());
    QVERIFY(m_state.isValid());
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(m_script, {"start", m_state.path(), "1"});
    QVERIFY(start.waitForFinished(120000));
    if (start.exitCode() == 77)
        QSKIP("the fake device cannot start here (no adb or python3)");
    QCOMPARE(start.exitCode(), 0);
    m_started = true;
    // The private adb server and keys, for every adb the program starts.
    QFile env(m_state.path() + "/env");
    QVERIFY(env.open(QIODevice::ReadOnly));
    for (const QByteArray &line : env.readAll().split('\n')) {
        if (!line.startsWith("export "))
            continue;
        const QByteArray assignment = line.mid(7);
        const qsizetype eq = assignment.indexOf('=');
        QByteArray value = assignment.mid(eq + 1);
        if (value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        qputenv(assignment.left(eq), value);
    }
    qunsetenv("ANDROID_SERIAL");
    m_serial = qEnvironmentVariable("FAKEDEVICE_SERIAL_1");
    QVERIFY(!m_serial.isEmpty());
}

void TestAppListDevice::cleanupTestCase()
{
    m_app.reset();
    if (m_started)
        QProcess::execute(m_script, {"stop", m_state.path()});
}

QStringList TestAppListDevice::rows() const
{
    QObject *page = m_app->find("appListPage");
    auto *model = page->property("pageState").value<QObject *>()->property("appTiles").value<QAbstractItemModel *>();
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i)
        names.append(model->index(i, 0).data().toString());
    return names;
}

void TestAppListDevice::chooseKind(const QString &item)
{
    m_app->click("filterAction");
    QTRY_VERIFY(m_app->find("kindMenu")->property("opened").toBool());
    m_app->click(item);
    QTRY_VERIFY(!m_app->find("kindMenu")->property("visible").toBool());
}

void TestAppListDevice::runAction(const QString &package, const QString &button)
{
    QQuickItem *row = m_app->waitForItem("packageRow", "packageName", package);
    QVERIFY2(row, qPrintable("no row " + package));
    m_app->click(row);
    QTRY_VERIFY_WITH_TIMEOUT(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool(),
                             15000);
    m_app->click(button);
    if (button == "disableUserButton" || button == "uninstallButton")
        QVERIFY(!m_app->answerConfirmation(true).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->find("appInfoDialog"), 15000);
}

void TestAppListDevice::disabledForUserIsRestored()
{
    const QString package = QStringLiteral("com.example.reader");
    m_app = std::make_unique<AppUnderTest>();
    QTRY_COMPARE_WITH_TIMEOUT(m_app->homeState()->property("selectedSerial").toString(), m_serial, 15000);
    m_app->click("installedAction");
    QVERIFY(m_app->waitStackIdle());
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains(package), 15000);

    runAction(package, "disableUserButton");
    QTRY_VERIFY_WITH_TIMEOUT(!rows().contains(package), 15000);
    QVERIFY(!m_app->snackbarText().startsWith("Error: "));

    chooseKind("kindRemoved");
    // The fixture's own removed package, and the one just removed.
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList{"com.fake.weather", package}), 15000);
    QTRY_COMPARE(m_app->find("kindLine")->property("text").toString(), QStringLiteral("Removed for user · 2"));

    runAction(package, "restoreButton");
    QTRY_VERIFY_WITH_TIMEOUT(m_app->snackbarText().contains("installed for user"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"com.fake.weather"}, 15000);

    chooseKind("kindAll");
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains(package), 15000);
}

BRINDLE_GUI_TEST_MAIN(TestAppListDevice)
#include "tst_applist_device.moc"
