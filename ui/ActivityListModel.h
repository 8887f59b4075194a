#pragma once

#include "app/AppState.h"
#include "core/ActivityRecord.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// The first records of the application state's activity list as a list model for the activity
// feed, identified by record id: when the list changes, rows of records that stay are kept (moved
// if they changed place), so their delegates keep their state; only records that arrive get new
// rows and only records that leave lose theirs.
//
// Roles: `record` (the activityRecord) and `recordID` (its id string).
class ActivityListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AppState *state READ state WRITE setState NOTIFY stateChanged FINAL)
    // How many of the newest records are shown.
    Q_PROPERTY(int maximumCount READ maximumCount WRITE setMaximumCount NOTIFY maximumCountChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Role { RecordRole = Qt::UserRole + 1, RecordIDRole };

    explicit ActivityListModel(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    int maximumCount() const { return m_maximumCount; }
    void setMaximumCount(int count);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void stateChanged();
    void maximumCountChanged();
    void countChanged();

private:
    // Brings the rows to the first maximumCount records of the state with the fewest row changes.
    void sync();

    QPointer<AppState> m_state;
    int m_maximumCount = 10;
    QList<ActivityRecord> m_rows;
};

} // namespace velmora::ui
