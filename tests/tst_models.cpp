// SPDX-License-Identifier: Apache-2.0
#include "batchresultsmodel.h"
#include "devicelistmodel.h"
#include "endpointlistmodel.h"
#include "installproblemsstate.h"
#include "logcatmodel.h"
#include "logcatviewport.h"
#include "logmodel.h"
#include "packagelistmodel.h"
#include "testsupport.h"
#include "tools/consolelog.h"

#include <QAbstractItemModelTester>

using namespace brindle;

namespace {

// What a view holds that reads rows only when the model says they changed:
// after every change it must be what the model gives when asked afresh.
class Mirror {
public:
    // Takes a full copy first, then keeps it up to date from the model's signals alone. A change
    // the model makes without a signal, or with the wrong range or roles, therefore leaves rows or
    // headers different from what fresh() and freshHeaders() read.
    Mirror(QAbstractItemModel *model, QList<int> roles)
        : m_model(model)
        , m_roles(std::move(roles))
    {
        rows = fresh();
        headers = freshHeaders();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             // Only the announced rows are read. Going upwards matters: for rows 2
                             // to 4 each insert lands at an index the one before has made valid,
                             // and rows already held are pushed down without being read again.
                             for (int r = first; r <= last; ++r)
                                 rows.insert(r, row(r));
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                             // The moved rows are taken from the copy, not read from the model, so
                             // a row whose content changed during the move without a dataChanged
                             // shows up as a difference.
                             const QList<QStringList> moved = rows.mid(first, last - first + 1);
                             rows.remove(first, moved.size());
                             // Qt gives the destination as an index from before the move, and the
                             // rows have just been taken out. Moving rows 1 and 2 of A B C D E F
                             // to 5 leaves A D E F, so they go in at 5 - 2 = 3: A D E B C F. A
                             // move upwards needs no correction.
                             const int at = to > first ? to - int(moved.size()) : to;
                             for (int i = 0; i < moved.size(); ++i)
                                 rows.insert(at + i, moved[i]);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &changed) {
                             for (int r = top.row(); r <= bottom.row(); ++r) {
                                 for (int c = top.column(); c <= bottom.column(); ++c) {
                                     for (int i = 0; i < m_roles.size(); ++i) {
                                         // An empty role list in dataChanged means that every role
                                         // may have changed. Otherwise only the named roles are
                                         // read again, so a role the model forgot to name stays
                                         // stale here. The cell's place in the flat row is column
                                         // times role count plus role: with three roles, the
                                         // second role of column 1 is at 1 * 3 + 1 = 4.
                                         if (changed.isEmpty() || changed.contains(m_roles[i]))
                                             rows[r][c * int(m_roles.size()) + i] = value(r, c, m_roles[i]);
                                     }
                                 }
                             }
                         });
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, &m_context,
                         [this](Qt::Orientation orientation, int first, int last) {
                             // Only horizontal headers are held, so changes to vertical ones have
                             // nothing to update.
                             if (orientation == Qt::Horizontal) {
                                 for (int c = first; c <= last; ++c)
                                     headers[c] = m_model->headerData(c, Qt::Horizontal).toString();
                             }
                         });
        // These signals give no usable row by row change, so everything is read again. Columns
        // that come or go belong here too: they change the length of each flat row and shift the
        // offsets the dataChanged handler counts with.
        const auto again = [this] {
            rows = fresh();
            headers = freshHeaders();
        };
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, again);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_context, again);
        QObject::connect(model, &QAbstractItemModel::columnsInserted, &m_context, again);
        QObject::connect(model, &QAbstractItemModel::columnsRemoved, &m_context, again);
    }
    // Reads the model without touching the held rows, which is what lets the two be compared.
    QList<QStringList> fresh() const
    {
        QList<QStringList> all;
        for (int r = 0; r < m_model->rowCount(); ++r)
            all.append(row(r));
        return all;
    }
    QStringList freshHeaders() const
    {
        QStringList all;
        for (int c = 0; c < m_model->columnCount(); ++c)
            all.append(m_model->headerData(c, Qt::Horizontal).toString());
        return all;
    }
    // The copy as the signals have left it: one flat list of strings per row, column after column,
    // and within a column the roles in the order given to the constructor.
    QList<QStringList> rows;
    QStringList headers;

