// SPDX-License-Identifier: Apache-2.0
#include "filechooser.h"

#include <QCoroSignal>
#include <algorithm>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {
QPointer<FileChooser> g_override;
}

FileChooser::FileChooser(QObject *parent)
    : QObject(parent)
{ }

FileChooser *FileChooser::instance()
{
    if (g_override)
        return g_override;
    static FileChooser *program = new FileChooser;
    return program;
}

void FileChooser::setInstance(FileChooser *chooser) { g_override = chooser; }

QString FileChooser::anyCasePattern(const QString &extension)
{
    QString pattern = QStringLiteral("*.");
    for (const QChar ch : extension) {
        if (ch.isLetter())
            pattern += QLatin1Char('[') + ch.toLower() + ch.toUpper() + QLatin1Char(']');
        else
            pattern += ch;
    }
    return pattern;
}

QCoro::Task<std::optional<FileChooser::SaveChoice>> FileChooser::chooseSaveFile(QList<QPair<QString, QString>> types,
                                                                                QString suggestedName)
{
    QPointer<FileChooser> self(this);
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setObjectName(QStringLiteral("saveDialog"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto &[name, extension] : types)
        filters.append(QStringLiteral("%1 (*.%2)").arg(name, extension));
    dialog->setNameFilters(filters);
    if (!m_lastFolder.isEmpty())
        dialog->setDirectory(m_lastFolder);
    dialog->selectFile(suggestedName);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList paths = dialog->selectedFiles();
    const int type = std::max(int(filters.indexOf(dialog->selectedNameFilter())), 0);
    dialog->deleteLater();
    if (!self || result != QDialog::Accepted || paths.isEmpty())
        co_return std::nullopt;
    m_lastFolder = QFileInfo(paths.first()).path();
    // The dialog asked before overwriting the name it was given; one that
    // gets its extension here is not overwritten unasked.
    SaveChoice choice{paths.first(), type, false};
    const bool hasExtension = std::any_of(types.cbegin(), types.cend(), [&](const QPair<QString, QString> &t) {
        return choice.path.endsWith(u'.' + t.second, Qt::CaseInsensitive);
    });
    if (!hasExtension && type < types.size()) {
        choice.path += u'.' + types[type].second;
        choice.mustBeNew = true;
    }
    co_return choice;
}

QCoro::Task<std::optional<QStringList>> FileChooser::choose(QStringList extensions, bool multiple)
{
    QPointer<FileChooser> self(this);
    // Owned here, not by a window: the Quick window is no widget. Deleted
    // later, as it is still inside its own signal when the await resumes.
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(anyCasePattern(extension));
    dialog->setNameFilter(QStringLiteral("%1 files (%2)")
                              .arg(extensions.join(QLatin1Char('/')).toUpper(), patterns.join(QLatin1Char(' '))));
    if (!m_lastFolder.isEmpty())
        dialog->setDirectory(m_lastFolder);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList paths = dialog->selectedFiles();
    dialog->deleteLater();
    // A dialog closed with nothing chosen is a cancel.
    if (!self || result != QDialog::Accepted || paths.isEmpty())
        co_return std::nullopt;
    m_lastFolder = QFileInfo(paths.first()).path();
    co_return paths;
}
