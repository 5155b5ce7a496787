/*
 * Opens a zip file read-only through libzip, copies its directory into m_entries and unpacks
 * entries by index. The constructor either ends with the whole directory read or throws Failure,
 * so the readers can rely on an open handle and on position i in m_entries being zip entry i. One
 * reader returns an entry as bytes under the caller's limit; the other streams it to disk as a
 * coroutine that yields between chunks and can be stopped.
 */
#include "ziparchive.h"

#include "errors.h"

#include <QFile>
#include <QFileInfo>
#include <QCoroTimer>

#include <chrono>
#include <memory>

#include <zip.h>

namespace brindle {

namespace {

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied into a QString before zip_error_fini
    // frees it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

struct FileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

} // namespace

ZipArchive::ZipArchive(const QString &path)
    : m_path(path)
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip) {
        if (code == ZIP_ER_NOZIP)
            throw Failure(QStringLiteral("it is not a zip archive"));
        throw Failure(QStringLiteral("cannot open it as a zip archive: %1").arg(zipErrorText(code)));
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip flags in st.valid which fields it filled in; without its flag, a name or size
        // must not be used.
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE)) {
            // No destructor runs for an object whose constructor throws, so the handle is closed
            // here.
            zip_close(m_zip);
            throw Failure(QStringLiteral("its zip directory is broken at entry %1").arg(i));
        }
        m_entries.append(SetEntry{QString::fromUtf8(st.name), st.size});
    }
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

QByteArray ZipArchive::read(int index, qint64 limit) const
{
    const SetEntry &entry = m_entries.at(index);
    // Checked before the buffer is allocated, so the size in the directory cannot ask for more
    // memory than the caller allows.
    if (entry.size > quint64(limit))
        throw Failure(QStringLiteral("\"%1\" in the archive is larger than %2 bytes").arg(entry.name).arg(limit));
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(m_zip, zip_uint64_t(index), 0));
    if (!file)
        throw Failure(QStringLiteral("cannot read \"%1\" in the archive: %2")
                          .arg(entry.name, QString::fromUtf8(zip_strerror(m_zip))));
    QByteArray bytes(qsizetype(entry.size), Qt::Uninitialized);
    qint64 have = 0;
    while (have < bytes.size()) {
        const zip_int64_t n = zip_fread(file.get(), bytes.data() + have, zip_uint64_t(bytes.size() - have));
        if (n < 0)
            throw Failure(QStringLiteral("cannot read \"%1\" in the archive: %2")
                              .arg(entry.name, QString::fromUtf8(zip_file_strerror(file.get()))));
        // The data ended before the declared size: the caller gets the shorter bytes without an
        // error, where extract throws.
        if (n == 0)
            break;
        have += n;
    }
    bytes.truncate(qsizetype(have));
    return bytes;
}

QCoro::Task<bool> ZipArchive::extract(int index, QString target, std::function<bool()> goOn) const
{
    const SetEntry entry = m_entries.at(index);
    // The open entry reads through m_zip, so the ZipArchive must outlive the task.
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(m_zip, zip_uint64_t(index), 0));
    if (!file)
        throw Failure(QStringLiteral("cannot read \"%1\" in the archive: %2")
                          .arg(entry.name, QString::fromUtf8(zip_strerror(m_zip))));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    constexpr qint64 chunk = 1 << 20;
    QByteArray buffer(chunk, Qt::Uninitialized);
    quint64 written = 0;
    for (;;) {
        // One byte past the size the directory gives: an entry that holds
        // more than it says is refused, never unpacked without bound.
        const quint64 want = std::min<quint64>(chunk, entry.size - written + 1);
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), want);
        if (n < 0)
            throw Failure(QStringLiteral("cannot unpack \"%1\": %2")
                              .arg(entry.name, QString::fromUtf8(zip_file_strerror(file.get()))));
        if (n == 0)
            break;
        written += quint64(n);
        if (written > entry.size)
            throw Failure(QStringLiteral("\"%1\" in the archive holds more than its directory says").arg(entry.name));
        if (out.write(buffer.constData(), n) != n)
            throw Failure(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        // A turn of the event loop per mebibyte: the window stays live.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Stopping leaves the part written so far at target; removing it is up to the caller.
        if (!goOn())
            co_return false;
    }
    if (written != entry.size)
        throw Failure(QStringLiteral("\"%1\" in the archive is shorter than its directory says").arg(entry.name));
    co_return true;
}

} // namespace brindle