private:
    // Values are held and compared as strings, so a bool role reads as "true" or "false" and one
    // list type serves every role.
    QString value(int r, int c, int role) const { return m_model->data(m_model->index(r, c), role).toString(); }
    // Builds a row in the layout that the dataChanged handler indexes into. The two must agree:
    // columns outside, roles inside.
    QStringList row(int r) const
    {
        QStringList values;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            for (int role : m_roles)
                values.append(value(r, c, role));
        }
        return values;
    }
    QAbstractItemModel *m_model;
    QList<int> m_roles;
    // The context object of each connection: the handlers capture this, and they are disconnected
    // when it goes. As the last member it is destroyed first, while the rows and headers the
    // handlers write to still exist.
    QObject m_context;
};

// Checks the model's contract on every change, failing the running test.
struct Tester {
    // In QtTest mode a broken contract is reported as a failure of the running test, at the moment
    // of the change, without a check in the test's own code.
    explicit Tester(QAbstractItemModel *model)
        : tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    { }
    QAbstractItemModelTester tester;
};

// A macro rather than a function, because QCOMPARE returns from the function it stands in: this
// way a difference ends the test itself and is reported at the test's line. The do-while makes it
// one statement, also after an if without braces.
#define QCOMPARE_MIRROR(mirror)                                                                                        \
    do {                                                                                                               \
        QCOMPARE((mirror).rows, (mirror).fresh());                                                                     \
        QCOMPARE((mirror).headers, (mirror).freshHeaders());                                                           \
    } while (false)

} // namespace

// Every list model of the window keeps Qt's model contract through its real
// changes, and tells its views of every change they must redraw.
class TestModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logModel_data();
    void logModel();
    void logEntryModel();
    void packageListModel();
    void endpointListModel();
    void deviceListModel();
    void deviceConnection_data();
    void deviceConnection();
    void batchResultsModel();
    void logcatModel();
    void logcatViewport();
    void problemListModel();
};

// Each row of this table ends with lines dropped, so logModel() can expect the note about them in
// row 0 without a condition. The dropped count is all lines printed less the limit, as in 10 +
// (max + 5) - max = 15.
void TestModels::logModel_data()
{
    QTest::addColumn<int>("before");              // lines printed before the model is made
    QTest::addColumn<QList<QList<int>>>("turns"); // each turn: {prints, lines in each}
    QTest::addColumn<int>("dropped");             // lines dropped in the end
    QTest::addColumn<int>("entries");             // entries kept
    // The cases are built around the log's own limit, but the one with 4,000-line outputs has
    // fixed numbers: 12,001 lines printed and 2,001 dropped hold only for a limit of 10,000.
    const int max = int(ConsoleLog::maxLines);
    QTest::newRow("a fresh log, more than it holds in one turn") << 0 << QList<QList<int>>{{max + 5, 1}} << 5 << max;
    QTest::newRow("rows shown, then more than the log holds in one turn")
        << 0 << QList<QList<int>>{{10, 1}, {max + 5, 1}} << 15 << max;
    QTest::newRow("a full log, a line a turn") << 0 << QList<QList<int>>{{max, 1}, {1, 1}, {1, 1}} << 2 << max;
    QTest::newRow("made on a log that dropped lines") << max + 3 << QList<QList<int>>{{2, 1}} << 5 << max;
    // 12,000 lines: the oldest output loses its first 2,000, then one more.
    QTest::newRow("outputs cut the oldest one") << 0 << QList<QList<int>>{{3, 4000}, {1, 1}} << 2001 << 4;
    // The newest output stays whole, and is cut once it is not the newest.
    QTest::newRow("an output beyond the limit")
        << 0 << QList<QList<int>>{{5, 1}, {1, max + 500}, {1, 1}} << 5 + 501 << 2;
}

