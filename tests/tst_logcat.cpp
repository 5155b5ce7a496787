// SPDX-License-Identifier: Apache-2.0
#include "logcat/logcat.h"
#include "logcat/logcatfilter.h"
#include "logcatmodel.h"
#include "logcatviewport.h"
#include "logcat/logcatstore.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

using namespace brindle::logcat;

namespace {

// Exercises the log pipeline from raw bytes to the rows on screen, with lines made up by each
// test. A line takes one of two paths: entry() packs it into bytes that decode() runs through a
// BinaryDecoder, or fill() puts it straight into a LogStore and teaches the ProcessTable on the
// way. On top of the second path, shown() applies a parsed LogFilter, and the last tests stack a
// LogcatModel on the store and a LogcatViewport on the model. The model learns of new lines only
// through update(), so some tests delay that call on purpose.
struct Line {
    qint32 pid;
    qint32 uid;
    char level;
    QByteArray tag;
    QByteArray message;
};

// One entry as logcat -B writes it, with a header of `version` (1 to 4).
QByteArray entry(int version, const Line &line, quint32 sec = 1700000000, quint32 nsec = 5000000)
{
    // The position in this string is the level byte: 'V' gives 2, 'W' gives 5, 'E' gives 6. fill()
    // repeats the same string, so both must change together.
    const QByteArray levels = "??VDIWEA";
    QByteArray payload;
    payload += char(levels.indexOf(line.level));
    // Both texts end in a NUL that counts towards the payload size. Tag "T" with message "fine"
    // makes 1 + 2 + 5 = 8 bytes, and empty texts still make 3.
    payload += line.tag + '\0' + line.message + '\0';
    const quint16 header = version == 1 ? 20 : (version == 4 ? 28 : 24);
    QByteArray out(header, '\0');
    char *p = out.data();
    qToLittleEndian<quint16>(quint16(payload.size()), p);
    // Version 1 writes 0 where the later versions state their own header length, so this field
    // tells the 20-byte form from the longer ones.
    qToLittleEndian<quint16>(version == 1 ? 0 : header, p + 2);
    qToLittleEndian<qint32>(line.pid, p + 4);
    // The thread ID differs from the PID by one so that a decoder mixing up the two fields is
    // caught.
    qToLittleEndian<qint32>(line.pid + 1, p + 8);
    qToLittleEndian<quint32>(sec, p + 12);
    qToLittleEndian<quint32>(nsec, p + 16);
    // Version 2 has the same 24-byte length but leaves these four bytes zero.
    if (version >= 3)
        qToLittleEndian<quint32>(3, p + 20);
    // Only version 4 has room for the UID; in the shorter headers line.uid is silently left out,
    // and the decoder has to report -1.
    if (version == 4)
        qToLittleEndian<qint32>(line.uid, p + 24);
    return out + payload;
}

// Tags and messages are copied out while the callback runs, because an Entry holds only views of
// them. Compare against these lists, not against the views in `entries`, once feed() has returned.
struct Decoded {
    QList<Entry> entries;
    QList<QByteArray> tags;
    QList<QByteArray> messages;
};

// Feeds the chunks in order and returns only what this call produced. The decoder belongs to the
// caller and keeps its state, so a second call with the same one continues where the first
// stopped.
Decoded decode(BinaryDecoder &decoder, const QList<QByteArray> &chunks)
{
    Decoded out;
    for (const QByteArray &chunk : chunks) {
        decoder.feed(chunk, [&](const Entry &e) {
            out.entries.append(e);
            out.tags.append(e.tag.toByteArray());
            out.messages.append(e.message.toByteArray());
        });
    }
    return out;
}

// A store with the lines given, PIDs 100 (com.example.notes, UID 10041) and 200 (com.example.reader).
void fill(LogStore &store, ProcessTable &processes, const QList<Line> &lines)
{
    for (const Line &line : lines) {
        // The entry's tag and message are views, so these named copies must live until learn() and
        // append() are done.
        QByteArray tag = line.tag, message = line.message;
        Entry e;
        e.pid = line.pid;
        e.tid = line.pid;
        e.uid = line.uid;
        e.level = Level(QByteArray("??VDIWEA").indexOf(line.level));
        e.tag = tag;
        e.message = message;
        // Learning comes before the package lookup, and line by line, so a "Start proc" line
        // already counts for the lines that follow it in the same list.
        processes.learn(e.tag, e.message);
        store.append(e, processes.packageOf(e.pid, e.uid));
    }
}

// Returns the messages of the matching rows, oldest first. It walks sequence numbers from first()
// up to but not including end(), since after the ring has dropped lines the numbers no longer
// start at 0.
QStringList shown(const LogStore &store, const ProcessTable &processes, const LogFilter &filter)
{
    LogFilter::Matcher matches(filter, store, processes);
    QStringList out;
    for (qint64 seq = store.first(); seq < store.end(); ++seq) {
        if (matches(seq))
            out.append(QString::fromUtf8(store.message(seq)));
    }
    return out;
}

// The line of PID 300 has no UID and its process is never registered, so it stands for output that
// belongs to no known app.
const QList<Line> sample = {
    {100, 10041, 'I', "NoteList", "notes loaded"},
    {100, 10041, 'W', "NoteSync", "sync is slow"},
    {100, 10041, 'W', "chatty", "identical 4 lines"},
    {200, 10042, 'E', "Reader", "cannot open Book"},
    {300, -1, 'D', "Netd", "dns lookup"},
    {100, 10041, 'E', "NoteSync", "sync failed: no network"},
};

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first to
// get the rows for its namesake. Each test builds its own store and process table, so none depends
// on another having run.
class TestLogcat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function, and again for each data row.
    void init() { failOnWarnings(); }
    void decodesEveryHeaderVersion_data();
    void decodesEveryHeaderVersion();
    void decodesAcrossChunksAndUndoesTerminalLineEnds();
    void textThatIsNoLogStopsTheDecoder();
    void filters_data();
    void filters();
    void queryErrorsSayWhere_data();
    void queryErrorsSayWhere();
    void packageFollowsRestarts();
    void processList();
    void ringDropsOldestAndCountsThem();
    void crashBlocks();
    void viewLetsGoWhatTheRingDropped();
    void viewportFollowsOrKeepsItsLines();
};

