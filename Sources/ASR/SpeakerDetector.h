#pragma once

#include <QString>
#include <QStringList>

// Finds self-introductions ("Hi, I'm Dana", "my name is …", "Tom here") in
// the transcript and puts the names into a copy of it. A word is a name only
// where it is one for sure: a given name (GivenNames) or a title and a
// surname after a cue, or any name after "my name is", "call me", "I go by"
// or "This is … speaking". Stateless; callable from any thread.
class SpeakerDetector
{
public:
    struct SpeakerMap {
        // Names introduced on lines that are not the user's, first found first.
        QStringList otherNames;
        // The name the user gave themselves (the last one found), else the
        // user's label; a colleague the user presents is not the user.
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
