#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The parts of a question brief's body. Their JSON keys are snake_case; keys
// not listed are ignored, and a required key that is missing or of another
// type fails decoding (nlohmann::json::exception).

// A question the interviewer is likely to ask.
struct QuestionBriefLikelyQuestion
{
    QString question;            // "question"
    QString whatTheyWant;        // "what_they_want"
    QString approach;            // "approach"
    std::optional<QString> followUp; // "follow_up", written only when present
    std::optional<QString> category; // "category", written only when present

    bool operator==(const QuestionBriefLikelyQuestion &) const = default;
};

// A STAR story with the evidence it rests on; every key is required.
struct QuestionBriefStarStory
{
    QString title;          // "title"
    QString situation;      // "situation"
    QString task;           // "task"
    QString action;         // "action"
    QString result;         // "result"
    QString sourceEvidence; // "source_evidence"

    bool operator==(const QuestionBriefStarStory &) const = default;
};

// A question the user can ask back.
struct QuestionBriefQuestionToAsk
{
    QString question;   // "question"
    QString whyItLands; // "why_it_lands"

    bool operator==(const QuestionBriefQuestionToAsk &) const = default;
};

// The body of a question brief; every key is required.
struct QuestionBriefPayload
{
    QString companyResearch;                       // "company_research"
    QList<QuestionBriefLikelyQuestion> likelyQuestions; // "likely_questions"
    QList<QuestionBriefStarStory> starStories;     // "star_stories"
    QList<QuestionBriefQuestionToAsk> questionsToAsk; // "questions_to_ask"

    bool operator==(const QuestionBriefPayload &) const = default;
};

void to_json(nlohmann::json &j, const QuestionBriefLikelyQuestion &value);
void from_json(const nlohmann::json &j, QuestionBriefLikelyQuestion &value);
void to_json(nlohmann::json &j, const QuestionBriefStarStory &value);
void from_json(const nlohmann::json &j, QuestionBriefStarStory &value);
void to_json(nlohmann::json &j, const QuestionBriefQuestionToAsk &value);
void from_json(const nlohmann::json &j, QuestionBriefQuestionToAsk &value);
void to_json(nlohmann::json &j, const QuestionBriefPayload &value);
void from_json(const nlohmann::json &j, QuestionBriefPayload &value);