void TestLogcat::decodesEveryHeaderVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("uid");
    QTest::newRow("v1 (20-byte header)") << 1 << -1;
    // One row covers both versions, since their headers are equally long and neither carries a
    // UID.
    QTest::newRow("v2/v3 (24-byte header)") << 3 << -1;
    QTest::newRow("v4 (28 bytes, with the UID)") << 4 << 10041;
}

void TestLogcat::decodesEveryHeaderVersion()
{
    QFETCH(int, version);
    QFETCH(int, uid);
    BinaryDecoder decoder;
    // Both entries arrive in one chunk, so the first one's size must lead exactly to the second.
    // The second has an empty tag and message and must still come out as an entry.
    const Decoded out = decode(
        decoder,
        {entry(version, {1234, 10041, 'W', "NoteSync", "slow\nsecond line\n"}) + entry(version, {1, 0, 'V', "", ""})});
    QVERIFY(!decoder.broken());
    QCOMPARE(out.entries.size(), 2);
    const Entry &e = out.entries[0];
    QCOMPARE(e.pid, 1234);
    QCOMPARE(e.tid, 1235);
    QCOMPARE(e.uid, uid);
    QCOMPARE(e.sec, 1700000000u);
    QCOMPARE(e.nsec, 5000000u);
    QCOMPARE(e.level, Level::Warn);
    QCOMPARE(out.tags[0], QByteArray("NoteSync"));
    // The trailing newline goes; the inner one stays for the store to split.
    QCOMPARE(out.messages[0], QByteArray("slow\nsecond line"));
    QCOMPARE(out.entries[1].level, Level::Verbose);
    QCOMPARE(out.messages[1], QByteArray());
}

