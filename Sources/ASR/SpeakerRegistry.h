#pragma once

#include "SpeakerCluster.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// The speaker clusters seen since the transcript was last cleared and the
// names the user gave them. Main thread only.
class SpeakerRegistry : public QObject
{
    Q_OBJECT

public:
    struct Rename {
        QString oldLabel;
        QString newLabel;
        bool operator==(const Rename &) const = default;
    };

    explicit SpeakerRegistry(QObject *parent = nullptr);

    const QList<SpeakerCluster> &clusters() const { return m_clusters; }
    const QHash<QString, QString> &names() const { return m_names; }

    // Adds the cluster if it is new; returns its current label.
    QString note(const SpeakerCluster &cluster);
    // The cluster's current label: the user's name for it, else its default.
    QString label(const SpeakerCluster &cluster) const;
    // Names a noted cluster. Refuses (returns nothing for) a name that is blank,
    // reserved, unchanged, or holds "[", "]" or a line break (it would break the
    // transcript's speaker tags).
    std::optional<Rename> rename(const QString &clusterId, const QString &name, const QSet<QString> &reservedLabels);
    // Forgets every cluster and name.
    void reset();

    static bool isUsableName(const QString &trimmedName);

Q_SIGNALS:
    void clustersChanged();
    void namesChanged();

private:
    QList<SpeakerCluster> m_clusters;
    QHash<QString, QString> m_names;
};
