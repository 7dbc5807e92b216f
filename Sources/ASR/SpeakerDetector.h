#pragma once

#include <QString>
#include <QStringList>

// Finds self-introductions ("my name is …", "… speaking") in the transcript
// and puts the names into a copy of it. Stateless; callable from any thread.
class SpeakerDetector
{
public:
    struct SpeakerMap {
        // Names introduced on lines that are not the user's, first found first.
        QStringList otherNames;
        // The name the user introduced (the last one found), else the user's label.
        QString selfName;
        bool operator==(const SpeakerMap &) const = default;
    };

    SpeakerDetector() = delete;

    // Looks at the last 200 lines.
    static SpeakerMap detectSpeakers(const QStringList &lines, const QString &selfLabel);
    // Replaces "[selfLabel]" by the user's detected name, and "[Participant]"
    // by the participant's name when exactly one was introduced (with more,
    // whose line is whose is unknown).
    static QString applyNames(const QString &transcript, const SpeakerMap &map, const QString &selfLabel);
};
