#include "SalaryGuidance.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {
const SalaryGuidance::SalaryData ChiefSenior{"$315,000 - $415,000",
                                             "0.1% - 0.5% equity typical at growth-stage; RSUs at public companies"};
const SalaryGuidance::SalaryData ChiefJunior{"$245,000 - $315,000", "0.05% - 0.2% equity; focus on vesting acceleration"};
const SalaryGuidance::SalaryData Vp{"$220,000 - $300,000", "0.05% - 0.15% equity typical"};
const SalaryGuidance::SalaryData Director{"$180,000 - $240,000", "0.02% - 0.1% equity typical"};
const SalaryGuidance::SalaryData Other{"$245,000 - $315,000", "Negotiate equity based on company stage"};
} // namespace

TEST(SalaryGuidance, TableRowsAndTheFifteenYearBoundary)
{
    struct Case
    {
        const char *role;
        int years;
        SalaryGuidance::SalaryData expected;
    };
    const std::vector<Case> cases = {
        {"CISO", 15, ChiefSenior},
        {"CISO", 14, ChiefJunior},
        {"CISO", 40, ChiefSenior},
        {"ciso", 0, ChiefJunior},
        {"Chief Security Officer", 15, ChiefSenior},
        {"CHIEF trust officer", 10, ChiefJunior},
        {"VP Security", 15, Vp},
        {"VP Security", 1, Vp},
        {"Director", 15, Director},
        {"director of security", 10, Director},
        {"VP and Director", 10, Vp},
        {"CISO and VP", 14, ChiefJunior},
        {"Security Manager", 20, Other},
        {"", 15, Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SalaryGuidance::salaryData(QString::fromUtf8(c.role), c.years), c.expected)
            << c.role << " / " << c.years;
}

TEST(SalaryGuidance, TipsAndLinksAreFixed)
{
    const auto &tips = SalaryGuidance::standardNegotiationTips();
    ASSERT_EQ(tips.size(), 5);
    EXPECT_EQ(tips.at(2), QStringLiteral("Frame asks in terms of company value: 'With my experience reducing breach costs...'"));
    EXPECT_EQ(tips.at(4), QStringLiteral("Use public CISO compensation studies as anchors (Heller Search, IANS)"));

    const auto &links = SalaryGuidance::defaultLinks();
    ASSERT_EQ(links.size(), 4);
    const std::vector<std::pair<const char *, const char *>> expected = {
        {nullptr, "/t/security"},
        {"Payscale", "/research/US/Job=Chief_Information_Security_Officer_(CISO)/Salary"},
        {"Glassdoor", "/Salaries/ciso-salary-SRCH_KO0,4.htm"},
        {"IANS Research", "/resources/ciso-compensation"},
    };
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QUrl url(links.at(i).url);
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.path(), QString::fromUtf8(expected[size_t(i)].second));
        if (expected[size_t(i)].first) {
            EXPECT_EQ(links.at(i).platform, QString::fromUtf8(expected[size_t(i)].first));
        }
    }
    // The first site's name is its own web domain.
    EXPECT_TRUE(QUrl(links.at(0).url).host().endsWith(links.at(0).platform.toLower()));
    EXPECT_EQ(links.at(1).description, QStringLiteral("CISO salary survey and benchmarks"));

    // One list, ids included, for the life of the process.
    EXPECT_EQ(SalaryGuidance::defaultLinks().at(3).id, links.at(3).id);
    EXPECT_EQ(&SalaryGuidance::defaultLinks(), &links);
}
