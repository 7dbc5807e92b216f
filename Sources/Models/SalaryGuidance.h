#pragma once

#include "ResearchLink.h"

#include <QList>
#include <QString>

// Salary guidance for a security-leadership role from a small built-in table;
// nothing is fetched.
struct SalaryGuidance
{
    // A row of the table: the base-salary range and the equity note.
    struct SalaryData
    {
        QString range;
        QString equity;

        bool operator==(const SalaryData &) const = default;
    };

    QString roleLevel;
    QString experienceRange;
    QString baseRange;
    QString equityGuidance;
    QList<QString> negotiationTips;
    QList<ResearchLink> researchLinks;

    bool operator==(const SalaryGuidance &) const = default;

    // The first matching row for the role text (case-insensitive substring
    // tests on "ciso"/"chief", "vp", "director"); experience matters only for
    // chief roles, with 15 years or more giving the upper row.
    static SalaryData salaryData(const QString &role, int experience);
    // The four research sites, created once; the same list (ids included)
    // serves every guidance until the process ends.
    static const QList<ResearchLink> &defaultLinks();
    // The five fixed negotiation tips, in order.
    static const QList<QString> &standardNegotiationTips();
};