void TestModels::logModel()
{
    QFETCH(int, before);
    QFETCH(QList<QList<int>>, turns);
    QFETCH(int, dropped);
    QFETCH(int, entries);
    ConsoleLog log;
    // Each line names its turn, print and line number, as in "t1 p0 l3", so no two lines of a case
    // are alike and a row showing the wrong one is noticed.
    const auto output = [](int turn, int print, int lines) {
        QStringList text;
        for (int l = 0; l < lines; ++l)
            text.append(QStringLiteral("t%1 p%2 l%3").arg(turn).arg(print).arg(l));
        return text.join(QLatin1Char('\n'));
    };
    // Turn -1 marks what was printed before the model existed. The model gets no signal for these
    // lines and has to find them, and any already dropped, when it is made.
    for (int i = 0; i < before; ++i)
        log.append(output(-1, i, 1));
    LogModel model(&log);
    Tester tester(&model);
    Mirror mirror(&model, {LogModel::TextRole, LogModel::ErrorRole, LogModel::MoreRole});
    QSignalSpy appended(&model, &LogModel::linesAppended);
    for (int turn = 0; turn < turns.size(); ++turn) {
        // All prints of a turn are appended without returning to the event loop, so the model can
        // gather them into one announcement. Every second one is an error, which gives ErrorRole
        // two values to mirror.
        for (int print = 0; print < turns[turn][0]; ++print)
            log.append(output(turn, print, turns[turn][1]),
                       print % 2 ? ConsoleLog::Kind::Error : ConsoleLog::Kind::Plain);
        // The view hears of a turn's lines once.
        QVERIFY(appended.wait());
        // The spy counts over the whole test, so one signal a turn makes turn + 1. A model that
        // signalled on each append would be over that count.
        QCOMPARE(appended.size(), turn + 1);
        // Once lines have been dropped, a note stands above the entries as row 0 and shifts them
        // all down by one.
        const int note = log.droppedLines() > 0 ? 1 : 0;
        QCOMPARE(model.rowCount(), note + log.size());
        QCOMPARE_MIRROR(mirror);
    }
    QCOMPARE(log.droppedLines(), dropped);
    QCOMPARE(log.size(), entries);
    QCOMPARE(model.data(model.index(0), LogModel::TextRole).toString(),
             QStringLiteral("… %1 earlier lines dropped").arg(dropped));
    // The newest entry is the last row, and what it leaves out is said.
    const QModelIndex last = model.index(model.rowCount() - 1);
    const QString lastText = log.at(log.size() - 1);
    // A row may show only the beginning of a long output, so its text has to be a prefix of the
    // entry's. MoreRole is empty exactly when the output fits in previewLines.
    QVERIFY(lastText.startsWith(model.data(last, LogModel::TextRole).toString()));
    QCOMPARE(model.data(last, LogModel::MoreRole).toString().isEmpty(), turns.last()[1] <= LogModel::previewLines);
    // A line of the newest turn, found by its sequence.
    QCOMPARE(model.rowOfSequence(log.lastSequence()), model.rowCount() - 1);
    // Sequences count entries from 0, so after five dropped entries the newest dropped one is 4.
    // The second half is for the case where an output lost lines but no entry went as a whole:
    // then there is no dropped sequence to ask about.
    QVERIFY(model.isDropped(log.dropped() - 1) || log.dropped() == 0);
    QVERIFY(!model.isDropped(log.lastSequence()));
}

