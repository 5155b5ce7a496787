// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "install/apkset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>

#include <functional>

struct zip;

namespace brindle {

// A zip archive opened for reading with libzip. Entry names and sizes come
// from its central directory; nothing is unpacked until asked for.
class ZipArchive {
public:
    // Throws Failure when the file is no zip archive or cannot be read.
    explicit ZipArchive(const QString &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    const QList<SetEntry> &entries() const { return m_entries; }
    // A small entry whole (manifest.json); throws Failure when it is
    // larger than `limit` or cannot be read.
    QByteArray read(int index, qint64 limit) const;
    // Unpacks an entry into `target`, never more than the size the
    // directory gives it; turns the event loop between chunks, so a large
    // entry does not hold the window. `goOn` is asked between chunks; when
    // it says no, the copy ends with what it has and the result is false.
    // Throws Failure for a broken entry or a file that cannot be written.
    QCoro::Task<bool> extract(int index, QString target, std::function<bool()> goOn) const;

private:
    zip *m_zip = nullptr;
    QString m_path;
    QList<SetEntry> m_entries;
};

} // namespace brindle
