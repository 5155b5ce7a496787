// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <optional>

class QFileDialog;
class QWindow;

// The open-file dialog, as a seam: the program asks the platform's native
// dialog where its theme has one, Qt Widgets' dialog otherwise (both allow
// several files); tests install a chooser that answers without a window.
//
// A dialog blocks every window of the program until it closes, and there is
// only ever one: a request while one is open answers nothing at once and
// brings the open one to the front. When the window it belongs to closes,
// the dialog closes as cancelled and never keeps the program running.
class FileChooser : public QObject {
    Q_OBJECT

public:
    explicit FileChooser(QObject *parent = nullptr);

    static FileChooser *instance();
    // Replaces the program's chooser (tests); the caller keeps ownership.
    static void setInstance(FileChooser *chooser);

    // Full paths of the chosen files, or nothing when the user cancelled.
    // The dialog lists the files of every extension given, in any case.
    virtual QCoro::Task<std::optional<QStringList>> choose(QStringList extensions, bool multiple);

    struct SaveChoice {
        QString path;
        int type = 0; // which of the types was chosen
        // The extension was added after the dialog: nobody was asked
        // about a file of that name.
        bool mustBeNew = false;
    };
    // The save dialog over file types ("CSV files", "csv"): a name without
    // one of their extensions gets the chosen type's. Nothing when cancelled.
    virtual QCoro::Task<std::optional<SaveChoice>> chooseSaveFile(QList<QPair<QString, QString>> types,
                                                                  QString suggestedName);

    // True while one of this chooser's dialogs is open.
    bool isOpen() const { return !m_open.isNull(); }

    // "*.[aA][pP][kK]": the extension in any case, in a pattern that both
    // Qt's and the GTK dialog understand.
    static QString anyCasePattern(const QString &extension);

private:
    // The window a dialog opened now belongs to: the one the user works in,
    // else the program's first shown window; nullptr when none is shown.
    static QWindow *dialogParent();
    // True, with the open dialog brought to the front, while one is open.
    bool refuseWhileOpen();
    void showModal(QFileDialog *dialog);

    // Within one run the dialog opens where the user last chose a file.
    QString m_lastFolder;
    QPointer<QFileDialog> m_open;
};
