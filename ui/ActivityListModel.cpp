/*
 * Mirrors the head of the state's activity list in m_rows and tells views about each difference as
 * a separate row change. Setting a new state, changing the limit and the state's activityChanged
 * signal all lead to sync(), which builds the wanted list and then edits m_rows towards it. Views
 * read the result through rowCount() and data(), so m_rows changes only between the matching begin
 * and end calls.
 */
#include "ui/ActivityListModel.h"

#include <QSet>

namespace velmora::ui {

ActivityListModel::ActivityListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void ActivityListModel::setState(AppState *state)
{
    if (state == m_state)
        return;
    // Without this, a state that was replaced but still lives would keep triggering sync().
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (m_state)
        connect(m_state, &AppState::activityChanged, this, &ActivityListModel::sync);
    emit stateChanged();
    sync();
}

void ActivityListModel::setMaximumCount(int count)
{
    // A negative limit counts as 0, which makes sync() remove every row.
    count = std::max(0, count);
    if (count == m_maximumCount)
        return;
    m_maximumCount = count;
    emit maximumCountChanged();
    sync();
}

int ActivityListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, itself a row, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant ActivityListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ActivityRecord &record = m_rows.at(index.row());
    switch (role) {
    case RecordRole:
        return QVariant::fromValue(record);
    case RecordIDRole:
        return record.idString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityListModel::roleNames() const
{
    return {{RecordRole, "record"}, {RecordIDRole, "recordID"}};
}

// With rows A B C and target D A C, B is removed, D is inserted at 0, and A and C stay untouched.
void ActivityListModel::sync()
{
    // The target: the newest records, each id once (the first occurrence wins).
    QList<ActivityRecord> target;
    QSet<QUuid> targetIDs;
    if (m_state) {
        for (const ActivityRecord &record : m_state->activity()) {
            if (target.size() >= m_maximumCount)
                break;
            if (!targetIDs.contains(record.id)) {
                targetIDs.insert(record.id);
                target.append(record);
            }
        }
    }
    const int before = count();

    // Rows whose record left go first; what remains is a subset of the target.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        // Going from the end keeps the indexes of rows still to be checked valid after a removal.
        if (!targetIDs.contains(m_rows.at(row).id)) {
            beginRemoveRows({}, int(row), int(row));
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // A kept row whose record changed (records are values) shows the new one.
    const auto refresh = [this](qsizetype place, const ActivityRecord &wanted) {
        if (m_rows.at(place) != wanted) {
            m_rows[place] = wanted;
            const QModelIndex changed = index(int(place));
            emit dataChanged(changed, changed);
        }
    };
    // Then, place by place: keep, move up from further down, or insert.
    for (qsizetype place = 0; place < target.size(); ++place) {
        const ActivityRecord &wanted = target.at(place);
        if (place < m_rows.size() && m_rows.at(place).id == wanted.id) {
            refresh(place, wanted);
            continue;
        }
        qsizetype found = -1;
        for (qsizetype row = place + 1; row < m_rows.size(); ++row) {
            if (m_rows.at(row).id == wanted.id) {
                found = row;
                break;
            }
        }
        if (found >= 0) {
            // The source lies below the destination, so place is also the row's final index, as
            // beginMoveRows() needs.
            beginMoveRows({}, int(found), int(found), {}, int(place));
            m_rows.move(found, place);
            endMoveRows();
            refresh(place, wanted);
        } else {
            beginInsertRows({}, int(place), int(place));
            m_rows.insert(place, wanted);
            endInsertRows();
        }
    }
    // One record leaving and one arriving keeps the count, so no signal is sent.
    if (count() != before)
        emit countChanged();
}

} // namespace velmora::ui
