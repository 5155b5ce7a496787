// SPDX-License-Identifier: Apache-2.0
#include "appinfo.h"
#include "myhomepagestate.h"
#include "tools/errors.h"
#include "testsupport.h"
#include "update/update.h"

#include <QDesktopServices>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

using namespace brindle;

// A local HTTPS server with a certificate made for the test, answering every
// request with one canned response.
class ManifestServer : public QObject {
    Q_OBJECT
public:
    // Returns false when a file cannot be opened or the server cannot listen. It must succeed
    // before url() is used, because the port is known only then.
    bool start(const QString &certFile, const QString &keyFile)
    {
        QFile cert(certFile), key(keyFile);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        config.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        // Set before listening, so that the first connection already gets the certificate.
        m_server.setSslConfiguration(config);
        // An SSL server announces a connection here once its handshake is done, so the sockets
        // taken below are already encrypted.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections; the loop ends when the queue
            // gives null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(response);
                    // Closes only after the pending bytes are written, in keeping with the
                    // "Connection: close" header.
                    socket->disconnectFromHost();
                });
                // The server would otherwise own each socket until its own end.
                connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and test runs side by side do not
        // collide.
        return m_server.listen(QHostAddress::LocalHost);
    }
    // Uses the address and not a host name, because the certificate is made out to 127.0.0.1.
    QUrl url() const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/apps/com.zelmora.brindle/windows/manifest.json")
                        .arg(m_server.serverPort()));
    }
    // Read when the answer is written, so a test sets it before it starts its request.
    QByteArray response;
    QByteArray m_request;

private:
    QSslServer m_server;
};

// Content-Length counts bytes, not characters: {"build":13} gives 12, while a letter such as "á"
// in UTF-8 adds 2. Every status but 200 is worded "Not Found".
static QByteArray httpResponse(int status, const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
        + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

class TestUpdate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void refusedConnection();
    void charsets_data();
    void charsets();
    void oversizedBodyIsRefused();
    void updateDialog();
    void openWebLeavesWithExitCodeZero();
    void aboutDialog();

private:
    QTemporaryDir m_dir;
    ManifestServer m_server;
    std::unique_ptr<Recorder> m_rec;
    std::optional<UpdateOffer> check(const QUrl &url, QString *error = nullptr);
};

// Makes a key and a self-signed certificate once for all tests, starts the server with them, and
// then lets this process accept the certificate.
void TestUpdate::initTestCase()
{
    const QString cert = m_dir.filePath("cert.pem");
    const QString key = m_dir.filePath("key.pem");
    // -nodes leaves the key without a passphrase, so the server can read it. The alternative name
    // must hold the IP address, since the client compares it with the host in the URL.
    const int rc =
        QProcess::execute("openssl",
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                           "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // A missing openssl ends here too: execute() then returns a negative number.
    QVERIFY2(rc == 0, "openssl could not make a certificate");
    QVERIFY(m_server.start(cert, key));
    // Trusted by this test process alone.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The certificate signed itself, so it has to be added as its own authority, or the client
    // would refuse the handshake.
    config.addCaCertificates(cert);
    // Applies to connections made from now on, so it has to be done before the first check.
    QSslConfiguration::setDefaultConfiguration(config);
}

// A new recorder for each test, so the console lines of one row are not counted in the next.
void TestUpdate::init()
{
    failOnWarnings();
    m_rec = std::make_unique<Recorder>();
}

void TestUpdate::cleanup() { m_rec.reset(); }

// Turns the three outcomes into values: an offer, no offer with the error left untouched, or no
// offer with a message. Exceptions other than Failure pass through and fail the test.
std::optional<UpdateOffer> TestUpdate::check(const QUrl &url, QString *error)
{
    try {
        return awaitTask(getUpdate(url));
    } catch (const Failure &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

// A build above 14 is offered. The manifest is printed as soon as it is parsed, so several rows
// expect both a printed line and an error.
void TestUpdate::answers_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("printed"); // the manifest line, empty when none is printed
    QTest::addColumn<QString>("error");   // part of the error, empty when none
    const QByteArray json = "application/json";
    QTest::newRow("build 15") << httpResponse(200, json, "{\"build\":15,\"version\":\"1.1.15\",\"time\":\"02:00 PM\"}")
                              << true << "{build: 15, version: 1.1.15, time: 02:00 PM}"
                              << "";
    // The build is compared as a number with a fraction. Cut down to 14, it would not be offered.
    QTest::newRow("build 14.5") << httpResponse(200, json, "{\"build\":14.5,\"version\":\"v\",\"time\":\"t\"}") << true
                                << "{build: 14.5, version: v, time: t}"
                                << "";
    QTest::newRow("build 14") << httpResponse(200, json, "{\"build\":14,\"version\":\"v\",\"time\":\"t\"}") << false
                              << "{build: 14, version: v, time: t}"
                              << "";
    // An older build needs no version or time, so their absence is no error here, unlike in the
    // row with build 15.
    QTest::newRow("build 13") << httpResponse(200, json, "{\"build\":13}") << false << "{build: 13}"
                              << "";
    // The string prints just like the number would, but it is refused although its text is above
    // 14.
    QTest::newRow("build as a string") << httpResponse(200, json, "{\"build\":\"15\",\"version\":\"v\",\"time\":\"t\"}")
                                       << false << "{build: 15, version: v, time: t}"
                                       << "not a number";
    QTest::newRow("build 15 without time")
        << httpResponse(200, json, "{\"build\":15,\"version\":\"v\"}") << false << "{build: 15, version: v}"
        << "\"time\"";
    // The body decides, not the status: this page fails because it is not JSON.
    QTest::newRow("404 with an HTML page")
        << httpResponse(404, "text/html", "<html><body>Not found</body></html>") << false << ""
        << "not JSON";
    // The same status with a usable manifest is still offered.
    QTest::newRow("404 with a valid manifest")
        << httpResponse(404, json, "{\"build\":15,\"version\":\"v\",\"time\":\"t\"}") << true
        << "{build: 15, version: v, time: t}"
        << "";
    // Valid JSON, so it is printed first and refused after that.
    QTest::newRow("not an object") << httpResponse(200, json, "[15]") << false << "[15]"
                                   << "not a JSON object";
    // The tags must come through unchanged; keeping them from taking effect is left to the
    // dialog's plain text format.
    QTest::newRow("markup in the texts") << httpResponse(
        200, json, "{\"build\":16,\"version\":\"<b>x</b>\",\"time\":\"<i>t</i>\"}")
                                         << true << "{build: 16, version: <b>x</b>, time: <i>t</i>}"
                                         << "";
}

void TestUpdate::answers()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, offered);
    QFETCH(QString, printed);
    QFETCH(QString, error);
    m_server.response = response;
    QString failure;
    const auto offer = check(m_server.url(), &failure);
    QCOMPARE(offer.has_value(), offered);
    QCOMPARE(m_rec->console, printed.isEmpty() ? QStringList{} : QStringList{printed});
    // Having no offer is not enough: an old build must give no error, and a bad manifest must give
    // the right one.
    if (error.isEmpty())
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    else
        QVERIFY2(failure.contains(error), qPrintable(failure));
}

