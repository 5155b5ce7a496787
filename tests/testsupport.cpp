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
#include <QtQuickTest/quicktest.h>
#include <QTextStream>

// The PATH kept here is the base for every later change: putFirstOnPath() builds on it and not on
// the current value, so repeated calls do not pile up folders, and the destructor puts it back.
FakeTools::FakeTools() { m_oldPath = qgetenv("PATH"); }

FakeTools::~FakeTools() { qputenv("PATH", m_oldPath); }

#ifndef Q_OS_WIN
// Returns with an exclusive flock() on the file, creating the file if needed. The lock is
// advisory: it holds up only those who ask for a lock on the same path, and they wait until
// open(). If another holder has it already, the constructor itself waits.
Gate::Gate(const QString &path)
    : m_path(path)
{
    // Close-on-exec: a fake started meanwhile must not inherit the lock.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
        qFatal("cannot hold the gate %s", qPrintable(path));
}

// Closing the descriptor is what releases the lock, which works because no started program shares
// the descriptor. Setting it to -1 makes a second call harmless, where it could otherwise close an
// unrelated file that got the same number.
void Gate::open()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
#endif

// Between single quotes the shell takes every character literally except the quote itself, so each
// one becomes: close, escaped quote, reopen. For example, it's turns into 'it'\''s'.
QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString FakeTools::logPath(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".log")); }

// The body runs after the prologue, so it can use $LOG and still sees its arguments untouched. The
// EXIT trap also covers a body that exits early, but not one that replaces the shell with exec.
// `folder` moves only the script: the log stays in m_dir under `name`, so fakes of one name in
// different folders share a log.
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

// Reads back what the script's prologue wrote. A log of RUN, [-s], [abc], END gives one run,
// {"-s", "abc"}; a run without arguments gives an empty list, and no log at all gives no runs. END
// and the body's own lines are skipped, and so is an argument holding a line break, since neither
// of its halves has both brackets.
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

// Falls behind runs().size() while a tool is still working, since RUN is logged at the start and
// END at the exit.
int FakeTools::finishedRuns(const QString &name) const
{
    QFile file(logPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).count(QStringLiteral("END")));
}

void FakeTools::clearLog(const QString &name) { QFile::remove(logPath(name)); }

void FakeTools::putFirstOnPath() { qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_oldPath); }

// Until putFirstOnPath() or the destructor changes PATH again, a program outside m_dir is not
// found by its bare name.
void FakeTools::makeOnlyPath() { qputenv("PATH", m_dir.path().toLocal8Bit()); }

