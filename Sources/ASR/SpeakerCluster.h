#pragma once

#include <QHashFunctions>
#include <QString>

// One speaker as transcription knows it. The system does not tell the other
// participants apart: everything heard on system audio is the one
// "participant" cluster.
struct SpeakerCluster
{
    QString id;
    QString defaultLabel;

    bool operator==(const SpeakerCluster &) const = default;

    static SpeakerCluster participant() { return {QStringLiteral("participant"), QStringLiteral("Participant")}; }
};

inline size_t qHash(const SpeakerCluster &cluster, size_t seed = 0)
{
    return qHashMulti(seed, cluster.id, cluster.defaultLabel);
}
