#include "SpeakerRegistry.h"

#include "TextTrim.h"

SpeakerRegistry::SpeakerRegistry(QObject *parent)
    : QObject(parent)
{
}

QString SpeakerRegistry::note(const SpeakerCluster &cluster)
{
    const bool known = std::any_of(m_clusters.cbegin(), m_clusters.cend(),
                                   [&](const SpeakerCluster &existing) { return existing.id == cluster.id; });
    if (!known) {
        m_clusters.append(cluster);
        Q_EMIT clustersChanged();
    }
    return label(cluster);
}

QString SpeakerRegistry::label(const SpeakerCluster &cluster) const
{
    return m_names.value(cluster.id, cluster.defaultLabel);
}

bool SpeakerRegistry::isUsableName(const QString &trimmedName)
{
    if (trimmedName.isEmpty())
        return false;
    for (const QChar c : trimmedName) {
        if (c == u'[' || c == u']')
            return false;
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
            || c == QChar(0x2029))
            return false;
    }
    return true;
}

std::optional<SpeakerRegistry::Rename> SpeakerRegistry::rename(const QString &clusterId, const QString &name,
                                                                const QSet<QString> &reservedLabels)
{
    const QString trimmed = TextTrim::whitespaceAndNewlines(name);
    if (!isUsableName(trimmed) || reservedLabels.contains(trimmed))
        return std::nullopt;
    const auto cluster = std::find_if(m_clusters.cbegin(), m_clusters.cend(),
                                      [&](const SpeakerCluster &existing) { return existing.id == clusterId; });
    if (cluster == m_clusters.cend())
        return std::nullopt;
    const QString oldLabel = label(*cluster);
    if (oldLabel == trimmed)
        return std::nullopt;
    m_names.insert(clusterId, trimmed);
    Q_EMIT namesChanged();
    return Rename{oldLabel, trimmed};
}

void SpeakerRegistry::reset()
{
    if (!m_clusters.isEmpty()) {
        m_clusters.clear();
        Q_EMIT clustersChanged();
    }
    if (!m_names.isEmpty()) {
        m_names.clear();
        Q_EMIT namesChanged();
    }
}
