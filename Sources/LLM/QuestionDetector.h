#pragma once

#include "InterviewQuestion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Finds the other side's latest question in the recent transcript lines and
// matches it against the predicted interview questions, without asking a model.
class QuestionDetector
{
public:
    struct DetectedQuestion
    {
        // The last three lines of other speakers (among the last ten), without
        // their time and speaker prefixes, joined by single spaces.
        QString text;
        // The question score, at most 1.0.
        double confidence = 0;
        std::optional<InterviewQuestion> matchedPrediction;
        // Similarity of the matched prediction; 0 when nothing matched.
        double matchScore = 0;
    };

    QuestionDetector() = delete;

    static std::optional<DetectedQuestion> detect(const QStringList &recentLines,
                                                  const std::optional<QList<InterviewQuestion>> &predictedQuestions,
                                                  const QString &selfLabel);
    // Jaccard index of the two texts' words of at least three letters.
    static double similarity(const QString &a, const QString &b);
};
