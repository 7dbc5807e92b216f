#pragma once

#include <QString>

class UserDefaults;

// Whether meeting minutes and transcripts are stored on this device: the
// setting "transcriptRetentionEnabled", on when it was never written.
class TranscriptRetention
{
public:
    static QString key(); // "transcriptRetentionEnabled"

    // Read from the store on every call.
    static bool isEnabled();
    static bool isEnabled(const UserDefaults &defaults);
};
