// SPDX-License-Identifier: Apache-2.0
#include "testsupport.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cmath>

#include "iconfont.h"

#include <QSet>

#include <QCoreApplication>
#include <QDirIterator>
#include <QQmlContext>
#include <QTextStream>

FakeTools::FakeTools() { m_oldPath = qgetenv("PATH"); }

FakeTools::~FakeTools() { qputenv("PATH", m_oldPath); }

#ifndef Q_OS_WIN
Gate::Gate(const QString &path)
    : m_path(path)
{
    // Close-on-exec: a fake started meanwhile must not inherit the lock.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
        qFatal("cannot hold the gate %s", qPrintable(path));
}

void Gate::open()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
#endif

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString FakeTools::logPath(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".log")); }

QString FakeTools::write(const QString &name, const QString &body, const QString &folder)
{
    const QString where = folder.isEmpty() ? m_dir.path() : folder;
    QDir().mkpath(where);
    const QString path = where + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fake tool %s", qPrintable(path));
    QTextStream out(&file);
    // One record, one write, under the log's lock: runs that overlap (a batch
    // on several devices) would otherwise interleave their lines.
    out << "#!/bin/bash\n"
        << "LOG=" << shellQuote(logPath(name)) << "\n"
        << "record=RUN$'\\n'; for a in \"$@\"; do record+=\"[$a]\"$'\\n'; done\n"
        << "{ flock 9; printf '%s' \"$record\" >&9; } 9>> \"$LOG\"\n"
        // The end marker: a test waits for it instead of for time.
        << "trap 'echo END >> \"$LOG\"' EXIT\n"
        << body << "\n";
    out.flush();
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return path;
}

QList<QStringList> FakeTools::runs(const QString &name) const
{
    QList<QStringList> result;
    QFile file(logPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line == QLatin1String("RUN"))
            result.append(QStringList());
        else if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && !result.isEmpty())
            result.last().append(line.mid(1, line.size() - 2));
    }
    return result;
}

int FakeTools::finishedRuns(const QString &name) const
{
    QFile file(logPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).count(QStringLiteral("END")));
}

void FakeTools::clearLog(const QString &name) { QFile::remove(logPath(name)); }

void FakeTools::putFirstOnPath() { qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_oldPath); }

void FakeTools::makeOnlyPath() { qputenv("PATH", m_dir.path().toLocal8Bit()); }

namespace {
void collect(QObject *root, const QString &objectName, QList<QObject *> &found, QSet<QObject *> &seen)
{
    // An item is reached both as a QObject child and as a visual child.
    if (!root || seen.contains(root))
        return;
    seen.insert(root);
    if (root->objectName() == objectName)
        found.append(root);
    for (QObject *child : root->children())
        collect(child, objectName, found, seen);
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems())
            collect(child, objectName, found, seen);
    }
}
} // namespace

QList<QObject *> findAll(QObject *root, const QString &objectName)
{
    QList<QObject *> found;
    QSet<QObject *> seen;
    collect(root, objectName, found, seen);
    return found;
}