void TestLogcat::decodesAcrossChunksAndUndoesTerminalLineEnds()
{
    // Entries whose bytes hold LF (pid 10 = 0x0a) and CR LF (in the message).
    QByteArray stream;
    // Stored little-endian, 0x0a0d0a becomes the bytes 0a 0d 0a 00, so the header itself holds a
    // CR LF pair, as do the tag and message an LF and a CR LF. Line-end handling that looked only
    // at the text would damage these headers.
    for (int i = 0; i < 50; ++i)
        stream += entry(4, {10, 10010, 'I', "Tag\n", "a\r\nb " + QByteArray::number(i)}, 1700000000 + i, 0x0a0d0a);
    // Byte by byte and in one piece decode alike.
    QList<QByteArray> bytes;
    // Feeding single bytes means every header and payload is cut at each possible place, so the
    // decoder has to hold partial entries between calls.
    for (char c : stream)
        bytes.append(QByteArray(1, c));
    BinaryDecoder whole, split;
    QCOMPARE(decode(whole, {stream}).messages, decode(split, bytes).messages);
    QCOMPARE(decode(whole, {}).entries.size(), 0);

    // Through a terminal every LF became CR LF; split at every CR.
    QByteArray pty = stream;
    // The CR LF already in the message turns into CR CR LF here. Exactly one CR must be taken away
    // again, or the original "a\r\nb" is lost.
    pty.replace("\n", "\r\n");
    QList<QByteArray> chunks;
    qsizetype at = 0;
    while (at < pty.size()) {
        // Each chunk ends right after a CR, so whether that CR was added is only known once the
        // next chunk arrives. "a\r\r\nb" is cut into "a\r", "\r" and "\nb". Without a further CR
        // the rest goes out as the last chunk.
        const qsizetype cr = pty.indexOf('\r', at);
        const qsizetype end = cr < 0 ? pty.size() : cr + 1;
        chunks.append(pty.mid(at, end - at));
        at = end;
    }
    // The argument turns on undoing the terminal's line ends; the two decoders above take the
    // bytes as they are.
    BinaryDecoder undone(true);
    const Decoded out = decode(undone, chunks);
    QVERIFY(!undone.broken());
    QCOMPARE(out.entries.size(), 50);
    QCOMPARE(out.messages[49], QByteArray("a\r\nb 49"));
    QCOMPARE(out.tags[3], QByteArray("Tag\n"));
    // Checks the header fields made of CR and LF bytes: a single byte too many or too few would
    // shift them.
    QCOMPARE(out.entries[7].nsec, 0x0a0d0au);
    QCOMPARE(out.entries[7].pid, 10);
}

void TestLogcat::textThatIsNoLogStopsTheDecoder()
{
    BinaryDecoder decoder;
    const QByteArray good = entry(4, {5, 10005, 'I', "T", "fine"});
    // The valid entry in front of the text must still be delivered, although the same chunk then
    // breaks the decoder.
    const Decoded out = decode(decoder, {good + "Unable to open log device '/dev/log/crash': No such file\n"});
    QCOMPARE(out.entries.size(), 1);
    QVERIFY(decoder.broken());
    QVERIFY(decoder.brokenText().startsWith("Unable to open log device"));
    // Nothing after it is taken for entries.
    QCOMPARE(decode(decoder, {good}).entries.size(), 0);
}

