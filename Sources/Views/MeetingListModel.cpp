#include "MeetingListModel.h"

#include "DisplayDates.h"

MeetingListModel::MeetingListModel(const QLocale &locale, const QTimeZone &zone, QObject *parent)
    : QAbstractListModel(parent)
    , m_locale(locale)
    , m_zone(zone)
{
}

void MeetingListModel::setSummaries(const QList<MeetingRecordSummary> &summaries)
{
    beginResetModel();
    m_summaries = summaries;
    endResetModel();
}

int MeetingListModel::rowOf(const QString &id) const
{
    for (qsizetype row = 0; row < m_summaries.size(); ++row) {
        if (m_summaries.at(row).id == id)
            return int(row);
    }
    return -1;
}

int MeetingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_summaries.size());
}

QVariant MeetingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_summaries.size())
        return {};
    const MeetingRecordSummary &summary = m_summaries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return summary.title;
    case IdRole:
        return summary.id;
    case DateRole:
        // Worked out for the rows on screen only.
        return DisplayDates::longDate(summary.createdAt, m_locale, m_zone);
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "meetingId");
    names.insert(DateRole, "date");
    return names;
}
