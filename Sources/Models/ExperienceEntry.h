#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

// One experience found in the user's resume: a role at a company with the
// words and figures that matching scores against. Produced by the resume
// parser of the coaching engine and kept by the application state inside
// resume matches, so it lives here where both can reach it.
struct ExperienceEntry
{
    QUuid id;
    QString role;
    QString company;
    QString description;
    QSet<QString> keywords;
    QStringList metrics;
};