void TestLogcat::filters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"notes loaded",     "sync is slow", "identical 4 lines",
                          "cannot open Book", "dns lookup",   "sync failed: no network"};
    QTest::newRow("empty") << "" << all;
    // A level means that level or above, so level:W also lets the error line through.
    QTest::newRow("package and level") << "package:com.example.notes level:W"
                                       << QStringList{"sync is slow", "identical 4 lines", "sync failed: no network"};
    QTest::newRow("negated tag") << "package:com.example.notes level:W -tag:chatty"
                                 << QStringList{"sync is slow", "sync failed: no network"};
    // Besides the OR, this shows that tags ignore case: "netd" finds the tag "Netd".
    QTest::newRow("same key ORs") << "tag:Reader tag:netd" << QStringList{"cannot open Book", "dns lookup"};
    QTest::newRow("different keys AND") << "tag:NoteSync message:failed" << QStringList{"sync failed: no network"};
    QTest::newRow("free words are one phrase, any case") << "SYNC is" << QStringList{"sync is slow"};
    QTest::newRow("negated free word") << "-sync -lines"
                                       << QStringList{"notes loaded", "cannot open Book", "dns lookup"};
    QTest::newRow("quoted value") << "message:\"open book\"" << QStringList{"cannot open Book"};
    QTest::newRow("level by name") << "level:error" << QStringList{"cannot open Book", "sync failed: no network"};
    QTest::newRow("below a level") << "-level:I" << QStringList{"dns lookup"};
    // A line without a package cannot contain "example", so the negated term keeps it.
    QTest::newRow("lines of no known app") << "-package:example" << QStringList{"dns lookup"};
    QTest::newRow("package contains") << "package:reader" << QStringList{"cannot open Book"};
    // Without the quotes, the colon would make "failed" a key and the query an error.
    QTest::newRow("a word with a colon, quoted") << "\"failed:\"" << QStringList{"sync failed: no network"};
}

void TestLogcat::filters()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    LogStore store;
    ProcessTable processes;
    processes.setProcess(100, "com.example.notes", 10041);
    // The process name carries a ":worker" suffix, as an app's secondary processes do, and still
    // has to match by package.
    processes.setProcess(200, "com.example.reader:worker", 10042);
    fill(store, processes, sample);
    QueryError error;
    const std::optional<LogFilter> filter = LogFilter::parse(query, &error);
    QVERIFY2(filter, qPrintable(error.message));
    QCOMPARE(shown(store, processes, *filter), expected);
}

void TestLogcat::queryErrorsSayWhere_data()
{
    // Position and length mark the part of the query at fault, counted in characters from 0. In
    // "tag:A level:X" the X is at 12 and 1 long; for a bad key the mark covers the key with its
    // colon, and a leading minus too, so "-tag=:" has length 6.
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown level") << "tag:A level:X" << 12 << 1 << "Unknown level";
    QTest::newRow("no value") << "tag: x" << 0 << 4 << "needs a value";
    QTest::newRow("open quote") << "message:\"abc" << 8 << 4 << "not closed";
    QTest::newRow("unknown key") << "x tga:NoteSync" << 2 << 4 << "Unknown key";
    QTest::newRow("regex key, later") << "tag~:No.*" << 0 << 5 << "not supported yet";
    QTest::newRow("exact key, later") << "-tag=:NoteSync" << 0 << 6 << "not supported yet";
    QTest::newRow("age, later") << "age:5m" << 0 << 4 << "not supported yet";
    QTest::newRow("is, later") << "is:crash" << 0 << 3 << "not supported yet";
    QTest::newRow("or, later") << "tag:A | tag:B" << 6 << 1 << "not supported yet";
    QTest::newRow("parenthesis, later") << "(tag:A)" << 0 << 1 << "not supported yet";
}

void TestLogcat::queryErrorsSayWhere()
{
    QFETCH(QString, query);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, message);
    QueryError error;
    // A failed parse returns no filter and fills in the error instead.
    QVERIFY(!LogFilter::parse(query, &error));
    QCOMPARE(error.position, position);
    QCOMPARE(error.length, length);
    QVERIFY2(error.message.contains(message), qPrintable(error.message));
}

