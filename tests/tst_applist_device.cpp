// SPDX-License-Identifier: Apache-2.0
#include "testsupport.h"

// The Installed apps screen through Debian's real adb and the fake device.
class TestAppListDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnWarnings(); }
    void initTestCase();
    void cleanupTestCase();
    void disabledForUserIsRestored();

private:
    // The single fake device must be running before the app is created, and it is stopped only
    // after the app is gone.
    FakeDevices m_devices;
    QString m_serial;
    std::unique_ptr<AppUnderTest> m_app;
    QStringList rows() const;
    void chooseKind(const QString &item);
    void runAction(const QString &package, const QString &button);
};

void TestAppListDevice::initTestCase()
{
    FAKE_DEVICES_START_OR_SKIP(m_devices, 1);
    m_serial = m_devices.serial(0);
}

void TestAppListDevice::cleanupTestCase()
{
    // The app is destroyed first, while the fake device still runs, so that no live app is left
    // with a stopped device behind it.
    m_app.reset();
    m_devices.stop();
}

QStringList TestAppListDevice::rows() const
{
    // The page is looked up on each call, so the Installed apps screen must be open. Names come
    // from the model rather than from the drawn rows, so entries scrolled out of view count too.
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
    // A click on an entry counts only once the menu is fully open; afterwards the wait is on
    // visible, which stays true until the closing transition ends.
    QTRY_VERIFY(m_app->find("kindMenu")->property("opened").toBool());
    m_app->click(item);
    QTRY_VERIFY(!m_app->find("kindMenu")->property("visible").toBool());
}

void TestAppListDevice::runAction(const QString &package, const QString &button)
{
    QQuickItem *row = m_app->waitForItem("packageRow", "packageName", package);
    QVERIFY2(row, qPrintable("no row " + package));
    m_app->click(row);
    // The dialog may not exist yet, so the pointer is tested before its property is read.
    QTRY_VERIFY_WITH_TIMEOUT(m_app->find("appInfoDialog") && m_app->find("appInfoDialog")->property("opened").toBool(),
                             15000);
    m_app->click(button);
    // These two buttons ask for confirmation; restoreButton goes straight to the wait below.
    if (button == "disableUserButton" || button == "uninstallButton")
        QVERIFY(!m_app->answerConfirmation(true).isEmpty());
    // Waiting until the dialog object is gone keeps a later call from mistaking it for its own.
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
    // The screen still shows the removed packages here, so a restored package has to leave this
    // list before it is looked for under kindAll.
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"com.fake.weather"}, 15000);

    chooseKind("kindAll");
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains(package), 15000);
}

BRINDLE_GUI_TEST_MAIN(TestAppListDevice)
#include "tst_applist_device.moc"
