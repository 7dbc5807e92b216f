#pragma once

#include "AdvisoryMode.h"
#include "CoachingPreset.h"
#include "DepthLevel.h"

#include <QString>
#include <QStringList>

#include <optional>

class KnowledgeService;

// Everything one advice generation needs, and the two prompt texts built from
// it. A plain value: copy it into the request task that sends it.
class AdvisoryContext
{
public:
    using AdvisoryMode = ::AdvisoryMode;

    AdvisoryContext(QString transcript, std::optional<QString> userQuery, DepthLevel depth, AdvisoryMode mode,
                    CoachingPreset preset, QString jobDescription = {}, QString companyIntel = {},
                    QString compensationIntel = {}, QString resumeContent = {});

    // Recent transcript lines joined by line breaks.
    QString transcript;
    // The typed question or the query of a screen request; none when there is none.
    std::optional<QString> userQuery;
    DepthLevel depth;
    AdvisoryMode mode;
    CoachingPreset preset;
    QString jobDescription;
    QString companyIntel;
    QString compensationIntel;
    QString resumeContent;
    // Base64 text of a JPEG screenshot for the vision model.
    std::optional<QString> imageBase64;
    // An interview "ask about screen" capture that may show a coding problem.
    bool isCodingCapture = false;
    // References the backend resolves itself (such as "coaching_profile"); never part of a prompt.
    QStringList contextRefs;

    // Persona, retrieved knowledge, detail level, answer rules, speaker
    // attribution and resume. Asks the shared knowledge service once.
    QString buildSystemPrompt() const;
    QString buildSystemPrompt(const KnowledgeService &knowledge) const;
    // Prepared material, transcript and the mode's instruction.
    QString buildUserPrompt() const;

    // The text, or its last `limit` characters after a marker line naming `label`.
    static QString truncatedForPrompt(const QString &text, qsizetype limit, const QString &label);

    // The knowledge query: the end of the transcript followed by the user query.
    QString knowledgeQuery() const;
    // One "- [label]: ..." line per label that stands for the user.
    QString attributionLines() const;
    // One line per depth level: short label in capitals, then the full label.
    QString depthLadder() const;

    static constexpr qsizetype knowledgeQueryLimit = 4000;
    static constexpr qsizetype preparationLimit = 2000;
    static constexpr qsizetype transcriptLimit = 20000;
    static constexpr qsizetype resumeLimit = 2000;

private:
    bool isInterviewPreset() const;
    bool isCodingAnswer() const;
};
