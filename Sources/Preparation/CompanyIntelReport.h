#pragma once

#include "RssFeedParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The texts of the company-intelligence report: the news queries, the
// company-profile lines found in the job description, the news and SEC
// sections and the whole report.
class CompanyIntelReport
{
public:
    CompanyIntelReport() = delete;

    // The company name with each suffix: four for security roles, three otherwise.
    static QStringList queries(const QString &company, bool isSecurityRole);
    // How many of a feed's titles a news section shows.
    static constexpr int maxNewsTitles = 5;
    // "NEWS: <query>" and the first five titles as "- " lines; empty without items.
    static QString newsSection(const QString &query, const QList<RssFeedParser::Item> &items);
    // Lines for every stage, industry and (security roles only) programme
    // keyword found in the lowercased job description, table by table.
    static QStringList profileLines(const QString &jobDescription, bool isSecurityRole);
    static QString secSection(qint64 filingCount);
    static QString leadersLine(bool isSecurityRole);
    // The leaders line, then the profile section, the news sections and the
    // SEC section, joined by blank lines.
    static QString report(bool isSecurityRole, const QStringList &profileLines, const QStringList &newsSections,
                          std::optional<qint64> secFilingCount);
};
