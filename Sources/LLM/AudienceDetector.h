#pragma once

#include "DepthLevel.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Suggests the depth of the answers from the vocabulary of the conversation:
// technical jargon (engineer), frameworks and architecture (architect), or
// business and governance language (executive).
class AudienceDetector
{
public:
    struct Detection
    {
        DepthLevel depth = DepthLevel::engineer;
        QString reason;
        // Between 0 and 1; 0 when no word of any table occurs.
        double confidence = 0;
    };

    AudienceDetector() = delete;

    static Detection detect(const QString &transcript);

    static const QSet<QString> &engineerKeywords();
    static const QSet<QString> &architectKeywords();
    static const QSet<QString> &executiveKeywords();
    static const QStringList &engineerPhrases();
    static const QStringList &architectPhrases();
    static const QStringList &executivePhrases();
};
