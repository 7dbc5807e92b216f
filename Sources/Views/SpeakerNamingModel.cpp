#include "SpeakerNamingModel.h"

#include "TextTrim.h"
#include "TranscriptionManager.h"

SpeakerNamingModel::SpeakerNamingModel(TranscriptionManager &manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
    SpeakerRegistry &registry = m_manager.speakerRegistry();
    connect(&registry, &SpeakerRegistry::clustersChanged, this, &SpeakerNamingModel::changed);
    connect(&registry, &SpeakerRegistry::namesChanged, this, &SpeakerNamingModel::changed);
}

QList<SpeakerCluster> SpeakerNamingModel::clusters() const
{
    return m_manager.speakerRegistry().clusters();
}

QString SpeakerNamingModel::placeholder(const SpeakerCluster &cluster) const
{
    return m_manager.speakerRegistry().names().value(cluster.id, cluster.defaultLabel);
}

QString SpeakerNamingModel::shownText(const SpeakerCluster &cluster) const
{
    if (auto draft = m_drafts.constFind(cluster.id); draft != m_drafts.constEnd())
        return *draft;
    return m_manager.speakerRegistry().names().value(cluster.id);
}

void SpeakerNamingModel::setDraft(const QString &clusterId, const QString &text)
{
    m_drafts.insert(clusterId, text);
}

void SpeakerNamingModel::commit(const SpeakerCluster &cluster)
{
    const QString name = TextTrim::whitespaceAndNewlines(m_drafts.value(cluster.id));
    if (name.isEmpty())
        return;
    m_manager.renameSpeaker(cluster.id, name);
    // A refused name keeps the draft, so the field still shows what was typed.
    if (m_manager.speakerRegistry().names().value(cluster.id) == name) {
        m_drafts.remove(cluster.id);
        Q_EMIT changed();
    }
}

QString SpeakerNamingModel::heading()
{
    return QStringLiteral("SPEAKERS");
}

QString SpeakerNamingModel::emptyText()
{
    return QStringLiteral("No speakers detected yet.");
}

QString SpeakerNamingModel::hint()
{
    return QStringLiteral("Press return to name a speaker \u2014 it re-labels the whole transcript.");
}
