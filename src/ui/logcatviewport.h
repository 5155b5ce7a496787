// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "logcatmodel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

// The rows of the log that fit the window: a slice of the whole list, row
// `first` on top, which the view draws in place. The view's coordinates stay
// as small as the window however many lines are held: a list view a million
// rows tall (~19 M px) goes past what the scene graph's floats hold to the
// pixel, and it stalled a frame each time its content grew past a power of two.
class LogcatViewport : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Logcat window's state")
    Q_PROPERTY(LogcatModel *source READ source WRITE setSource NOTIFY sourceChanged)
    // Rows wholly seen; the slice holds one more, cut by the window's edge.
    Q_PROPERTY(int visibleRows READ visibleRows WRITE setVisibleRows NOTIFY viewChanged)
    // Moving it by hand follows again when it reaches the end.
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY viewChanged)
    Q_PROPERTY(int count READ count NOTIFY viewChanged)
    Q_PROPERTY(bool atEnd READ atEnd NOTIFY viewChanged)
    // Keeps the newest line in sight as lines come.
    Q_PROPERTY(bool following READ following WRITE setFollowing NOTIFY followingChanged)

public:
    enum Role { RowRole = Qt::UserRole + 100 }; // the row in the whole list

    explicit LogcatViewport(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LogcatModel *source() const { return m_source; }
    void setSource(LogcatModel *source);
    int visibleRows() const { return m_visibleRows; }
    void setVisibleRows(int rows);
    int first() const { return m_first; }
    void setFirst(int first);
    int count() const;
    bool atEnd() const { return m_first >= lastFirst(); }
    bool following() const { return m_following; }
    void setFollowing(bool following);

    // By the wheel or the keys: up (negative) stops following.
    Q_INVOKABLE void scrollBy(int rows);
    // `row` on top (or as near as the end allows), and stay there.
    Q_INVOKABLE void showRow(int row);

Q_SIGNALS:
    void sourceChanged();
    void viewChanged();
    void followingChanged();

private:
    int lastFirst() const;
    void sourceRowsRemoved(int from, int to);
    void sourceDataChanged(const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles);
    // Brings the slice to `first` (clamped, or the end when following) and
    // tells the view what changed; `linesChanged`: the source's rows under
    // the slice changed without it moving.
    void place(int first, bool linesChanged);

    QPointer<LogcatModel> m_source;
    int m_visibleRows = 0;
    int m_first = 0;
    int m_shown = 0; // rows in the slice
    bool m_following = true;
};
