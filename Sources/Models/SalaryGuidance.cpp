#include "SalaryGuidance.h"

SalaryGuidance::SalaryData SalaryGuidance::salaryData(const QString &role, int experience)
{
    const QString lowered = role.toLower();
    if (lowered.contains(QLatin1String("ciso")) || lowered.contains(QLatin1String("chief"))) {
        if (experience >= 15)
            return {QStringLiteral("$315,000 - $415,000"),
                    QStringLiteral("0.1% - 0.5% equity typical at growth-stage; RSUs at public companies")};
        return {QStringLiteral("$245,000 - $315,000"), QStringLiteral("0.05% - 0.2% equity; focus on vesting acceleration")};
    }
    if (lowered.contains(QLatin1String("vp")))
        return {QStringLiteral("$220,000 - $300,000"), QStringLiteral("0.05% - 0.15% equity typical")};
    if (lowered.contains(QLatin1String("director")))
        return {QStringLiteral("$180,000 - $240,000"), QStringLiteral("0.02% - 0.1% equity typical")};
    return {QStringLiteral("$245,000 - $315,000"), QStringLiteral("Negotiate equity based on company stage")};
}

const QList<ResearchLink> &SalaryGuidance::defaultLinks()
{
    static const QList<ResearchLink> links = {
        {QStringLiteral("Levels.fyi"), QStringLiteral("https://www.levels.fyi/t/security"),
         QStringLiteral("Real-time compensation data by company and level")},
        {QStringLiteral("Payscale"),
         QStringLiteral("https://www.payscale.com/research/US/Job=Chief_Information_Security_Officer_(CISO)/Salary"),
         QStringLiteral("CISO salary survey and benchmarks")},
        {QStringLiteral("Glassdoor"), QStringLiteral("https://www.glassdoor.com/Salaries/ciso-salary-SRCH_KO0,4.htm"),
         QStringLiteral("Community-reported CISO salaries")},
        {QStringLiteral("IANS Research"), QStringLiteral("https://www.iansresearch.com/resources/ciso-compensation"),
         QStringLiteral("Annual CISO compensation and budget study")},
    };
    return links;
}

const QList<QString> &SalaryGuidance::standardNegotiationTips()
{
    static const QList<QString> tips = {
        QStringLiteral("Research the company's funding stage and security maturity before negotiating"),
        QStringLiteral("Negotiate beyond base: signing bonus, equity, vacation days, remote flexibility"),
        QStringLiteral("Frame asks in terms of company value: 'With my experience reducing breach costs...'"),
        QStringLiteral("Timing: After verbal offer, before signing. Let them make first offer."),
        QStringLiteral("Use public CISO compensation studies as anchors (Heller Search, IANS)"),
    };
    return tips;
}
