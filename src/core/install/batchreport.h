// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace brindle {

// One (file, device) pair of a batch, as the report lists it.
struct ReportRow {
    QString file;
    QString serial;
    QString model;
    QString outcome; // "installed", "skipped", "failed", "running", "waiting"
    QString cause;   // why it was skipped or failed, in plain words
    QString code;    // pm's code ("INSTALL_FAILED_…"), empty when it gave none
};

// One CSV field (RFC 4180). File names, serials and models come from
// outside: a field that a spreadsheet would take for a formula (a leading
// = + - @, TAB or CR) gets a leading apostrophe. Every column goes through it.
QString csvField(const QString &text);
// A heading line and one line per row, CRLF after each.
QString reportCsv(const QList<ReportRow> &rows);
// An array of objects with the keys file, serial, model, outcome, cause, code.
QByteArray reportJson(const QList<ReportRow> &rows);

} // namespace brindle
