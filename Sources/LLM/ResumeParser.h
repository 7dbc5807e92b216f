#pragma once

#include "ExperienceEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Turns resume text into experience entries: one per recognised role header
// (security-leadership titles), with the security vocabulary each mentions and
// the quantified achievements it states. Without any header the whole resume
// becomes one "Experience" entry. Pure functions; safe on any input size: the
// text is scanned line by line and header patterns skip overlong lines.
class ResumeParser
{
public:
    using ExperienceEntry = ::ExperienceEntry;

    static QList<ExperienceEntry> parse(const QString &text);

    // Vocabulary terms found anywhere in the text (substring match, lower-cased).
    static QSet<QString> extractKeywords(const QString &text);
    // Achievement phrases (percentages, action verbs with numbers, amounts,
    // counts) found line by line; unique, shorter than 120 characters, sorted.
    static QStringList extractMetrics(const QString &text);
    static QStringList extractMetrics(const QStringList &lines);

    // Header patterns are not tried on lines longer than this (UTF-16 units):
    // a role header is short, and backtracking over a huge line is slow.
    static constexpr qsizetype maximumHeaderLineLength = 500;
    static constexpr qsizetype fallbackDescriptionLimit = 2000;
};