void TestLogcat::packageFollowsRestarts()
{
    LogStore store;
    ProcessTable processes;
    processes.setProcess(100, "com.example.notes", 10041);
    // Three ways to find the package are tried: the PID registered above, a PID read from either
    // form of "Start proc" line, and the UID alone for PID 190. PID 600 and UID 10042 are tied to
    // no package here, so their lines must not show.
    fill(store, processes,
         {{100, -1, 'W', "A", "first process"},
          // Android 6's form: no UID in the entries, the restart is in the line.
          {600, -1, 'I', "ActivityManager",
           "Start proc com.example.notes for activity com.example.notes/.Main: pid=150 uid=10041 gids={3003}"},
          {150, -1, 'W', "A", "second process"},
          {600, -1, 'I', "ActivityManager", "Start proc 170:com.example.notes:sync/u0a41 for service {x}"},
          {170, -1, 'W', "A", "its sync process"},
          // Android 7 on: a PID not seen before, but the app's UID.
          {190, 10041, 'W', "A", "before its Start proc line"},
          {200, 10042, 'W', "A", "another app"}});
    QueryError error;
    const std::optional<LogFilter> filter = LogFilter::parse("package:com.example.notes", &error);
    QVERIFY(filter);
    QCOMPARE(shown(store, processes, *filter),
             (QStringList{"first process", "second process", "its sync process", "before its Start proc line"}));
}

void TestLogcat::processList()
{
    // toybox (Android 8 on) and toolbox (before: an unnamed state column) alike.
    const QByteArray toybox = "USER           PID  PPID     VSZ    RSS WCHAN            ADDR S NAME\n"
                              "root             1     0 1000000  10000 0                   0 S init\n"
                              "u0_a41        1234     1 1000000  10000 0                   0 S com.example.notes\n";
    // The row has nine values under eight column names because of the lone S, so counting from the
    // left would take S for the name. The lines also end in CR LF.
    const QByteArray toolbox = "USER     PID   PPID  VSIZE  RSS     WCHAN    PC        NAME\r\n"
                               "u0_a42    1300  180   900000 30000 ffffffff 00000000 S com.example.reader:remote\r\n";
    // A row shorter than its header.
    const QByteArray other = "PID NAME USER\n1500 com.example.game\n";
    ProcessTable processes;
    processes.readProcessList(toybox);
    processes.readProcessList(toolbox);
    processes.readProcessList(other);
    QCOMPARE(processes.packageName(processes.packageOf(1500, -1)), QByteArrayView("com.example.game"));
    QCOMPARE(processes.packageName(processes.packageOf(1234, -1)), QByteArrayView("com.example.notes"));
    // The ":remote" suffix belongs to the process, not to the package name.
    QCOMPARE(processes.packageName(processes.packageOf(1300, -1)), QByteArrayView("com.example.reader"));
    // A new PID of a known app's UID.
    QCOMPARE(processes.packageName(processes.packageOf(4000, 10042)), QByteArrayView("com.example.reader"));
    // Package 0 means none. The same PID was just resolved through UID 10042, and that answer must
    // not stick to it.
    QCOMPARE(processes.packageOf(4000, 1000), 0u);
    // The user number counts 100000 and the app number starts at 10000: 10 * 100000 + 10000 + 3 =
    // 1010003.
    QCOMPARE(ProcessTable::uidFromUserName("u10_a3"), 1010003);
    QCOMPARE(ProcessTable::uidFromUserName("u0a87"), 10087);
    QCOMPARE(ProcessTable::uidFromUserName("root"), -1);
    // Trailing characters make the whole name invalid rather than being ignored.
    QCOMPARE(ProcessTable::uidFromUserName("u0_a87x"), -1);
}