void TestModels::logEntryModel()
{
    // A long line in pieces (one of them ends where a character of two
    // halves would be cut), an empty line, a line ended by CR LF.
    const QString emoji = QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units and starts at unit pieceChars - 1, so a plain cut at
    // pieceChars would fall between its halves. With the b's the line has 3 * pieceChars + 1 units
    // and needs at least four pieces.
    const QString longLine = QString(LogEntryModel::pieceChars - 1, QLatin1Char('a')) + emoji
        + QString(LogEntryModel::pieceChars * 2, QLatin1Char('b'));
    const QString text = QStringLiteral("first\r\n") + longLine + QStringLiteral("\n\nlast");
    LogEntryModel model(text, true);
    Tester tester(&model);
    // Counts the lines of the text, not the rows: "first", the long line, the empty one and
    // "last", however many pieces the long line takes.
    QCOMPARE(model.lineCount(), 4);
    QVERIFY(model.isError());
    QStringList pieces;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString piece = model.data(model.index(r), LogEntryModel::TextRole).toString();
        QVERIFY(piece.size() <= LogEntryModel::pieceChars);
        // The empty line is a piece of its own, and back() must not be called on an empty string.
        QVERIFY(piece.isEmpty() || !piece.back().isHighSurrogate());
        pieces.append(piece);
    }
    QCOMPARE(pieces.first(), QStringLiteral("first"));
    // Of all pieces, the first is "first" and the last two are the empty line and "last", so the
    // size less 3 pieces between them are the long line. Joined without a separator they must give
    // it back unchanged.
    QCOMPARE(pieces.mid(1, pieces.size() - 3).join(QString()), longLine);
    QCOMPARE(pieces.mid(pieces.size() - 2), (QStringList{QString(), QStringLiteral("last")}));
    // The rows leave out the CR, but text() gives back the original with its line ends.
    QCOMPARE(model.text(), text);

    // Words are cut after a blank, not inside.
    QStringList words;
    // Stops once the text is at least three full pieces long, so at least three rows must follow,
    // whatever pieceChars is.
    for (int i = 0; words.join(QLatin1Char(' ')).size() < LogEntryModel::pieceChars * 3; ++i)
        words.append(QStringLiteral("word%1").arg(i));
    LogEntryModel prose(words.join(QLatin1Char(' ')), false);
    QVERIFY(prose.rowCount() >= 3);
    QString joined;
    for (int r = 0; r < prose.rowCount(); ++r) {
        const QString piece = prose.data(prose.index(r), LogEntryModel::TextRole).toString();
        QVERIFY(piece.size() <= LogEntryModel::pieceChars);
        // The blank stays at the end of the piece before the cut, so joining the pieces loses
        // nothing. The last piece ends with a word and is left out of this check.
        if (r < prose.rowCount() - 1)
            QVERIFY2(piece.endsWith(QLatin1Char(' ')), qPrintable(piece.right(20)));
        joined += piece;
    }
    QCOMPARE(joined, prose.text());
}

void TestModels::packageListModel()
{
    PackageListModel model;
    Tester tester(&model);
    Mirror mirror(&model, {Qt::DisplayRole, PackageListModel::MarksRole});
    model.setList(PackageList(QStringLiteral("package:com.example.zeta\npackage:com.example.alpha\n"
                                             "package:org.sample.beta\npackage:com.example.Alphabet\n")));
    QCOMPARE(model.rowCount(), 4);
    model.setMarks({{QStringLiteral("org.sample.beta")}, {QStringLiteral("com.example.zeta")}, {}});
    QCOMPARE_MIRROR(mirror);
    // The filter ignores case: "alpha" keeps com.example.alpha and com.example.Alphabet, and
    // "alphab" only the second.
    model.setFilter(QStringLiteral("alpha"));
    QCOMPARE(model.rowCount(), 2);
    model.setFilter(QStringLiteral("alphab"));
    QCOMPARE(model.rowCount(), 1);
    // The order changes while the filter hides three of the four packages. Clearing the filter
    // must then bring them back in their sorted places, not where they stood in the list.
    model.setSortedByName(true);
    model.setFilter(QString());
    QCOMPARE(model.nameAt(0), QStringLiteral("com.example.alpha"));
    QCOMPARE_MIRROR(mirror);
    model.setList(PackageList(QStringLiteral("package:one.app\n")));
    model.setList(PackageList());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE_MIRROR(mirror);
}

void TestModels::endpointListModel()
{
    EndpointListModel model;
    Tester tester(&model);
    Mirror mirror(&model,
                  {EndpointListModel::EndpointRole, EndpointListModel::ServiceNameRole, EndpointListModel::PairingRole,
                   EndpointListModel::ConnectedRole});
    // The connected addresses are set while the list is empty, so append() has to look a new
    // endpoint up among them: the one on port 5555 is connected as soon as it becomes row 1.
    model.setConnected({QStringLiteral("192.168.1.30:5555")});
    QVERIFY(model.append(QStringLiteral("192.168.1.20:37215"), QStringLiteral("tv"), false));
    QVERIFY(model.append(QStringLiteral("192.168.1.30:5555"), QStringLiteral("phone"), false));
    // An endpoint is known by its address and port, so the same one under another name is refused
    // and the count stays at three.
    QVERIFY(!model.append(QStringLiteral("192.168.1.20:37215"), QStringLiteral("tv again"), false));
    QVERIFY(model.append(QStringLiteral("192.168.1.40:41000"), QStringLiteral("pad"), true));
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.data(model.index(1), EndpointListModel::ConnectedRole).toBool());
    // The new set replaces the old one: row 1 is no longer connected.
    model.setConnected({QStringLiteral("192.168.1.20:37215")});
    QCOMPARE_MIRROR(mirror);
    QVERIFY(!model.data(model.index(1), EndpointListModel::ConnectedRole).toBool());
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE_MIRROR(mirror);
}

