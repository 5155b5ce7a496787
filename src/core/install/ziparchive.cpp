// SPDX-License-Identifier: Apache-2.0
#include "install/ziparchive.h"

#include "tools/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QCoroTimer>

#include <chrono>
#include <memory>
#include <type_traits>

#include <zip.h>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace brindle {

namespace {

// The libzip calls this file makes, each as a member of ZipApi and the
// function's name. On Linux libzip is opened at the first archive, not at
// start: with the libcrypto it pulls in, loading it cost the window's first
// frame some 4 ms. Windows links it (no OpenSSL there).
#define BRINDLE_ZIP_CALLS(CALL)                                                                                        \
    CALL(open, zip_open)                                                                                               \
    CALL(getNumEntries, zip_get_num_entries)                                                                           \
    CALL(statInit, zip_stat_init)                                                                                      \
    CALL(statIndex, zip_stat_index)                                                                                    \
    CALL(close, zip_close)                                                                                             \
    CALL(discard, zip_discard)                                                                                         \
    CALL(fopenIndex, zip_fopen_index)                                                                                  \
    CALL(fread, zip_fread)                                                                                             \
    CALL(fclose, zip_fclose)                                                                                           \
    CALL(strerror, zip_strerror)                                                                                       \
    CALL(fileStrerror, zip_file_strerror)                                                                              \
    CALL(errorInitWithCode, zip_error_init_with_code)                                                                  \
    CALL(errorStrerror, zip_error_strerror)                                                                            \
    CALL(errorFini, zip_error_fini)

// One pointer per entry of the call table, each with the exact type of the libzip function it
// stands for. decltype does not evaluate its operand, so declaring the members needs no symbol
// from the library.
struct ZipApi {
#define BRINDLE_ZIP_MEMBER(member, function) decltype(&::function) member = nullptr;
    BRINDLE_ZIP_CALLS(BRINDLE_ZIP_MEMBER)
#undef BRINDLE_ZIP_MEMBER
};

#ifdef Q_OS_WIN
const ZipApi &zipApi()
{
    static const ZipApi api = [] {
        ZipApi linked;
#define BRINDLE_ZIP_LINKED(member, function) linked.member = &::function;
        BRINDLE_ZIP_CALLS(BRINDLE_ZIP_LINKED)
#undef BRINDLE_ZIP_LINKED
        return linked;
    }();
    return api;
}
#else
// Throws Failure when the library or one of its calls is missing.
const ZipApi &zipApi()
{
    // The outcome of the single load attempt. A failure is kept as text, so each later call throws
    // the same message again without another try.
    struct Loaded {
        ZipApi api;
        QString error;
    };
    static const Loaded loaded = [] {
        Loaded result;
        // The soname the build was made against, from the system's paths.
        void *library = ::dlopen("libzip.so." BRINDLE_LIBZIP_SOVERSION, RTLD_NOW | RTLD_LOCAL);
        // The handle is not closed after a successful load, because the pointers taken from it
        // must stay valid for the rest of the process.
        if (!library) {
            result.error = QString::fromLocal8Bit(::dlerror());
            return result;
        }
        const auto resolve = [&](auto &function, const char *name) {
            // dlsym gives an untyped pointer; the cast takes its type from the member being
            // filled. When several names are missing, the first one is reported.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            if (!function && result.error.isEmpty())
                result.error = QStringLiteral("it has no %1").arg(QLatin1String(name));
        };
#define BRINDLE_ZIP_RESOLVE(member, function) resolve(result.api.member, #function);
        BRINDLE_ZIP_CALLS(BRINDLE_ZIP_RESOLVE)
#undef BRINDLE_ZIP_RESOLVE
        return result;
    }();
    if (!loaded.error.isEmpty())
        throw Failure(QStringLiteral("cannot load libzip: %1").arg(loaded.error));
    return loaded.api;
}
#endif
#undef BRINDLE_ZIP_CALLS

// Text for a code from a failed open, where there is no archive handle to ask. The string belongs
// to the error object, so it is copied into a QString before the object is finished.
QString zipErrorText(int code)
{
    const ZipApi &lib = zipApi();
    zip_error_t error;
    lib.errorInitWithCode(&error, code);
    const QString text = QString::fromUtf8(lib.errorStrerror(&error));
    lib.errorFini(&error);
    return text;
}

// Lets unique_ptr close an entry on each way out, including a throw or a coroutine that ends
// early.
struct FileCloser {
    void operator()(zip_file_t *file) const { zipApi().fclose(file); }
};

} // namespace