void TestLogcat::ringDropsOldestAndCountsThem()
{
    LogStore store(40000);
    ProcessTable processes;
    QList<Line> lines;
    for (int i = 0; i < 50000; ++i)
        lines.append({1, -1, 'I', "T" + QByteArray::number(i % 7), "line " + QByteArray::number(i)});
    fill(store, processes, lines);
    // 50000 lines into room for 40000 leave 10000 dropped, and sequence numbers go on counting, so
    // the oldest line left has number 10000.
    QCOMPARE(store.size(), 40000);
    QCOMPARE(store.dropped(), 10000);
    QCOMPARE(store.first(), 10000);
    QCOMPARE(store.message(store.first()), QByteArrayView("line 10000"));
    QCOMPARE(store.message(store.end() - 1), QByteArrayView("line 49999"));
    // The tags repeat every seven lines, and 49999 % 7 is 5. The tag text must survive the
    // dropping of the lines that first used it.
    QCOMPARE(store.tag(store.row(store.end() - 1).tag), QByteArrayView("T5"));
    QVERIFY(store.lineText(store.end() - 1).endsWith(" 1     1 I T5: line 49999"));
    store.clear();
    QCOMPARE(store.size(), 0);
    // clear() empties the store without counting the cleared lines as dropped.
    QCOMPARE(store.dropped(), 10000);
    fill(store, processes, {{1, -1, 'E', "T", "after clear"}});
    QCOMPARE(store.message(store.first()), QByteArrayView("after clear"));
}

void TestLogcat::crashBlocks()
{
    LogStore store;
    ProcessTable processes;
    // The store splits messages at newlines, so rows and entries number differently: the exception
    // takes rows 1 and 2, its stack line is row 4, the ANR starts at row 7 and the native crash at
    // row 9.
    fill(store, processes,
         {{100, -1, 'I', "NoteList", "before"},
          {100, -1, 'E', "AndroidRuntime", "FATAL EXCEPTION: main\nProcess: com.example.notes, PID: 100"},
          {200, -1, 'I', "Other", "another process in between"},
          {100, -1, 'E', "AndroidRuntime", "\tat com.example.notes.Main.onCreate(Main.java:1)"},
          {100, -1, 'I', "Process", "Sending signal. PID: 100 SIG: 9"},
          {100, -1, 'E', "AndroidRuntime", "not part of it any more"},
          {600, -1, 'E', "ActivityManager", "ANR in com.example.reader\nReason: Input dispatching timed out"},
          {700, -1, 'F', "DEBUG", "*** *** *** *** *** *** *** *** *** *** *** *** *** *** *** ***"},
          {700, -1, 'F', "DEBUG", "signal 11 (SIGSEGV), code 1 (SEGV_MAPERR)"}});
    QCOMPARE(store.crashCount(), 3u);
    QCOMPARE(store.row(1).flags & LogStore::CrashStart, int(LogStore::CrashStart));
    QCOMPARE(store.row(2).flags & LogStore::CrashStart, 0);
    const QStringList java = store.crashText(store.row(1).crash).split('\n');
    // Rows 1, 2 and 4 make up the block: the line of PID 200 in between is left out, and the
    // "Sending signal" line ends the block without joining it.
    QCOMPARE(java.size(), 3);
    QVERIFY(java[0].endsWith("E AndroidRuntime: FATAL EXCEPTION: main"));
    QVERIFY(java[1].endsWith("Process: com.example.notes, PID: 100"));
    QVERIFY(java[2].endsWith("Main.onCreate(Main.java:1)"));
    QCOMPARE(store.crashText(store.row(7).crash).split('\n').size(), 2);
    QCOMPARE(store.crashText(store.row(9).crash).split('\n').size(), 2);
    // Crash number 0 means the row is in no crash. Row 6 has the right PID and tag but comes after
    // the block has ended.
    QCOMPARE(store.row(6).crash, 0u);
}

