#include "ResumeMatchService.h"

#include "WordTokenizer.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr double kMetricBonus = 0.05;
constexpr double kMaximumMetricBonus = 0.2;
constexpr double kMinimumScore = 0.1;
constexpr int kHintMetrics = 3;
constexpr int kHintKeywords = 5;

const QSet<QString> &securityTerms()
{
    static const QSet<QString> terms = {
        u"nist"_qs, u"iso"_qs, u"soc"_qs, u"pci"_qs, u"hipaa"_qs, u"gdpr"_qs, u"fedramp"_qs, u"cis"_qs,
        u"owasp"_qs, u"siem"_qs, u"edr"_qs, u"xdr"_qs, u"soar"_qs, u"dlp"_qs, u"iam"_qs, u"pam"_qs,
        u"mfa"_qs, u"zero"_qs, u"trust"_qs, u"devsecops"_qs, u"cloud"_qs, u"aws"_qs, u"azure"_qs, u"gcp"_qs,
        u"incident"_qs, u"response"_qs, u"threat"_qs, u"hunting"_qs, u"red"_qs, u"team"_qs, u"risk"_qs,
        u"vendor"_qs, u"supply"_qs, u"chain"_qs, u"board"_qs, u"governance"_qs, u"compliance"_qs, u"audit"_qs,
        u"budget"_qs, u"encryption"_qs, u"firewall"_qs, u"leadership"_qs, u"strategy"_qs, u"architecture"_qs,
        u"program"_qs, u"framework"_qs,
    };
    return terms;
}

} // namespace

QSet<QString> ResumeMatchService::extractKeywords(const QString &text)
{
    QSet<QString> keywords;
    for (const QString &word : WordTokenizer::words(text, 3)) {
        if (securityTerms().contains(word) || word.size() > 4)
            keywords.insert(word);
    }
    return keywords;
}

QString ResumeMatchService::buildSTARHint(const InterviewQuestion &question, const ExperienceEntry &entry)
{
    QString hint = QStringLiteral("**Situation:** Reference your role as ") + entry.role;
    if (!entry.company.isEmpty())
        hint += QStringLiteral(" at ") + entry.company;
    hint += u'\n';
    hint += QStringLiteral("**Task:** ") + question.starApproach() + u'\n';
    if (!entry.metrics.isEmpty()) {
        // A phrase is kept with the stop that ended it in the resume
        // ("Reduced phishing by 40%."); in the list "; " separates them.
        QStringList metrics;
        for (const QString &metric : entry.metrics.mid(0, kHintMetrics)) {
            qsizetype end = metric.size();
            while (end > 0 && (metric.at(end - 1) == u'.' || metric.at(end - 1) == u',' || metric.at(end - 1) == u';'
                               || metric.at(end - 1).isSpace()))
                --end;
            metrics.append(metric.left(end));
        }
        hint += QStringLiteral("**Key metrics to cite:** ") + metrics.join(QStringLiteral("; ")) + u'\n';
    }
    if (!entry.keywords.isEmpty()) {
        QStringList keywords = entry.keywords.values();
        // Sorted so the outline is the same on every run.
        keywords.sort();
        hint += QStringLiteral("**Frameworks/tools to mention:** ") + keywords.mid(0, kHintKeywords).join(QStringLiteral(", "));
    }
    return hint;
}

QList<ResumeMatchService::Match> ResumeMatchService::matchExperiences(const QList<ExperienceEntry> &resumeEntries,
                                                                     const QList<InterviewQuestion> &questions)
{
    QList<Match> matches;
    if (resumeEntries.isEmpty() || questions.isEmpty())
        return matches;

    for (const InterviewQuestion &question : questions) {
        const QSet<QString> keywords = extractKeywords(question.question() + u' ' + question.reasoning() + u' '
                                                       + question.starApproach());
        const double denominator = keywords.isEmpty() ? 1.0 : double(keywords.size());
        const ExperienceEntry *best = nullptr;
        double bestScore = 0;
        for (const ExperienceEntry &entry : resumeEntries) {
            qsizetype overlap = 0;
            for (const QString &keyword : keywords) {
                if (entry.keywords.contains(keyword))
                    ++overlap;
            }
            const double bonus = std::min(kMetricBonus * double(entry.metrics.size()), kMaximumMetricBonus);
            const double score = double(overlap) / denominator + bonus;
            if (score > bestScore) {
                bestScore = score;
                best = &entry;
            }
        }
        if (best && bestScore > kMinimumScore)
            matches.append(Match{question, *best, std::min(bestScore, 1.0), buildSTARHint(question, *best)});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match &a, const Match &b) { return a.relevanceScore > b.relevanceScore; });
    return matches;
}