void TestUpdate::refusedConnection()
{
    // Listening and closing again yields a port that was free a moment ago, so the connection is
    // refused at once and needs no timeout.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QString failure;
    QVERIFY(!check(QUrl(QStringLiteral("https://127.0.0.1:%1/m.json").arg(port)), &failure));
    QVERIFY2(failure.contains("cannot fetch"), qPrintable(failure));
    // Nothing was received, so no manifest line may be printed.
    QVERIFY(m_rec->console.isEmpty());
}

// UTF-8 is used for JSON without a charset or when it is named. Other text and unknown charsets
// are read as Latin-1.
void TestUpdate::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("time");
    const QByteArray utf8 = QStringLiteral("{\"build\":15,\"version\":\"v\",\"time\":\"Phát hành\"}").toUtf8();
    QTest::newRow("JSON without charset: UTF-8") << QByteArray("application/json") << utf8 << "Phát hành";
    QTest::newRow("explicit UTF-8") << QByteArray("text/plain; charset=utf-8") << utf8 << "Phát hành";
    // In Latin-1 every byte becomes a character of its own, so the two bytes of "á" turn "Phát"
    // into "PhÃ¡t".
    QTest::newRow("text without charset: Latin-1")
        << QByteArray("text/plain") << utf8 << QString::fromLatin1(QStringLiteral("Phát hành").toUtf8());
    QTest::newRow("unknown charset: Latin-1") << QByteArray("application/json; charset=x-nonsense") << utf8
                                              << QString::fromLatin1(QStringLiteral("Phát hành").toUtf8());
}

void TestUpdate::charsets()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, time);
    m_server.response = httpResponse(200, contentType, body);
    const auto offer = check(m_server.url());
    QVERIFY(offer);
    QCOMPARE(offer->time, time);
}

void TestUpdate::oversizedBodyIsRefused()
{
    QByteArray body = "{\"build\":15,\"version\":\"v\",\"time\":\"";
    // 2 MiB of filler, 2097152 bytes, inside a manifest that is otherwise valid and new enough, so
    // the size alone can be the reason for refusing it.
    body += QByteArray(2 * 1024 * 1024, 'x');
    body += "\"}";
    m_server.response = httpResponse(200, "application/json", body);
    QString failure;
    QVERIFY(!check(m_server.url(), &failure));
    QVERIFY2(failure.contains("larger than"), qPrintable(failure));
}