namespace {
// Walks depth first and adds matches in the order it meets them. Both kinds of children are
// followed because an item's visual parent can differ from its QObject parent; `seen` keeps an
// object reached both ways from being listed twice.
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

// The engine owns the window, m_window only points to it. The constructor returns after the
// stack's opening transition, so a test's first click does not land in a moving page.
AppUnderTest::AppUnderTest()
    : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    brindle::loadIconFont();
    m_engine->load(QUrl(QStringLiteral("qrc:/Brindle/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        qFatal("the main window did not load");
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    // Not fatal: the test goes on and fails at whatever really needs the exposed window.
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("window not exposed");
    waitStackIdle();
}

// The window dies with the engine, so m_window and pointers obtained from find() must not be used
// after this.
AppUnderTest::~AppUnderTest()
{
    m_engine.reset();
    // Let deferred deletions and queued runs settle.
    QCoreApplication::processEvents();
}

// Several objects may carry one name, for instance on pages kept under the current one. The first
// visible item wins; failing that, the last match. Objects that are not QQuickItems never pass the
// loop and can be returned only by that fallback, so a result is no proof that something is on
// screen.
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

// isVisible() already takes hidden parents into account. The width test also rules out an item
// that is visible but has been given no room.
bool AppUnderTest::shown(const QString &objectName) const
{
    QQuickItem *it = item(objectName);
    return it && it->isVisible() && it->width() > 0;
}

// The QVERIFY macros only return from this function, so after a failure the calling test function
// runs on unless it checks for that itself.
void AppUnderTest::click(QQuickItem *target)
{
    QVERIFY2(target, "no item to click");
    QVERIFY2(target->isVisible(), qPrintable(target->objectName() + QStringLiteral(" is not visible")));
    // An item that has just appeared may not be laid out yet: its old place
    // would take the click.
    QVERIFY(QQuickTest::qWaitForPolish(m_window));
    // The centre is taken in the item's own coordinates and then mapped to the window: an item of
    // 100 by 40 is clicked at its (50, 20), wherever its parents have put it.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Unlike find(), this tests every visible item of the name against the property, so a match is
// found even when another item of that name comes first. The tree is searched anew at each try
// because items may be created or destroyed meanwhile. Null after qWaitFor's default timeout.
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

// The stack is looked up once, before the wait, so it must outlive the wait. Without a stack the
// answer is true at once.
bool AppUnderTest::waitStackIdle()
{
    QObject *stack = find(QStringLiteral("stack"));
    return QTest::qWaitFor([stack] { return !stack || !stack->property("busy").toBool(); }, 5000);
}

#include <QLocale>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

#include "myhomepagestate.h"

// The QML module is linked as a static plugin. This refers to it, so that the linker keeps it and
// its types are registered for import.
Q_IMPORT_QML_PLUGIN(BrindlePlugin)

void prepareTestApplication()
{
    // Qt picks the platform plugin when the application object is built, so this has to run before
    // that. A value set from outside wins, which allows running a test on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded;
    // later calls have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // No test reaches the real update server.
    MyHomePageState::setManifestUrl(QUrl());
    // Tests that follow the device list live turn it on.
    MyHomePageState::setDeviceTracking(false);
}

#include "tools/console.h"
#include "myhomepagestate.h"

// The lambdas hold `this`, so a recorder must stay where it was built. `progress` is also the
// context object: a signal emitted in another thread reaches the lists only once the thread of
// `progress` runs its event loop.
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

// The observer holds a pointer to this recorder, so it has to go before the lists do.
Recorder::~Recorder() { brindle::setConsoleObserver({}); }

// Includes watchMessages(), so calling both for one state would record each transient message
// twice. The connections end with the state and not with the recorder, so the recorder must
// outlive it.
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

// Replaces an existing file. Entries only queue up in `archive`; the file is written by
// zip_close(), so that call's result decides whether the archive exists.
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
        // The last argument hands the buffer to libzip, which releases it with free(); that is why
        // it comes from malloc() and not from new.
        zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(content.size()), 1);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add() takes over the source only when it succeeds, so after a failure it is
            // still ours to free. zip_source_free() accepts null.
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
    // The result has the form ^(?!A|B).* and matches each message that does not begin with a
    // tolerated text. The entries are joined as patterns, so plain text has to be escaped first.
    // Qt Test forgets the pattern after each test function, so a suite calls this from init() to
    // cover them all.
    QString pattern = QStringLiteral("^");
    if (!tolerated.isEmpty())
        pattern += QStringLiteral("(?!") + tolerated.join(u'|') + u')';
    QTest::failOnWarning(
        QRegularExpression(pattern + QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption));
}

// Returns the question that was asked, or an empty string if the dialog did not open or did not go
// away in time.
QString AppUnderTest::answerConfirmation(bool yes)
{
    if (!QTest::qWaitFor(
            [this] { return find("confirmDialog") && find("confirmDialog")->property("opened").toBool(); }))
        return QString();
    // Read before the click, since the answer makes the dialog and its text disappear.
    const QString question = find("confirmQuestion")->property("text").toString();
    click(yes ? "confirmAction" : "confirmCancel");
    // Gone, barrier and all, before the test goes on clicking.
    if (!QTest::qWaitFor([this] { return !find("confirmDialog"); }))
        return QString();
    return question;
}

namespace {
// The sRGB relative luminance used by WCAG: each channel is made linear, then weighted by how
// bright the eye finds it. The weights add up to 1, so black gives 0 and white 1.
double relativeLuminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
} // namespace

// A translucent foreground is first laid over the background, which is taken as opaque. Black on
// white gives 1.05 / 0.05 = 21; black at half alpha becomes a mid grey of luminance about 0.214,
// and 1.05 / 0.264 is about 3.98. Equal colours give 1.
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

#ifndef Q_OS_WIN
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

#ifndef BRINDLE_FAKEDEVICE_SCRIPT
#error "BRINDLE_FAKEDEVICE_SCRIPT names tests/fakedevice/adb-env.sh"
#endif

namespace {
QString fakeDeviceScript() { return QStringLiteral(BRINDLE_FAKEDEVICE_SCRIPT); }

QString python3()
{
    // As adb-env.sh picks it.
    return QFile::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// A value as adb-env.sh writes it: 'quoted', or with printf %q's backslashes.
QByteArray shellValue(QByteArray value)
{
    if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\''))
        return value.mid(1, value.size() - 2);
    QByteArray plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        plain.append(value[i]);
    }
    return plain;
}

// True while `pid` is a fake device (a PID may have been reused).
bool isFakeDevice(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return pid > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("fakedevice.py");
}
} // namespace

