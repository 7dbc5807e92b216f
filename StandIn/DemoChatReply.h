#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// What the stand-in's language-model endpoint answers when nothing is
// scripted. No model runs: the answer is a fixed text chosen by the kind of
// request (the advice mode, the legacy or structured job-description
// analysis) and shaped by the last transcript line (or the user's question),
// or for the structured analysis by the posting (its first line, the topics
// and frameworks it names, a pay range it states), so the same request always
// gets the same answer. Every answer says it comes from the local stand-in,
// and each keeps the form its caller reads: a headline with bullets for
// glanceable advice, Markdown for documents, the bracketed sections of the
// legacy analysis, JSON of the analysis schema with a sample of every part.
class DemoChatReply
{
public:
    DemoChatReply() = delete;

    enum class Kind {
        Realtime,          // "mode": "realtime"
        Response,          // "mode": "response" (what should I say)
        FollowUp,          // "mode": "followup"
        Minutes,           // "mode": "summary"
        JobAnalysis,       // "mode": "jobanalysis"
        JobAnalysisJson,   // "response_format" with the "jd_analysis" schema
        JobAnalysisLegacy, // no mode, the bracketed-sections prompt
        Other,
    };

    static Kind kindOf(const nlohmann::json &body);
    // The text of the user's messages (text parts of a multi-part content too).
    static QString userText(const nlohmann::json &body);
    // The last line of the prompt's recent-transcript block, without its time
    // and speaker tags; empty when the prompt has no transcript.
    static QString lastTranscriptLine(const QString &userText);
    // The question the user asked to answer ("The user needs to respond to: ").
    static QString userQuery(const QString &userText);

    static QString text(const nlohmann::json &body);
    // The text cut into streamed pieces (word by word) that join back to it.
    static QStringList pieces(const QString &text);
};
