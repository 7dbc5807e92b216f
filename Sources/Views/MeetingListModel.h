#pragma once

#include "MeetingRecordSummary.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QTimeZone>

// The meeting-history sidebar rows: title and the saving date, newest first as
// the store returns them.
class MeetingListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        // The date alone, in the locale's long form.
        DateRole,
    };

    explicit MeetingListModel(const QLocale &locale = QLocale(), const QTimeZone &zone = QTimeZone::systemTimeZone(),
                              QObject *parent = nullptr);

    void setSummaries(const QList<MeetingRecordSummary> &summaries);
    const QList<MeetingRecordSummary> &summaries() const { return m_summaries; }
    // Row of the meeting with this id, or -1.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<MeetingRecordSummary> m_summaries;
    QLocale m_locale;
    QTimeZone m_zone;
};