void TestUpdate::updateDialog()
{
    // The program at start, pointed at the local server.
    m_server.response =
        httpResponse(200, "application/json",
                     QStringLiteral("{\"build\":15,\"version\":\"1.1.15\",\"time\":\"02:00 PM 03/01/2026\"}").toUtf8());
    FakeTools fakes;
    // A device list with only its heading: the first scan succeeds and finds nothing.
    fakes.write("adb", "printf 'List of devices attached\\n'");
    fakes.putFirstOnPath();
    // The check starts once the first scan is drawn, after the window is up.
    MyHomePageState::setManifestUrl(m_server.url());
    // Declared before the application, so it is destroyed after it, and the address is reset even
    // when a check leaves the function early.
    struct Reset {
        ~Reset() { MyHomePageState::setManifestUrl(QUrl()); }
    } reset;
    AppUnderTest app;
    // The dialog may not exist yet when this is first asked, so the lookup comes before the
    // property, and both are repeated until it is fully open.
    QTRY_VERIFY(app.find("updateDialog") && app.find("updateDialog")->property("opened").toBool());
    QCOMPARE(app.find("updateTitle")->property("text").toString(), QStringLiteral("Tải về cập nhật ứng dụng"));
    QCOMPARE(app.find("updateVersion")->property("text").toString(), QStringLiteral("Phiên bản: 1.1.15 "));
    QCOMPARE(app.find("updateCurrent")->property("text").toString(), QStringLiteral("Hiện tại: 1.1.14"));
    QCOMPARE(app.find("updateTime")->property("text").toString(), QStringLiteral("Phát hành: 02:00 PM 03/01/2026"));
    // With rich text, a version such as "<b>x</b>" from the manifest would be drawn as markup.
    QCOMPARE(app.find("updateVersion")->property("textFormat").toInt(), int(Qt::PlainText));
    // A click beside the box lands on the page and does nothing.
    QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier, QPoint(4, app.window()->height() - 4));
    // Still there after the click in the bottom left corner: only its own buttons may close it.
    QVERIFY(app.find("updateDialog"));
    app.click("updateClose");
    // Closing removes the dialog from the window; hiding it would not satisfy this.
    QTRY_VERIFY(!app.find("updateDialog"));
    QVERIFY(app.shown("homePage"));
}

// Collects the addresses the program asks the desktop to open, so that no browser starts during
// the test.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // setUrlHandler() finds this by its name, so it must stay a slot and keep its one QUrl
    // parameter.
    void open(const QUrl &url) { urls.append(url); }
};

void TestUpdate::openWebLeavesWithExitCodeZero()
{
    FakeTools fakes;
    fakes.write("adb", "printf 'List of devices attached\\n'");
    fakes.putFirstOnPath();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QList<int> exits;
    // Records the exit code in place of quitting, which would end the test process itself.
    AppInfo::setQuitFunction([&exits](int code) { exits.append(code); });
    AppUnderTest app;
    QObject *page = app.find("homePage");
    // Opens the dialog directly, so this test needs neither the server nor an update check.
    QMetaObject::invokeMethod(page, "showUpdate", Q_ARG(QString, "1.1.15"), Q_ARG(QString, "t"));
    QTRY_VERIFY(app.find("updateDialog") && app.find("updateDialog")->property("opened").toBool());
    app.click("updateOpenWeb");
    // Waits for exactly one request to quit, with code 0. The address must have been handed over
    // by then.
    QTRY_COMPARE(exits, QList<int>{0});
    QCOMPARE(catcher.urls, QList<QUrl>{setupUrl()});
    QVERIFY(setupUrl().toString().endsWith("/apps/com.zelmora.brindle/windows/WindowsSetup.exe"));
    QCOMPARE(setupUrl().scheme(), QStringLiteral("https"));
    // The URL handler and the quit function both hold for the whole process, so they are put back
    // for the tests that follow.
    QDesktopServices::unsetUrlHandler("https");
    AppInfo::setQuitFunction({});
}

void TestUpdate::aboutDialog()
{
    FakeTools fakes;
    fakes.write("adb", "printf 'List of devices attached\\n'");
    fakes.putFirstOnPath();
    AppUnderTest app;
    app.click("menuAction");
    // The menu has to be open before its item can take the click.
    QTRY_VERIFY(app.find("appMenu")->property("opened").toBool());
    app.click("infoMenuItem");
    QTRY_VERIFY(app.find("aboutDialog") && app.find("aboutDialog")->property("opened").toBool());
    QCOMPARE(app.find("dialogTitle")->property("text").toString(), QStringLiteral("Thông tin ứng dụng"));
    QCOMPARE(app.find("aboutVersion")->property("text").toString(), QStringLiteral("Phiên bản: 1.1.14 Release"));
    QCOMPARE(app.find("aboutReleased")->property("text").toString(), QStringLiteral("Phát hành: 01:10 AM 01/08/2025"));
    // The platform text is the one for Linux, where the shell scripts used as fakes run as well.
    QCOMPARE(app.find("aboutPlatform")->property("text").toString(),
             QStringLiteral("Ứng dụng có thể cài đặt cho Linux (x64)"));
    QCOMPARE(app.find("aboutMaker")->property("text").toString(), QStringLiteral("Zelmora @2025"));
    app.click("smallIconButton");
    QTRY_VERIFY(!app.find("aboutDialog"));
}

BRINDLE_GUI_TEST_MAIN(TestUpdate)
#include "tst_update.moc"