bool FakeDevices::canRun()
{
    return !QStandardPaths::findExecutable(QStringLiteral("adb")).isEmpty() && !python3().isEmpty();
}

// True means only that the script came to an end; its success is in *exitCode, with -1 for a
// crash. On false *exitCode is not touched, so callers have to check both. m_error is set in
// either kind of failure.
bool FakeDevices::runScript(const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs,
                            QByteArray *out, int *exitCode)
{
    QProcess script;
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::SeparateChannels);
    script.start(fakeDeviceScript(), arguments);
    // Also false when the script could not be started, hence the two texts.
    if (!script.waitForFinished(timeoutMs)) {
        m_error = QStringLiteral("%1 %2: %3")
                      .arg(fakeDeviceScript(), arguments.join(u' '),
                           script.error() == QProcess::Timedout ? QStringLiteral("no end") : script.errorString());
        script.kill();
        // Waits for the killed script, because destroying a QProcess that still runs gives the
        // warning that fails a test.
        script.waitForFinished(5000);
        return false;
    }
    const QByteArray errors = script.readAllStandardError();
    if (!errors.isEmpty())
        std::fputs(errors.constData(), stderr);
    if (out)
        *out = script.readAllStandardOutput();
    *exitCode = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    if (*exitCode != 0)
        m_error = QStringLiteral("%1 %2 ended with %3: %4")
                      .arg(fakeDeviceScript(), arguments.join(u' '))
                      .arg(*exitCode)
                      .arg(QString::fromLocal8Bit(errors).trimmed());
    return true;
}

