#include "CompanyIntelReport.h"

#include <QPair>

namespace {

using KeywordTable = QList<QPair<QString, QString>>;

const KeywordTable &stageTable()
{
    static const KeywordTable table = {
        {QStringLiteral("fortune 500"), QStringLiteral("Large enterprise (Fortune 500)")},
        {QStringLiteral("fortune 100"), QStringLiteral("Large enterprise (Fortune 100)")},
        {QStringLiteral("startup"), QStringLiteral("Startup/early-stage company")},
        {QStringLiteral("series a"), QStringLiteral("Series A funded startup")},
        {QStringLiteral("series b"), QStringLiteral("Series B+ funded company")},
        {QStringLiteral("series c"), QStringLiteral("Growth-stage company (Series C+)")},
        {QStringLiteral("publicly traded"), QStringLiteral("Public company (SEC reporting requirements)")},
        {QStringLiteral("nyse"), QStringLiteral("NYSE-listed public company")},
        {QStringLiteral("nasdaq"), QStringLiteral("NASDAQ-listed public company")},
        {QStringLiteral("ipo"), QStringLiteral("IPO stage or recently public")},
        {QStringLiteral("private equity"), QStringLiteral("PE-backed company")},
        {QStringLiteral("employees"), QStringLiteral("Check JD for headcount details")},
    };
    return table;
}

const KeywordTable &industryTable()
{
    static const KeywordTable table = {
        {QStringLiteral("healthcare"), QStringLiteral("Healthcare/Life Sciences")},
        {QStringLiteral("hipaa"), QStringLiteral("Healthcare (HIPAA regulated)")},
        {QStringLiteral("financial"), QStringLiteral("Financial Services")},
        {QStringLiteral("banking"), QStringLiteral("Banking/Financial Services")},
        {QStringLiteral("pci"), QStringLiteral("Payment card industry (PCI DSS)")},
        {QStringLiteral("fintech"), QStringLiteral("FinTech")},
        {QStringLiteral("manufacturing"), QStringLiteral("Manufacturing/Industrial")},
        {QStringLiteral("defense"), QStringLiteral("Defense/Government")},
        {QStringLiteral("fedramp"), QStringLiteral("Federal/Government (FedRAMP)")},
        {QStringLiteral("saas"), QStringLiteral("SaaS/Technology")},
        {QStringLiteral("e-commerce"), QStringLiteral("E-commerce/Retail")},
        {QStringLiteral("insurance"), QStringLiteral("Insurance")},
        {QStringLiteral("energy"), QStringLiteral("Energy/Utilities")},
        {QStringLiteral("pharmaceutical"), QStringLiteral("Pharmaceutical")},
        {QStringLiteral("education"), QStringLiteral("Education/EdTech")},
    };
    return table;
}

const KeywordTable &programmeTable()
{
    static const KeywordTable table = {
        {QStringLiteral("build"), QStringLiteral("Building/establishing security program")},
        {QStringLiteral("transform"), QStringLiteral("Security transformation initiative")},
        {QStringLiteral("mature"), QStringLiteral("Maturing existing security program")},
        {QStringLiteral("scale"), QStringLiteral("Scaling security operations")},
        {QStringLiteral("first ciso"), QStringLiteral("First CISO hire (greenfield)")},
        {QStringLiteral("soc 2"), QStringLiteral("SOC 2 compliance required")},
        {QStringLiteral("iso 27001"), QStringLiteral("ISO 27001 certification in scope")},
        {QStringLiteral("zero trust"), QStringLiteral("Zero trust initiative planned/underway")},
        {QStringLiteral("cloud migration"), QStringLiteral("Cloud migration in progress")},
        {QStringLiteral("m&a"), QStringLiteral("M&A activity (due diligence needed)")},
    };
    return table;
}

void addMatches(QStringList &lines, const QString &lowered, const KeywordTable &table, const QString &prefix)
{
    for (const auto &[keyword, label] : table) {
        if (lowered.contains(keyword))
            lines << prefix + label;
    }
}

} // namespace

QStringList CompanyIntelReport::queries(const QString &company, bool isSecurityRole)
{
    const QStringList suffixes = isSecurityRole
        ? QStringList{QStringLiteral(" security breach"), QStringLiteral(" cyber incident"), QStringLiteral(" funding"),
                      QStringLiteral(" leadership changes")}
        : QStringList{QStringLiteral(" news"), QStringLiteral(" funding"), QStringLiteral(" leadership changes")};
    QStringList result;
    for (const QString &suffix : suffixes)
        result << company + suffix;
    return result;
}

QString CompanyIntelReport::newsSection(const QString &query, const QList<RssFeedParser::Item> &items)
{
    if (items.isEmpty())
        return QString();
    QStringList lines;
    for (qsizetype i = 0; i < items.size() && i < maxNewsTitles; ++i)
        lines << QStringLiteral("- ") + items.at(i).title;
    return QStringLiteral("NEWS: ") + query + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QStringList CompanyIntelReport::profileLines(const QString &jobDescription, bool isSecurityRole)
{
    QStringList lines;
    if (jobDescription.isEmpty())
        return lines;
    const QString lowered = jobDescription.toLower();
    addMatches(lines, lowered, stageTable(), QStringLiteral("- "));
    addMatches(lines, lowered, industryTable(), QStringLiteral("- Industry: "));
    if (isSecurityRole)
        addMatches(lines, lowered, programmeTable(), QStringLiteral("- "));
    return lines;
}

QString CompanyIntelReport::secSection(qint64 filingCount)
{
    return QStringLiteral("SEC FILINGS: %1 cybersecurity-related filings found (8-K/10-K since 2025)").arg(filingCount);
}

QString CompanyIntelReport::leadersLine(bool isSecurityRole)
{
    return isSecurityRole ? QStringLiteral("Suggested leaders to research: CISO, CIO, CTO, VP Security, Head of Risk")
                          : QStringLiteral("Suggested leaders to research: the hiring manager, department head, and CEO");
}

QString CompanyIntelReport::report(bool isSecurityRole, const QStringList &profileLines,
                                   const QStringList &newsSections, std::optional<qint64> secFilingCount)
{
    QStringList parts{leadersLine(isSecurityRole)};
    if (!profileLines.isEmpty())
        parts << QStringLiteral("FROM JD ANALYSIS:\n") + profileLines.join(QLatin1Char('\n'));
    for (const QString &section : newsSections) {
        if (!section.isEmpty())
            parts << section;
    }
    if (secFilingCount && *secFilingCount > 0)
        parts << secSection(*secFilingCount);
    return parts.join(QStringLiteral("\n\n"));
}
