// SPDX-License-Identifier: Apache-2.0
// The device log's readers: logcat -B output (with and without the
// terminal's CRLF undone) into the store and the process table, and queries.
#include "logcat/logcat.h"
#include "logcat/logcatfilter.h"
#include "logcat/logcatstore.h"

#include <cstddef>
#include <cstdint>

using namespace brindle::logcat;

// Feeds raw bytes either to the binary log decoder or to the query parser, as FUZZ_TARGET decides
// at build time. The first way sends decoded entries through the process table into the store and
// reads each kept row back; the second runs an accepted query against a store with one entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
#if FUZZ_TARGET == 1
    LogStore store(64);
    ProcessTable processes;
    processes.readProcessList(input);
    for (const bool pty : {false, true}) {
        BinaryDecoder decoder(pty);
        // In two pieces, as chunks of a pipe arrive.
        const qsizetype half = input.size() / 2;
        // An input of 5 bytes arrives as 2 and 3, so a record may be cut anywhere and the decoder
        // has to carry the rest over.
        for (const QByteArrayView piece : {input.first(half), input.sliced(half)}) {
            decoder.feed(piece, [&](const Entry &entry) {
                // Learning comes first, so that what an entry tells about processes is known when
                // its own package is looked up.
                processes.learn(entry.tag, entry.message);
                store.append(entry, processes.packageOf(entry.pid, entry.uid));
            });
        }
    }
    for (qint64 seq = store.first(); seq < store.end(); ++seq) {
        store.lineText(seq);
        if (store.row(seq).crash)
            store.crashText(store.row(seq).crash);
    }
#else
    QueryError error;
    const std::optional<LogFilter> filter = LogFilter::parse(QString::fromUtf8(input), &error);
    // A refused query must say where and why; the trap makes a breach count as a crash.
    if (!filter && (error.position < 0 || error.length < 1 || error.message.isEmpty()))
        __builtin_trap();
    if (filter) {
        LogStore store;
        ProcessTable processes;
        processes.setProcess(7, "com.example.notes", 10007);
        Entry entry;
        entry.pid = 7;
        entry.level = Level::Warn;
        entry.tag = "NoteSync";
        entry.message = input;
        store.append(entry, 1);
        LogFilter::Matcher matches(*filter, store, processes);
        for (qint64 seq = store.first(); seq < store.end(); ++seq)
            matches(seq);
    }
#endif
    return 0;
}