AppUnderTest::AppUnderTest()
    : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    brindle::loadIconFont();
    m_engine->load(QUrl(QStringLiteral("qrc:/Brindle/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        qFatal("the main window did not load");
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("window not exposed");
    waitStackIdle();
}

AppUnderTest::~AppUnderTest()
{
    m_engine.reset();
    // Let deferred deletions and queued runs settle.
    QCoreApplication::processEvents();
}

QObject *AppUnderTest::find(const QString &objectName) const
{
    QList<QObject *> all = findAll(m_window, objectName);
    // Prefer one that is shown.
    for (QObject *object : all) {
        if (auto *item = qobject_cast<QQuickItem *>(object); item && item->isVisible())
            return object;
    }
    return all.isEmpty() ? nullptr : all.last();
}

QQuickItem *AppUnderTest::item(const QString &objectName) const { return qobject_cast<QQuickItem *>(find(objectName)); }

bool AppUnderTest::shown(const QString &objectName) const
{
    QQuickItem *it = item(objectName);
    return it && it->isVisible() && it->width() > 0;
}

void AppUnderTest::click(QQuickItem *target)
{
    QVERIFY2(target, "no item to click");
    QVERIFY2(target->isVisible(), qPrintable(target->objectName() + QStringLiteral(" is not visible")));
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

QQuickItem *AppUnderTest::waitForItem(const QString &objectName, const char *property, const QVariant &value) const
{
    QQuickItem *found = nullptr;
    const bool ok = QTest::qWaitFor([&] {
        for (QObject *object : findAll(m_window, objectName)) {
            auto *item = qobject_cast<QQuickItem *>(object);
            if (item && item->isVisible() && object->property(property) == value) {
                found = item;
                return true;
            }
        }
        return false;
    });
    return ok ? found : nullptr;
}

QObject *AppUnderTest::homeState() const
{
    QObject *page = find(QStringLiteral("homePage"));
    return page ? page->property("pageState").value<QObject *>() : nullptr;
}

QString AppUnderTest::snackbarText() const
{
    QObject *text = find(QStringLiteral("snackbarText"));
    return text ? text->property("text").toString() : QString();
}

bool AppUnderTest::waitStackIdle()
{
    QObject *stack = find(QStringLiteral("stack"));
    return QTest::qWaitFor([stack] { return !stack || !stack->property("busy").toBool(); }, 5000);
}

#include <QLocale>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

#include "myhomepagestate.h"

Q_IMPORT_QML_PLUGIN(BrindlePlugin)

void prepareTestApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // No test reaches the real update server.
    MyHomePageState::setManifestUrl(QUrl());
    // Tests that follow the device list live turn it on.
    MyHomePageState::setDeviceTracking(false);
}

#include "tools/console.h"
#include "myhomepagestate.h"

ProgressRecorder::ProgressRecorder()
{
    QObject::connect(&progress, &brindle::Progress::status, &progress, [this](const QString &s) { status.append(s); });
    QObject::connect(&progress, &brindle::Progress::consoleLine, &progress,
                     [this](const QString &line) { console.append(line); });
    QObject::connect(&progress, &brindle::Progress::itemFinished, &progress,
                     [this](const brindle::ItemResult &item) { items.append(item); });
}

Recorder::Recorder()
{
    brindle::setConsoleObserver([this](const QString &line) { console.append(line); });
}

Recorder::~Recorder() { brindle::setConsoleObserver({}); }

void Recorder::watchStatus(QObject *homeState)
{
    auto *state = qobject_cast<MyHomePageState *>(homeState);
    Q_ASSERT(state);
    QObject::connect(state, &MyHomePageState::statusTextChanged, state,
                     [this, state] { values.append(state->statusText()); });
    QObject::connect(state, &MyHomePageState::batchFailed, state,
                     [this](const QString &text) { messages.append(text); });
    watchMessages(state);
}

void Recorder::watchMessages(QObject *state)
{
    auto *base = qobject_cast<StateBase *>(state);
    Q_ASSERT(base);
    QObject::connect(base, &StateBase::transientMessage, base, [this](const QString &text) { messages.append(text); });
}

#include <zip.h>

bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (const auto &[name, content] : entries) {
        // libzip keeps the buffer until the archive is written.
        void *copy = malloc(size_t(std::max<qsizetype>(content.size(), 1)));
        memcpy(copy, content.constData(), size_t(content.size()));
        zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(content.size()), 1);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

void failOnWarnings()
{
    // Warnings of the test environment, not of the program.
    static const QStringList tolerated{
        // The offscreen platform plugin, when Qt Widgets' file dialog opens.
        QRegularExpression::escape(QStringLiteral("This plugin does not support propagateSizeHints()")),
    };
    QString pattern = QStringLiteral("^");
    if (!tolerated.isEmpty())
        pattern += QStringLiteral("(?!") + tolerated.join(u'|') + u')';
    QTest::failOnWarning(
        QRegularExpression(pattern + QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption));
}

QString AppUnderTest::answerConfirmation(bool yes)
{
    if (!QTest::qWaitFor(
            [this] { return find("confirmDialog") && find("confirmDialog")->property("opened").toBool(); }))
        return QString();
    const QString question = find("confirmQuestion")->property("text").toString();
    click(yes ? "confirmAction" : "confirmCancel");
    // Gone, barrier and all, before the test goes on clicking.
    if (!QTest::qWaitFor([this] { return !find("confirmDialog"); }))
        return QString();
    return question;
}

namespace {
double relativeLuminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
} // namespace

double contrastRatio(const QColor &foreground, const QColor &background)
{
    const double a = foreground.alphaF();
    const QColor laid = QColor::fromRgbF(float(foreground.redF() * a + background.redF() * (1 - a)),
                                         float(foreground.greenF() * a + background.greenF() * (1 - a)),
                                         float(foreground.blueF() * a + background.blueF() * (1 - a)));
    const double l1 = relativeLuminance(laid);
    const double l2 = relativeLuminance(background);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}