void TestModels::deviceListModel()
{
    DeviceListModel model;
    Tester tester(&model);
    Mirror mirror(&model,
                  {DeviceListModel::SerialRole, DeviceListModel::ModelRole, DeviceListModel::ApiLevelRole,
                   DeviceListModel::ReadyRole, DeviceListModel::StateTextRole, DeviceListModel::SelectedRole,
                   DeviceListModel::ConnectionRole});
    QSignalSpy counts(&model, &DeviceListModel::countChanged);
    DeviceScan scan;
    // Ready devices and waiting ones share one list, here two and one, and setting all three sends
    // countChanged once.
    scan.serials = QStringList{QStringLiteral("SER1"), QStringLiteral("emulator-5554")};
    scan.waiting = {{QStringLiteral("SER2"), QStringLiteral("unauthorized")}};
    model.setDevices(scan);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(counts.size(), 1);
    model.setSelected(QStringLiteral("SER1"));
    model.setIdentity(QStringLiteral("emulator-5554"),
                      {QStringLiteral("sdk_gphone64"), QStringLiteral("14"), QStringLiteral("34")});
    QCOMPARE_MIRROR(mirror);
    // The same list again changes nothing; a device that became ready does.
    model.setDevices(scan);
    QCOMPARE(counts.size(), 1);
    // SER2 moves from waiting to ready. The list still has three rows, so countChanged stays
    // silent and the change has to reach the views through the row's own roles.
    scan.serials.append(QStringLiteral("SER2"));
    scan.waiting.clear();
    model.setDevices(scan);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(model.data(model.index(2), DeviceListModel::ReadyRole).toBool(), true);
    model.setSelected(QStringLiteral("SER2"));
    QCOMPARE_MIRROR(mirror);
    model.setDevices({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(counts.size(), 2);
    QCOMPARE_MIRROR(mirror);
}

void TestModels::deviceConnection_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("connection");
    QTest::newRow("USB") << "R58M123ABC"
                         << "USB";
    QTest::newRow("emulator") << "emulator-5554"
                              << "Emulator";
    QTest::newRow("second emulator") << "emulator-5556"
                                     << "Emulator";
    // Only "emulator-" followed by digits up to the end counts as an emulator. The letter here,
    // the missing digits and the text in front in the next two cases each make it an ordinary
    // serial.
    QTest::newRow("a phone's serial that only starts so") << "emulator-55x4"
                                                          << "USB";
    QTest::newRow("no port") << "emulator-"
                             << "USB";
    QTest::newRow("emulator in the middle") << "my-emulator-5554"
                                            << "USB";
    QTest::newRow("address and port") << "192.168.1.20:5555"
                                      << "Wi-Fi";
    // A wireless device can go by its service name instead of an address. It has no port to
    // recognise, and the next case shows that the name may hold blanks and brackets.
    QTest::newRow("mDNS service") << "adb-R58M123ABC-x7Yz._adb-tls-connect._tcp"
                                  << "Wi-Fi";
    QTest::newRow("mDNS service with blanks") << "adb-R58M123 (2)._adb-tls-connect._tcp"
                                              << "Wi-Fi";
}

void TestModels::deviceConnection()
{
    QFETCH(QString, serial);
    QFETCH(QString, connection);
    DeviceListModel model;
    DeviceScan scan;
    scan.serials = QStringList{serial};
    // No identity is set, so the connection has to come from the serial alone.
    model.setDevices(scan);
    QCOMPARE(model.data(model.index(0), DeviceListModel::ConnectionRole).toString(), connection);
    QCOMPARE(model.data(model.index(0), DeviceListModel::WirelessRole).toBool(), connection == QLatin1String("Wi-Fi"));
}

void TestModels::batchResultsModel()
{
    BatchResultsModel model;
    Tester tester(&model);
    Mirror mirror(&model,
                  {BatchResultsModel::StateRole, BatchResultsModel::CauseRole, BatchResultsModel::RemedyRole,
                   BatchResultsModel::RemedyChosenRole, BatchResultsModel::LogLineRole});
    const QStringList files{QStringLiteral("/apks/notes.apk"), QStringLiteral("/apks/reader.apk")};
    // Files are the rows and devices the columns, so two of each make four pending cells. SER1
    // comes without a model name and gets it afterwards, as a change to a table already shown.
    model.reset(files, {{QStringLiteral("SER1"), QString()}, {QStringLiteral("SER2"), QStringLiteral("Pixel 8")}});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.pending(), 4);
    model.setModel(QStringLiteral("SER1"), QStringLiteral("Galaxy A52"));
    model.started(files[0], QStringLiteral("SER1"));
    ItemResult done(files[0], ItemResult::Outcome::Done);
    done.serial = QStringLiteral("SER1");
    model.finished(done);
    ItemResult failed(files[1], ItemResult::Outcome::Failed, QStringLiteral("older version installed"));
    failed.serial = QStringLiteral("SER2");
    failed.problem = InstallProblem{QStringLiteral("INSTALL_FAILED_VERSION_DOWNGRADE"),
                                    {},
                                    QStringLiteral("A newer version is installed"),
                                    QStringLiteral("Uninstall it"),
                                    Remedy::InstallOlder};
    // This cell was never reported as started: a result is taken for a waiting cell too.
    model.finished(failed);
    model.setLogLine(files[1], QStringLiteral("SER2"), 42);
    model.chooseRemedy(1, 1, true);
    QCOMPARE_MIRROR(mirror);
    QCOMPARE(model.failed(), 1);
    QCOMPARE(model.installed(), 1);
    // Hands over the failed cell with the remedy chosen for it and sets it back to "waiting" in
    // the same call. The installed cell and the two still pending are not part of the retry, so
    // there is one device with one file.
    const QList<DeviceJobs> retry = model.takeFailedForRetry();
    QCOMPARE(retry.size(), 1);
    QCOMPARE(retry.first().files.first().remedy, Remedy::InstallOlder);
    QCOMPARE(model.data(model.index(1, 1), BatchResultsModel::StateRole).toString(), QStringLiteral("waiting"));
    QCOMPARE_MIRROR(mirror);
    // A batch on no device at all, then none of either.
    model.reset(files, {});
    QCOMPARE_MIRROR(mirror);
    model.reset({}, {});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE_MIRROR(mirror);
}