// Missing says that this machine lacks what the fake devices need, Failed leaves its reason in
// m_error. Devices of an earlier start are stopped first, which also restores the environment
// before it is copied and saved again below.
FakeDevices::Started FakeDevices::start(const Options &options)
{
    stop();
    m_error.clear();
    if (!canRun())
        return Started::Missing;
    // Stays local until the script has succeeded, so the early returns delete the folder without
    // stop() having anything to do.
    auto state = std::make_unique<QTemporaryDir>();
    if (!state->isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + state->errorString();
        return Started::Failed;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &arg : options.args) {
        // adb-env.sh splits FAKEDEVICE_ARGS at spaces.
        if (arg.contains(u' ')) {
            m_error = QStringLiteral("a fake device's option holds a space: ") + arg;
            return Started::Failed;
        }
    }
    env.insert(QStringLiteral("FAKEDEVICE_ARGS"), options.args.join(u' '));
    // A fixture given as an object wins over a path. With neither, a FAKEDEVICE_FIXTURE inherited
    // from outside is removed, so that it cannot change the test.
    QString fixture = options.fixturePath;
    if (!options.fixture.isEmpty()) {
        fixture = state->filePath(QStringLiteral("fixture.json"));
        QFile out(fixture);
        const QByteArray json = QJsonDocument(options.fixture).toJson();
        if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size()) {
            m_error = QStringLiteral("cannot write ") + fixture;
            return Started::Failed;
        }
    }
    if (fixture.isEmpty())
        env.remove(QStringLiteral("FAKEDEVICE_FIXTURE"));
    else
        env.insert(QStringLiteral("FAKEDEVICE_FIXTURE"), fixture);

    // The time limit grows with the number of devices: 90 seconds for one, 150 for three.
    int code = 0;
    // A slow machine starts several devices in well over a minute under ASan.
    if (!runScript({QStringLiteral("start"), state->path(), QString::number(options.count)}, env,
                   60000 + 30000 * options.count, nullptr, &code)) {
        // Whatever it started before the time ran out.
        QProcess::execute(fakeDeviceScript(), {QStringLiteral("stop"), state->path()});
        return Started::Failed;
    }
    if (code == 77)
        return Started::Missing;
    if (code != 0)
        return Started::Failed;
    // From here on there are running devices to clean up, so each failure below goes through
    // stop().
    m_state = std::move(state);

    QFile envFile(m_state->filePath(QStringLiteral("env")));
    if (!envFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no ") + envFile.fileName();
        stop();
        return Started::Failed;
    }
    QHash<QByteArray, QByteArray> values;
    for (const QByteArray &line : envFile.readAll().split('\n')) {
        if (!line.startsWith("export "))
            continue;
        // 7 is the length of "export ". The line export HOME='/tmp/x' is stored as HOME with the
        // value /tmp/x.
        const QByteArray assignment = line.mid(7);
        const qsizetype eq = assignment.indexOf('=');
        if (eq > 0)
            values.insert(assignment.left(eq), shellValue(assignment.mid(eq + 1)));
    }
    // The private adb server and keys, for every adb this process starts.
    for (const char *name : {"ANDROID_ADB_SERVER_PORT", "HOME", "ANDROID_SDK_HOME", "ANDROID_SERIAL"}) {
        // Saved before it is changed, with nullopt for a variable that was not set, so that stop()
        // can tell unset from empty. A name the env file lacks is unset rather than left at its
        // outside value.
        m_savedEnv.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (values.contains(name))
            qputenv(name, values.value(name));
        else
            qunsetenv(name);
    }
    // The script counts from 1, m_devices from 0: FAKEDEVICE_SERIAL_1 belongs to device 0.
    for (int i = 1; i <= options.count; ++i) {
        Device device;
        device.serial = QString::fromLocal8Bit(values.value("FAKEDEVICE_SERIAL_" + QByteArray::number(i)));
        device.dir = QString::fromLocal8Bit(values.value("FAKEDEVICE_DIR_" + QByteArray::number(i)));
        device.pid = values.value("FAKEDEVICE_PID_" + QByteArray::number(i)).toLongLong();
        if (device.serial.isEmpty() || device.dir.isEmpty() || device.pid <= 0) {
            m_error = QStringLiteral("%1 names no device %2").arg(envFile.fileName()).arg(i);
            stop();
            return Started::Failed;
        }
        m_devices.append(device);
    }
    return Started::Yes;
}

// Removed devices are left out, so after a remove() a position in this list is no longer a device
// index.
QStringList FakeDevices::serials() const
{
    QStringList result;
    for (const Device &device : m_devices) {
        if (!device.removed)
            result.append(device.serial);
    }
    return result;
}

// Returns the new device's index, or -1 with the reason in m_error. The script is given this
// process's environment, which since start() names the private adb server.
int FakeDevices::add(const QStringList &args)
{
    if (!m_state) {
        m_error = QStringLiteral("add: the fake devices are not running");
        return -1;
    }
    QByteArray out;
    int code = 0;
    if (!runScript(QStringList{QStringLiteral("add"), m_state->path()} + args, QProcessEnvironment::systemEnvironment(),
                   60000, &out, &code)
        || code != 0)
        return -1;
    // The answer is a serial and a PID, such as "serialA 4242". value() gives an empty word where
    // one is absent, so a short answer fails the check below instead of reading past the end.
    const QList<QByteArray> words = out.trimmed().split(' ');
    Device device;
    device.serial = QString::fromLatin1(words.value(0));
    device.pid = words.value(1).toLongLong();
    // adb-env.sh numbers its folders as we number the devices, from 1.
    device.dir = m_state->filePath(QStringLiteral("device%1").arg(m_devices.size() + 1));
    if (words.size() != 2 || device.pid <= 0 || !QFileInfo(device.dir).isDir()) {
        m_error = QStringLiteral("add: unexpected answer \"%1\"").arg(QString::fromLatin1(out.trimmed()));
        return -1;
    }
    m_devices.append(device);
    return int(m_devices.size()) - 1;
}

