#include "ResumeParser.h"

#include "PromptText.h"
#include "TextLines.h"
#include "TextMetrics.h"
#include "TextTrim.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr QRegularExpression::PatternOptions kOptions =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
constexpr int kMatchesPerMetricPattern = 5;
constexpr qsizetype kMetricLengthLimit = 120;

// The separator "at" counts only as a whole word, so "Corporation" is no separator.
const QRegularExpression &headerPattern1()
{
    static const QRegularExpression expression(
            QStringLiteral("^(?:.*?)(CISO|Chief Information Security Officer|VP.*Security|Director.*Security|"
                           "Head of.*Security|Security.*Manager|Information Security.*Officer)(?:.*?)"
                           "(?:\\bat\\b|,|\\s*[-\\x{2013}\\x{2014}]\\s*)(.*?)$"),
            kOptions);
    return expression;
}

const QRegularExpression &headerPattern2()
{
    static const QRegularExpression expression(
            QStringLiteral("^(.*?(?:CISO|VP|Director|Manager|Lead|Head|Officer|Architect|Engineer|Analyst))"
                           "(?:\\s*[-\\x{2013}\\x{2014},|@]\\s*)(.*?)$"),
            kOptions);
    return expression;
}

const std::array<QRegularExpression, 4> &metricPatterns()
{
    static const std::array<QRegularExpression, 4> patterns = {
        QRegularExpression(QStringLiteral("\\d+%\\s*(?:reduction|increase|improvement|decrease|growth)"), kOptions),
        // The phrase ends at a stop, a comma or a semicolon, never at the
        // point or comma inside a number ("$1.2M", "1,200 sites").
        QRegularExpression(QStringLiteral("(?:reduced|increased|improved|decreased|saved|secured|managed|led|built)"
                                          "\\s.*?\\d+.*?(?:\\.(?!\\d)|,(?!\\d)|;|$)"),
                           kOptions),
        QRegularExpression(QStringLiteral("\\$[\\d,.]+[KMB]?\\s*(?:budget|savings|investment|revenue|cost)"), kOptions),
        QRegularExpression(QStringLiteral("\\d+\\+?\\s*(?:sites|employees|team members|vendors|systems|applications|servers)"),
                           kOptions),
    };
    return patterns;
}

const QStringList &vocabulary()
{
    static const QStringList terms = {
        u"nist"_qs, u"iso"_qs, u"soc"_qs, u"pci"_qs, u"hipaa"_qs, u"gdpr"_qs, u"ccpa"_qs, u"fedramp"_qs,
        u"cis"_qs, u"owasp"_qs, u"mitre"_qs, u"fair"_qs, u"cobit"_qs, u"itil"_qs, u"siem"_qs, u"edr"_qs,
        u"xdr"_qs, u"soar"_qs, u"dlp"_qs, u"iam"_qs, u"pam"_qs, u"mfa"_qs, u"sso"_qs, u"zero trust"_qs,
        u"devsecops"_qs, u"cicd"_qs, u"kubernetes"_qs, u"cloud"_qs, u"aws"_qs, u"azure"_qs, u"gcp"_qs,
        u"incident response"_qs, u"threat hunting"_qs, u"red team"_qs, u"penetration testing"_qs,
        u"risk assessment"_qs, u"vendor management"_qs, u"third party"_qs, u"supply chain"_qs, u"board"_qs,
        u"governance"_qs, u"compliance"_qs, u"audit"_qs, u"budget"_qs, u"team"_qs, u"ai"_qs, u"llm"_qs,
        u"machine learning"_qs, u"automation"_qs, u"encryption"_qs, u"firewall"_qs, u"waf"_qs, u"ids"_qs,
        u"ips"_qs, u"vpn"_qs,
    };
    return terms;
}

struct Header
{
    QString role;
    QString company;
};

std::optional<Header> matchHeader(const QString &line)
{
    if (line.size() > ResumeParser::maximumHeaderLineLength)
        return std::nullopt;
    for (const QRegularExpression *pattern : {&headerPattern1(), &headerPattern2()}) {
        const QRegularExpressionMatch match = pattern->match(line);
        if (match.hasMatch())
            return Header{TextTrim::spacesAndTabs(match.captured(1)), TextTrim::spacesAndTabs(match.captured(2))};
    }
    return std::nullopt;
}

ExperienceEntry makeEntry(const QString &role, const QString &company, const QStringList &lines)
{
    ExperienceEntry entry;
    entry.id = QUuid::createUuid();
    entry.role = role;
    entry.company = company;
    entry.description = lines.join(u' ');
    entry.keywords = ResumeParser::extractKeywords(entry.description);
    entry.metrics = ResumeParser::extractMetrics(lines);
    return entry;
}

} // namespace

QSet<QString> ResumeParser::extractKeywords(const QString &text)
{
    const QString lower = text.toLower();
    QSet<QString> found;
    for (const QString &term : vocabulary()) {
        if (lower.contains(term))
            found.insert(term);
    }
    return found;
}

QStringList ResumeParser::extractMetrics(const QString &text)
{
    return extractMetrics(TextLines::split(text));
}

QStringList ResumeParser::extractMetrics(const QStringList &lines)
{
    QStringList metrics;
    for (const QRegularExpression &pattern : metricPatterns()) {
        if (!pattern.isValid())
            continue;
        int taken = 0;
        for (const QString &line : lines) {
            QRegularExpressionMatchIterator it = pattern.globalMatch(line);
            while (taken < kMatchesPerMetricPattern && it.hasNext()) {
                ++taken;
                const QString phrase = TextTrim::spacesAndTabs(it.next().captured(0));
                if (TextMetrics::characterCount(phrase) < kMetricLengthLimit)
                    metrics.append(phrase);
            }
            if (taken >= kMatchesPerMetricPattern)
                break;
        }
    }
    std::sort(metrics.begin(), metrics.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    metrics.erase(std::unique(metrics.begin(), metrics.end()), metrics.end());
    return metrics;
}

QList<ExperienceEntry> ResumeParser::parse(const QString &text)
{
    QList<ExperienceEntry> entries;
    if (text.isEmpty())
        return entries;

    QString role;
    QString company;
    QStringList buffer;
    auto emitEntry = [&] {
        if (role.isEmpty() || buffer.isEmpty())
            return false;
        entries.append(makeEntry(role, company, buffer));
        return true;
    };

    for (const QString &rawLine : TextLines::split(text)) {
        const QString line = TextTrim::whitespaceAndNewlines(rawLine);
        if (line.isEmpty()) {
            if (emitEntry()) {
                role.clear();
                company.clear();
                buffer.clear();
            }
            continue;
        }
        if (const std::optional<Header> header = matchHeader(line)) {
            emitEntry();
            role = header->role;
            company = header->company;
            buffer.clear();
            continue;
        }
        // Text after a closed entry and before the next header belongs to no role.
        if (!role.isEmpty() || entries.isEmpty())
            buffer.append(line);
    }
    emitEntry();

    if (entries.isEmpty()) {
        ExperienceEntry fallback;
        fallback.id = QUuid::createUuid();
        fallback.role = QStringLiteral("Experience");
        fallback.description = PromptText::prefix(text, fallbackDescriptionLimit);
        fallback.keywords = extractKeywords(text);
        fallback.metrics = extractMetrics(text);
        entries.append(fallback);
    }
    return entries;
}