namespace {
void appendLines(logcat::LogStore &store, int from, int count)
{
    // Lines whose number divides by 3 are tagged Reader, the others Notes. The callers number from
    // 0 without gaps, and logcatModel() relies on a line's number being its position in the store.
    for (int i = from; i < from + count; ++i) {
        const QByteArray tag = i % 3 ? "Notes" : "Reader";
        const QByteArray message = "line " + QByteArray::number(i);
        logcat::Entry e;
        e.pid = 100;
        e.tid = 100;
        e.level = logcat::Level::Info;
        e.tag = tag;
        e.message = message;
        store.append(e, 0);
    }
}
} // namespace

void TestModels::logcatModel()
{
    // The model reads the store and the process table again on update(), so both are declared
    // before it and outlive it.
    logcat::LogStore store(20000);
    logcat::ProcessTable processes;
    LogcatModel model(store, processes);
    Tester tester(&model);
    Mirror mirror(&model, {LogcatModel::MessageRole, LogcatModel::TagRole, LogcatModel::SelectedRole});
    appendLines(store, 0, 100);
    model.update();
    QCOMPARE(model.rowCount(), 100);
    model.select(3, false);
    model.select(7, true);
    QCOMPARE_MIRROR(mirror);
    logcat::QueryError error;
    model.setFilter(*logcat::LogFilter::parse(QStringLiteral("tag:Reader"), &error));
    QCOMPARE(model.rowCount(), 34);
    // The ring lets the oldest go: the rows of those lines go, new ones come.
    appendLines(store, 100, 30000);
    model.update();
    QCOMPARE(model.data(model.index(0), LogcatModel::MessageRole).toString(),
             QStringLiteral("line %1").arg(store.first() + (3 - store.first() % 3) % 3));
    QCOMPARE_MIRROR(mirror);
    // Lines arrive and update() runs while paused, and the next update() after resuming has to
    // take in both them and the note.
    model.setPaused(true);
    appendLines(store, 30100, 50);
    model.update();
    model.setPaused(false);
    store.appendNote(QStringLiteral("Device disconnected"));
    model.update();
    // The filter is still tag:Reader, and the note is shown all the same: notes are not subject to
    // it.
    QCOMPARE(model.data(model.index(model.rowCount() - 1), LogcatModel::NoteRole).toBool(), true);
    QCOMPARE_MIRROR(mirror);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE_MIRROR(mirror);
}