// A non-zero exit gives false without touching m_error, which is set only when adb did not start
// or did not end in time.
bool FakeDevices::runAdb(const QStringList &arguments)
{
    QProcess adb;
    adb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    adb.start(QStringLiteral("adb"), arguments);
    if (!adb.waitForFinished(30000)) {
        m_error = QStringLiteral("adb %1: %2").arg(arguments.join(u' '), adb.errorString());
        adb.kill();
        adb.waitForFinished(5000);
        return false;
    }
    return adb.exitStatus() == QProcess::NormalExit && adb.exitCode() == 0;
}

bool FakeDevices::disconnect(int device)
{
    return isRunning() && device >= 0 && device < count()
        && runAdb({QStringLiteral("disconnect"), m_devices[device].serial});
}

bool FakeDevices::connect(int device)
{
    return isRunning() && device >= 0 && device < count() && !m_devices[device].removed
        && runAdb({QStringLiteral("connect"), m_devices[device].serial});
}

// The process is checked by its command line just before the kill, so a PID that now belongs to
// another program is left alone. True means that the signal was sent, not that the device has
// acted on it.
bool FakeDevices::signal(int device, int number)
{
    if (!isRunning() || device < 0 || device >= count() || m_devices[device].removed
        || !isFakeDevice(m_devices[device].pid))
        return false;
    return ::kill(pid_t(m_devices[device].pid), number) == 0;
}

bool FakeDevices::dropConnections(int device) { return signal(device, SIGUSR1); }

bool FakeDevices::listenAgain(int device) { return signal(device, SIGUSR2); }

// Both steps run before their results are joined, so a failed disconnect still ends the process.
// The entry is only marked: erasing it would shift the other indexes and the folder number that
// add() derives from the list's size.
bool FakeDevices::remove(int device)
{
    const bool disconnected = disconnect(device);
    const bool ended = signal(device, SIGTERM);
    if (device >= 0 && device < count())
        m_devices[device].removed = true;
    return disconnected && ended;
}

// The script runs while the private adb settings are still in force and its state folder still
// exists; only then are the folder deleted and the old variables put back. Calling it again does
// nothing more.
void FakeDevices::stop()
{
    if (m_state) {
        // Stops only what start and add started, by their PIDs, and waits for them.
        int code = 0;
        if (!runScript({QStringLiteral("stop"), m_state->path()}, QProcessEnvironment::systemEnvironment(), 60000,
                       nullptr, &code)
            || code != 0)
            qWarning("FakeDevices: %s", qPrintable(m_error));
        m_state.reset();
    }
    m_devices.clear();
    for (const auto &[name, value] : std::as_const(m_savedEnv)) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    m_savedEnv.clear();
}

QJsonObject FakeDevices::database(int device) const
{
    QFile db(dir(device) + QStringLiteral("/packages.json"));
    if (!db.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(db.readAll()).object();
}

// Written beside the old file and then renamed over it, so a reader finds either the old database
// or the complete new one. std::rename() replaces an existing file, which QFile::rename() refuses
// to do.
bool FakeDevices::writeDatabase(int device, const QJsonObject &db)
{
    const QString path = dir(device) + QStringLiteral("/packages.json");
    QFile out(path + QStringLiteral(".new"));
    const QByteArray json = QJsonDocument(db).toJson();
    // The folder is tested first: with an empty one the path would point into the root directory.
    if (dir(device).isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(json) != json.size())
        return false;
    // Pushes buffered bytes out before the rename makes the file visible under its real name.
    out.close();
    return std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
}

// `from` is a byte offset. Passing a commandLogSize() taken earlier gives only the commands logged
// since then.
QString FakeDevices::commandLog(int device, qint64 from) const
{
    QFile log(commandLogPath(device));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(from);
    return QString::fromUtf8(log.readAll());
}

// 0 for a log that does not exist yet, which is a valid offset for commandLog().
qint64 FakeDevices::commandLogSize(int device) const { return QFileInfo(commandLogPath(device)).size(); }

bool FakeDevices::openGate(int device, const QString &name)
{
    // A FIFO: the write waits until the device's script reads it.
    QFile gate(dir(device) + QStringLiteral("/gate-") + name);
    return gate.open(QIODevice::WriteOnly) && gate.write("go\n") == 3;
}
#endif
