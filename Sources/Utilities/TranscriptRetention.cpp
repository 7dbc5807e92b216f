#include "TranscriptRetention.h"

#include "UserDefaults.h"

QString TranscriptRetention::key()
{
    return QStringLiteral("transcriptRetentionEnabled");
}

bool TranscriptRetention::isEnabled()
{
    return isEnabled(UserDefaults::standard());
}

bool TranscriptRetention::isEnabled(const UserDefaults &defaults)
{
    return defaults.contains(key()) ? defaults.boolValue(key()) : true;
}