void TestModels::logcatViewport()
{
    logcat::LogStore store(20000);
    logcat::ProcessTable processes;
    LogcatModel model(store, processes);
    LogcatViewport view;
    Tester tester(&view);
    Mirror mirror(&view, {LogcatViewport::RowRole, LogcatModel::MessageRole, LogcatModel::SelectedRole});
    // The view holds at most this many rows of its source: 5 lines give 5 rows, 105 give 10.
    view.setVisibleRows(10);
    view.setSource(&model);
    int next = 0;
    // Continues the numbering from call to call and updates the long-lived model only. Another
    // model on the same store needs its own update().
    const auto add = [&](int count) {
        appendLines(store, next, count);
        next += count;
        model.update();
    };
    add(5);
    QCOMPARE(view.rowCount(), 5);
    add(100);
    QCOMPARE(view.rowCount(), 10);
    QCOMPARE_MIRROR(mirror);
    // The view stands away from the end when 30,000 lines come and the oldest leave the ring, so
    // rows go above it while others are added below.
    view.scrollBy(-50);
    add(30000);
    QCOMPARE_MIRROR(mirror);
    // select() takes a row of the model, not of the view, hence the offset: this is the third row
    // shown.
    model.select(view.first() + 2, false);
    view.setVisibleRows(20);
    view.showRow(3);
    QCOMPARE_MIRROR(mirror);
    logcat::QueryError error;
    // The filter takes most rows away under a view that now holds 20, which must follow the
    // shorter model.
    model.setFilter(*logcat::LogFilter::parse(QStringLiteral("message:\"line 1\""), &error));
    QCOMPARE_MIRROR(mirror);
    view.setFollowing(true);
    model.clear();
    QCOMPARE(view.rowCount(), 0);
    QCOMPARE_MIRROR(mirror);
    view.setSource(nullptr);
    QCOMPARE_MIRROR(mirror);
    // The window's state goes first when it closes: its model with it.
    auto shortLived = std::make_unique<LogcatModel>(store, processes);
    view.setSource(shortLived.get());
    add(50);
    shortLived->update();
    // The height set earlier outlasts the change of source, so the view fills its 20 rows from the
    // new model.
    QCOMPARE(view.rowCount(), 20);
    // Destroys the model while it is still the view's source. The view has to notice this by
    // itself, let its rows go and read nothing from the old source afterwards.
    shortLived.reset();
    QCOMPARE(view.rowCount(), 0);
    QCOMPARE_MIRROR(mirror);
}

void TestModels::problemListModel()
{
    ProblemListModel model;
    Tester tester(&model);
    Mirror mirror(&model, {ProblemListModel::FileRole, ProblemListModel::CauseRole, ProblemListModel::StatusRole});
    ItemResult failed(QStringLiteral("/apks/notes.apk"), ItemResult::Outcome::Failed, QStringLiteral("no space"));
    failed.serial = QStringLiteral("SER1");
    ItemResult other(QStringLiteral("/apks/reader.apk"), ItemResult::Outcome::Failed, QStringLiteral("too old"));
    other.serial = QStringLiteral("SER1");
    model.setRows({{failed, 4, false}, {other, 9, false}});
    QCOMPARE(model.rowCount(), 2);
    ProblemListModel::Row running{failed, 4, true};
    // The first row goes from failed to running to installed, replaced in place each time. The
    // mirror re-reads a row only on a signal, so a replacement left unannounced would still show
    // the old status in the comparison below.
    model.replace(0, running);
    ItemResult installed(QStringLiteral("/apks/notes.apk"), ItemResult::Outcome::Done);
    installed.serial = QStringLiteral("SER1");
    model.replace(0, {installed, -1, false});
    QCOMPARE(model.data(model.index(0), ProblemListModel::StatusRole).toString(), QStringLiteral("installed"));
    QCOMPARE_MIRROR(mirror);
    model.setRows({});
    QCOMPARE_MIRROR(mirror);
}

// Creates the application object before the tests run. logModel() needs it, since it waits in an
// event loop for the model's signal.
QTEST_MAIN(TestModels)
#include "tst_models.moc"
