#include "TranscriptFilters.h"

#include "KelvrinLogger.h"
#include "TextTrim.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <vector>

namespace {

QStringList wordsOf(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const QSet<QString> &hallucinationPatterns()
{
    static const QSet<QString> patterns{
        QStringLiteral("thank you"), QStringLiteral("thanks for watching"), QStringLiteral("thanks for listening"),
        QStringLiteral("subscribe"), QStringLiteral("like and subscribe"), QStringLiteral("see you next time"),
        QStringLiteral("bye"), QStringLiteral("goodbye"), QStringLiteral("thank you for watching"),
        QStringLiteral("please subscribe"), QStringLiteral("don't forget to subscribe"), QStringLiteral("thanks"),
        QStringLiteral("thank you so much"), QStringLiteral("you"),
        // Credit lines that subtitle-trained models hallucinate on silence.
        QStringLiteral("transcribed by otter.ai"), QStringLiteral("otter.ai"),
        QStringLiteral("subtitles by the amara.org community"),
        QStringLiteral("copyright"), QStringLiteral("all rights reserved"), QStringLiteral("music"),
        QStringLiteral("applause"), QStringLiteral("laughter"), QStringLiteral("yeah"), QStringLiteral("yeah."),
        QStringLiteral("yeah,"), QStringLiteral("yeah yeah"), QStringLiteral("yeah, yeah"),
        QStringLiteral("yeah, yeah."), QStringLiteral("yeah so"), QStringLiteral("yeah, so"),
        QStringLiteral("yeah, so..."), QStringLiteral("so yeah"), QStringLiteral("uh-huh"), QStringLiteral("uh huh"),
        QStringLiteral("mm-hmm"), QStringLiteral("mm hmm"), QStringLiteral("hmm"), QStringLiteral("mhm"),
        QStringLiteral("all right"), QStringLiteral("all right."), QStringLiteral("alright"),
        QStringLiteral("alright."), QStringLiteral("okay"), QStringLiteral("okay."), QStringLiteral("okay okay"),
        QStringLiteral("okay. okay"), QStringLiteral("okay. okay."), QStringLiteral("ok"), QStringLiteral("ok."),
        QStringLiteral("ok ok"), QStringLiteral("o.k."), QStringLiteral("o.k"), QStringLiteral("..."),
        QStringLiteral("."), QStringLiteral(".."),
    };
    return patterns;
}

// Compiled once. PCRE2's \b and \w are ASCII-only unless Unicode properties
// are on, which would split words at accented letters.
const std::array<QRegularExpression, 8> &fillerPatterns()
{
    static const std::array<QRegularExpression, 8> patterns = [] {
        const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
        const char *sources[8] = {
            R"(\b(um|uh|er|ah)\b\s*)",
            R"(\b(you know\b,?)\s*)",
            R"(\b(I mean\b,?)\s*)",
            R"(\b(sort of|kind of)\s+)",
            R"(\b(basically\b,?)\s*)",
            R"(\b(actually\b,?)\s*(?=\w))",
            R"(,\s*,)",
            R"(\s{2,})",
        };
        std::array<QRegularExpression, 8> compiled;
        for (std::size_t i = 0; i < compiled.size(); ++i) {
            compiled[i] = QRegularExpression(QString::fromLatin1(sources[i]), options);
            compiled[i].optimize();
        }
        return compiled;
    }();
    return patterns;
}

QString trimmedOfPunctuation(QStringView word)
{
    qsizetype start = 0;
    qsizetype end = word.size();
    while (start < end && word[start].isPunct())
        ++start;
    while (end > start && word[end - 1].isPunct())
        --end;
    return word.mid(start, end - start).toString();
}

bool isPunctuationSpaceOrTab(QChar c)
{
    return c.isPunct() || TextTrim::isSpaceOrTab(c);
}

// Grapheme clusters of a text; plain text without surrogates or marks takes
// the fast way of one cluster per code unit.
std::vector<QStringView> graphemes(QStringView text)
{
    std::vector<QStringView> out;
    out.reserve(std::size_t(text.size()));
    const bool simple = std::all_of(text.begin(), text.end(), [](QChar c) {
        return !c.isSurrogate() && c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing && c.unicode() != 0x200D && !(c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F);
    });
    if (simple) {
        for (qsizetype i = 0; i < text.size(); ++i)
            out.push_back(text.mid(i, 1));
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype previous = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype position = finder.position();
        out.push_back(text.mid(previous, position - previous));
        previous = position;
    }
    return out;
}

} // namespace

bool TranscriptFilters::isKnownHallucination(const QString &normalized)
{
    return hallucinationPatterns().contains(normalized);
}

QString TranscriptFilters::filterHallucinations(const QString &text)
{
    const QString normalized = TextTrim::whitespaceAndNewlines(text.toLower());
    if (isKnownHallucination(normalized)) {
        qCDebug(KelvrinLogger::transcription, "Filtered hallucination: %s", qPrintable(text));
        return {};
    }
    const QStringList words = wordsOf(normalized);
    if (words.size() <= 3) {
        const QString joined = words.join(QLatin1Char(' '));
        if (isKnownHallucination(joined)) {
            qCDebug(KelvrinLogger::transcription, "Filtered short hallucination: %s", qPrintable(text));
            return {};
        }
        QString bare;
        bare.reserve(joined.size());
        for (QChar c : joined)
            if (!c.isPunct())
                bare.append(c);
        if (isKnownHallucination(bare)) {
            qCDebug(KelvrinLogger::transcription, "Filtered short hallucination (no punct): %s", qPrintable(text));
            return {};
        }
    }
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isPunctuationSpaceOrTab(text[start]))
        ++start;
    while (end > start && isPunctuationSpaceOrTab(text[end - 1]))
        --end;
    if (graphemes(QStringView(text).mid(start, end - start)).size() < 3)
        return {};
    if (passesConfidenceCheck(text))
        return cleanupFillerWords(text);
    qCDebug(KelvrinLogger::transcription, "Low confidence, filtered: %s", qPrintable(text));
    return {};
}