ZipArchive::ZipArchive(const QString &path)
    : m_path(path)
{
    const ZipApi &lib = zipApi();
    int code = 0;
    m_zip = lib.open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip) {
        // The commonest wrong input gets a plain sentence; other codes get libzip's own text.
        if (code == ZIP_ER_NOZIP)
            throw Failure(QStringLiteral("it is not a zip archive"));
        throw Failure(QStringLiteral("cannot open it as a zip archive: %1").arg(zipErrorText(code)));
    }
    const zip_int64_t count = lib.getNumEntries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        lib.statInit(&st);
        // Both fields must be marked valid: the entry list needs the name, and read and extract
        // take their bounds from the size.
        if (lib.statIndex(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE)) {
            // A constructor that throws gets no destructor call, so the handle has to be released
            // here.
            lib.close(m_zip);
            throw Failure(QStringLiteral("its zip directory is broken at entry %1").arg(i));
        }
        // One entry is appended for each libzip index, in order. A position in m_entries is
        // therefore also the index that read and extract hand to libzip; sorting or filtering this
        // list would make them open the wrong entry.
        m_entries.append(SetEntry{QString::fromUtf8(st.name), st.size});
    }
}

ZipArchive::~ZipArchive()
{
    // Discarding frees the handle without writing anything back to the archive.
    if (m_zip)
        zipApi().discard(m_zip);
}

QByteArray ZipArchive::read(int index, qint64 limit) const
{
    const ZipApi &lib = zipApi();
    const SetEntry &entry = m_entries.at(index);
    // Checked before the buffer is allocated, so a huge stated size costs no memory. The index
    // must be a valid position in entries().
    if (entry.size > quint64(limit))
        throw Failure(QStringLiteral("\"%1\" in the archive is larger than %2 bytes").arg(entry.name).arg(limit));
    std::unique_ptr<zip_file_t, FileCloser> file(lib.fopenIndex(m_zip, zip_uint64_t(index), 0));
    if (!file)
        throw Failure(QStringLiteral("cannot read \"%1\" in the archive: %2")
                          .arg(entry.name, QString::fromUtf8(lib.strerror(m_zip))));
    QByteArray bytes(qsizetype(entry.size), Qt::Uninitialized);
    qint64 have = 0;
    while (have < bytes.size()) {
        // libzip may return fewer bytes than asked for, so the loop goes on from where the last
        // read ended.
        const zip_int64_t n = lib.fread(file.get(), bytes.data() + have, zip_uint64_t(bytes.size() - have));
        if (n < 0)
            throw Failure(QStringLiteral("cannot read \"%1\" in the archive: %2")
                              .arg(entry.name, QString::fromUtf8(lib.fileStrerror(file.get()))));
        if (n == 0)
            break;
        have += n;
    }
    // The buffer started uninitialized. When the data ends early, cutting it here keeps unread
    // bytes out of the result; the caller gets the shorter content without an error.
    bytes.truncate(qsizetype(have));
    return bytes;
}

// The target and the callback are taken by value because the coroutine outlives the call that
// starts it. The archive itself is not kept alive, so it must exist until the task has finished.
QCoro::Task<bool> ZipArchive::extract(int index, QString target, std::function<bool()> goOn) const
{
    const ZipApi &lib = zipApi();
    const SetEntry entry = m_entries.at(index);
    std::unique_ptr<zip_file_t, FileCloser> file(lib.fopenIndex(m_zip, zip_uint64_t(index), 0));
    if (!file)
        throw Failure(QStringLiteral("cannot read \"%1\" in the archive: %2")
                          .arg(entry.name, QString::fromUtf8(lib.strerror(m_zip))));
    // Opening for writing empties an existing file. A refused or stopped copy leaves its partial
    // file behind, and the caller has to remove it.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    constexpr qint64 chunk = 1 << 20;
    QByteArray buffer(chunk, Qt::Uninitialized);
    quint64 written = 0;
    // For a 3000000-byte entry read in full chunks, two rounds leave 902848 bytes; the third asks
    // for 902849 and gets 902848, and the fourth asks for 1 and gets 0, which ends the loop. An
    // empty entry asks for 1 byte at once and passes as complete.
    for (;;) {
        // One byte past the size the directory gives: an entry that holds
        // more than it says is refused, never unpacked without bound.
        const quint64 want = std::min<quint64>(chunk, entry.size - written + 1);
        const zip_int64_t n = lib.fread(file.get(), buffer.data(), want);
        if (n < 0)
            throw Failure(QStringLiteral("cannot unpack \"%1\": %2")
                              .arg(entry.name, QString::fromUtf8(lib.fileStrerror(file.get()))));
        if (n == 0)
            break;
        written += quint64(n);
        // Tested before the write, so the chunk with the surplus does not reach the target. It
        // also keeps the written count at or below the size, so the subtraction above cannot wrap.
        if (written > entry.size)
            throw Failure(QStringLiteral("\"%1\" in the archive holds more than its directory says").arg(entry.name));
        if (out.write(buffer.constData(), n) != n)
            throw Failure(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        // A turn of the event loop per mebibyte: the window stays live.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Asked after the event loop has turned, since that is when a stop can arrive. It is asked
        // after the last chunk too, so false can come back even when all bytes were written.
        if (!goOn())
            co_return false;
    }
    if (written != entry.size)
        throw Failure(QStringLiteral("\"%1\" in the archive is shorter than its directory says").arg(entry.name));
    co_return true;
}

} // namespace brindle