void TestLogcat::viewLetsGoWhatTheRingDropped()
{
    LogStore store(20000);
    ProcessTable processes;
    LogcatModel model(store, processes);
    QueryError error;
    model.setFilter(*LogFilter::parse("-message:odd", &error));
    // Odd numbers get the text the filter removes, so half of any even-sized batch reaches the
    // model.
    auto lines = [](int from, int count) {
        QList<Line> out;
        for (int i = from; i < from + count; ++i)
            out.append({1, -1, 'I', "T", (i % 2 ? "odd " : "even ") + QByteArray::number(i)});
        return out;
    };
    fill(store, processes, lines(0, 20000));
    model.update();
    QCOMPARE(model.rowCount(), 10000);
    model.select(5, false);
    // The ring lets the oldest block go before the view has been told.
    fill(store, processes, lines(20000, 20000));
    const int messageRole = model.roleNames().key("message");
    // The model still lists its 10000 old rows, but their lines have left the store. Reading one
    // must give an empty value, and the selection no text, until update() catches up.
    QCOMPARE(model.data(model.index(0), messageRole), QVariant());
    QVERIFY(model.selectedText().isEmpty());
    model.update();
    QCOMPARE(model.rowCount(), 10000);
    QCOMPARE(model.data(model.index(0), messageRole).toString(), QStringLiteral("even 20000"));
    // Row 9999 is the last even line of the second batch: 20000 + 2 * 9999 = 39998.
    QCOMPARE(model.data(model.index(9999), messageRole).toString(), QStringLiteral("even 39998"));
}