bool TranscriptFilters::passesConfidenceCheck(const QString &text)
{
    const QStringList words = wordsOf(text.toLower());
    if (words.isEmpty())
        return false;
    if (words.size() > 4) {
        const QSet<QString> distinct(words.cbegin(), words.cend());
        const double ratio = double(distinct.size()) / double(words.size());
        if (ratio < 0.3) {
            qCDebug(KelvrinLogger::transcription, "Excessive repetition detected: %f", ratio);
            return false;
        }
    }
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        if (words[i] == words[i - 1] && words[i] == words[i + 1]) {
            qCDebug(KelvrinLogger::transcription, "Consecutive repetition detected");
            return false;
        }
    }
    qsizetype letters = 0;
    qsizetype visible = 0;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isSpace(c))
            ++visible;
        if (QChar::isLetter(c))
            ++letters;
    }
    if (visible > 0 && double(letters) / double(visible) < 0.5) {
        qCDebug(KelvrinLogger::transcription, "Mostly non-alpha content");
        return false;
    }
    const QStringList original = wordsOf(text);
    qsizetype caps = 0;
    for (const QString &word : original)
        if (word.size() > 2 && word.toUpper() == word)
            ++caps;
    if (original.size() >= 4 && caps > original.size() / 2) {
        qCDebug(KelvrinLogger::transcription, "Suspicious all-caps pattern");
        return false;
    }
    return true;
}

QString TranscriptFilters::cleanupFillerWords(const QString &text)
{
    QString result = text;
    for (const QRegularExpression &pattern : fillerPatterns())
        if (pattern.isValid())
            result.replace(pattern, QStringLiteral(" "));
    result = TextTrim::whitespaceAndNewlines(result);
    if (!result.isEmpty() && result[0].isLower())
        result[0] = result[0].toUpper();
    return result;
}

int TranscriptFilters::levenshteinDistance(QStringView a, QStringView b)
{
    const auto left = graphemes(a);
    const auto right = graphemes(b);
    if (left.empty())
        return int(right.size());
    if (right.empty())
        return int(left.size());
    std::vector<int> previous(right.size() + 1);
    std::vector<int> current(right.size() + 1);
    for (std::size_t j = 0; j <= right.size(); ++j)
        previous[j] = int(j);
    for (std::size_t i = 1; i <= left.size(); ++i) {
        current[0] = int(i);
        for (std::size_t j = 1; j <= right.size(); ++j) {
            const int substitution = previous[j - 1] + (left[i - 1] == right[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[right.size()];
}

bool TranscriptFilters::wordsMatch(QStringView a, QStringView b)
{
    const QString left = trimmedOfPunctuation(a.toString().toLower());
    const QString right = trimmedOfPunctuation(b.toString().toLower());
    if (left == right)
        return true;
    if (left.size() > 2 && right.size() > 2)
        return levenshteinDistance(left, right) < 2 && std::max(left.size(), right.size()) > 3;
    return false;
}

QString TranscriptFilters::findAgreedText(const QString &previous, const QString &current)
{
    const QStringList before = wordsOf(previous);
    const QStringList now = wordsOf(current);
    const qsizetype limit = std::min(before.size(), now.size());
    qsizetype agreed = 0;
    while (agreed < limit && wordsMatch(before[agreed], now[agreed]))
        ++agreed;
    return now.mid(0, agreed).join(QLatin1Char(' '));
}

QString TranscriptFilters::removePrefix(const QString &prefix, const QString &text)
{
    const QStringList head = wordsOf(prefix);
    const QStringList words = wordsOf(text);
    const qsizetype compared = std::min(head.size(), words.size());
    for (qsizetype i = 0; i < compared; ++i)
        if (!wordsMatch(head[i], words[i]))
            return text;
    if (head.size() >= words.size())
        return {};
    return words.mid(head.size()).join(QLatin1Char(' '));
}
