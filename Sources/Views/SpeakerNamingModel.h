#pragma once

#include "SpeakerCluster.h"

#include <QHash>
#include <QObject>
#include <QString>

class TranscriptionManager;

// The speaker popover's logic: one draft per speaker field, and committing a
// draft as that speaker's name, which relabels the whole transcript. A refused
// name stays in its field. Created each time the popover opens.
class SpeakerNamingModel : public QObject
{
    Q_OBJECT

public:
    explicit SpeakerNamingModel(TranscriptionManager &manager, QObject *parent = nullptr);

    QList<SpeakerCluster> clusters() const;
    // The registry's name for the speaker, else its default label.
    QString placeholder(const SpeakerCluster &cluster) const;
    // The draft when there is one, else the registry's name, else empty.
    QString shownText(const SpeakerCluster &cluster) const;
    void setDraft(const QString &clusterId, const QString &text);
    bool hasDraft(const QString &clusterId) const { return m_drafts.contains(clusterId); }
    void commit(const SpeakerCluster &cluster);

    static QString heading();
    static QString emptyText();
    static QString hint();

Q_SIGNALS:
    // The speakers, their names or the drafts changed.
    void changed();

private:
    TranscriptionManager &m_manager;
    QHash<QString, QString> m_drafts;
};