void TestLogcat::viewportFollowsOrKeepsItsLines()
{
    LogStore store(20000);
    ProcessTable processes;
    LogcatModel model(store, processes);
    LogcatViewport view;
    view.setVisibleRows(10);
    view.setSource(&model);
    int next = 0;
    // `next` runs on across calls, so the number in a line's text equals its sequence number in
    // the store. The checks below rely on that.
    auto add = [&](int count) {
        QList<Line> out;
        for (int i = 0; i < count; ++i, ++next)
            out.append({1, -1, 'I', "T", "line " + QByteArray::number(next)});
        fill(store, processes, out);
        model.update();
    };
    const int messageRole = model.roleNames().key("message");
    auto top = [&] { return view.data(view.index(0), messageRole).toString(); };
    auto bottom = [&] { return view.data(view.index(view.rowCount() - 1), messageRole).toString(); };

    add(1000);
    QVERIFY(view.following());
    // While following, the slice ends at the last row: 1000 - 10 = 990.
    QCOMPARE(view.first(), 990);
    QCOMPARE(view.rowCount(), 10);
    QCOMPARE(bottom(), QStringLiteral("line 999"));
    QCOMPARE(view.data(view.index(9), LogcatViewport::RowRole).toInt(), 999);
    add(5);
    QCOMPARE(bottom(), QStringLiteral("line 1004"));

    // Scrolled up, the rows stay on their lines while lines come and while
    // the ring lets older ones go; one more row is cut by the window's edge.
    view.scrollBy(-100);
    QVERIFY(!view.following());
    QCOMPARE(view.rowCount(), 11);
    QCOMPARE(top(), QStringLiteral("line 895"));
    add(100);
    QCOMPARE(top(), QStringLiteral("line 895"));
    add(19500);
    QCOMPARE(store.dropped(), 605);
    QCOMPARE(top(), QStringLiteral("line 895"));
    QCOMPARE(view.first(), 290);
    // The ring let the lines in sight go too: the slice stays at the top.
    add(20000);
    QCOMPARE(view.first(), 0);
    QCOMPARE(top(), QStringLiteral("line %1").arg(store.first()));

    // A selection shows on the row of its line, as a row that re-reads only
    // what it is told of holds it: also after the ring let older lines go
    // while the view was paused, and gone when its lines went.
    const int selectedRole = model.roleNames().key("selected");
    view.setFirst(1000);
    // The size is fixed at the rows now in sight, so the listener that writes here must be gone
    // before the view grows.
    QList<bool> held(view.rowCount());
    auto reread = [&](int from, int to) {
        for (int r = from; r <= to; ++r)
            held[r] = view.data(view.index(r), selectedRole).toBool();
    };
    reread(0, view.rowCount() - 1);
    // Serves as the connection's context: destroying it disconnects the lambda.
    auto watching = std::make_unique<QObject>();
    connect(&view, &QAbstractItemModel::dataChanged, watching.get(),
            [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                // By Qt's convention, an empty role list means that all roles may have changed.
                if (roles.isEmpty() || roles.contains(selectedRole))
                    reread(from.row(), to.row());
            });
    // The rows held as selected, or -1 where one holds what it no longer shows.
    auto heldRows = [&] {
        QList<int> rows;
        for (int r = 0; r < held.size(); ++r) {
            // Comparing with the live value exposes a change the view did not announce, which
            // would leave a stale highlight on screen.
            if (held[r] != view.data(view.index(r), selectedRole).toBool())
                return QList<int>{-1};
            if (held[r])
                rows.append(r);
        }
        return rows;
    };
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    model.select(1002, false);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 0);
    QCOMPARE(changed[0][1].toModelIndex().row(), 10);
    // Model row 1002 is row 2 of a slice that starts at 1000.
    QCOMPARE(heldRows(), QList<int>{2});
    const QString selectedLine = model.selectedText();
    model.setPaused(true);
    add(300);
    // Pausing holds back new lines, but those dropped by the ring still leave the model: both the
    // slice and the selection move up by 300, so the selected line stays in row 2.
    QCOMPARE(view.first(), 700);
    QCOMPARE(heldRows(), QList<int>{2});
    QCOMPARE(model.selectedText(), selectedLine);
    // The ring takes the slice's top rows too: the line stays selected where it moved.
    model.select(708, false);
    QCOMPARE(heldRows(), QList<int>{8});
    const QString lowerLine = model.selectedText();
    add(705);
    QCOMPARE(view.first(), 0);
    // 705 rows go while only 700 lie above the slice, so its start stops at 0 and the selected
    // line ends up in row 708 - 705 = 3.
    QCOMPARE(heldRows(), QList<int>{3});
    QCOMPARE(model.selectedText(), lowerLine);
    add(800);
    QCOMPARE(view.first(), 0);
    QCOMPARE(heldRows(), QList<int>{});
    // Dropping 800 more takes the selected line itself, which must end the selection rather than
    // pass it to another row.
    QCOMPARE(model.selectedCount(), 0);
    model.setPaused(false);
    watching.reset();

    // Reaching the end by hand follows again.
    view.setFirst(1 << 30);
    // The requested row lies far past the end, so it is limited to the last full slice, and
    // arriving there switches following on.
    QVERIFY(view.following() && view.atEnd());
    add(3);
    QCOMPARE(bottom(), QStringLiteral("line %1").arg(next - 1));
    view.setVisibleRows(20);
    // When following, the slice holds exactly the visible rows, without the extra cut one seen
    // after scrolling up, and growing it keeps the last line at the bottom.
    QCOMPARE(view.rowCount(), 20);
    QCOMPARE(bottom(), QStringLiteral("line %1").arg(next - 1));

    // A row shown on purpose stays, even at the end.
    view.showRow(model.rowCount() - 3);
    // Being at the end and following are separate states: showRow() leaves the first true but
    // switches the second off, so new lines do not move the slice.
    QVERIFY(!view.following() && view.atEnd());
    const QString shown = top();
    add(50);
    QCOMPARE(top(), shown);

    // A filter with fewer rows than the slice starts: the slice comes up to them.
    QueryError error;
    model.setFilter(*LogFilter::parse("message:\"line 4\"", &error));
    QVERIFY(model.rowCount() > 20);
    QCOMPARE(view.first(), model.rowCount() - 20);
    QCOMPARE(top(), model.data(model.index(view.first()), messageRole).toString());
    QVERIFY(top().startsWith(QStringLiteral("line 4")));
    model.setFilter(*LogFilter::parse("message:nothing", &error));
    QCOMPARE(view.rowCount(), 0);
    // With nothing left to show, the start must fall back to 0 and not go negative.
    QCOMPARE(view.first(), 0);
}

// Supplies main() with a QCoreApplication, enough for models without a window. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLogcat)
#include "tst_logcat.moc"
