#include "VectorSearch.h"
#include "WordTokenizer.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QStringList contents(const QList<VectorSearch::Hit> &hits)
{
    QStringList result;
    for (const auto &hit : hits)
        result.append(hit.content);
    return result;
}

} // namespace

TEST(WordTokenizerTest, SplitsLowerCasesAndDropsShortPieces)
{
    struct Case
    {
        QString text;
        int minimum;
        QStringList expected;
    };
    const QList<Case> cases = {
        {u"Zero-Trust, MFA & a SOC2 plan!"_qs, 2, {u"zero"_qs, u"trust"_qs, u"mfa"_qs, u"soc2"_qs, u"plan"_qs}},
        {u"risk risk  audit"_qs, 2, {u"risk"_qs, u"risk"_qs, u"audit"_qs}},
        {u"I a x"_qs, 2, {}},
        {u"GRÖSSE über café"_qs, 2, {u"grösse"_qs, u"über"_qs, u"café"_qs}},
        // A letter with a combining accent is one character: too short alone.
        {u"e\u0301 e\u0301e"_qs, 2, {u"e\u0301e"_qs}},
        // Letters of other scripts count; a lone ideograph is one character.
        {u"中 中文 データ"_qs, 2, {u"中文"_qs, u"データ"_qs}},
        // Emoji and symbols separate words.
        {u"ai🔥ops"_qs, 2, {u"ai"_qs, u"ops"_qs}},
        {u"the iso board"_qs, 4, {u"board"_qs}},
        {QString(), 2, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WordTokenizer::words(c.text, c.minimum), c.expected) << c.text.toStdString();
}

TEST(VectorSearchTest, TermFrequencyIsShareOfAllTerms)
{
    const auto tf = VectorSearch::computeTF({u"risk"_qs, u"risk"_qs, u"audit"_qs});
    EXPECT_DOUBLE_EQ(tf.value(u"risk"_qs), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(tf.value(u"audit"_qs), 1.0 / 3.0);
    EXPECT_TRUE(VectorSearch::computeTF({}).isEmpty());
}

TEST(VectorSearchTest, IdfIsNaturalLogWithoutSmoothing)
{
    const VectorSearch index({{u"a"_qs, u"shared alpha"_qs}, {u"b"_qs, u"shared beta"_qs}, {u"c"_qs, u"shared"_qs}});
    EXPECT_DOUBLE_EQ(index.idf().value(u"shared"_qs), 0.0);
    EXPECT_DOUBLE_EQ(index.idf().value(u"alpha"_qs), std::log(3.0));
    // Zero weights stay in the vector.
    EXPECT_TRUE(index.documents()[0].tfidfVector.contains(u"shared"_qs));
}

TEST(VectorSearchTest, RepeatedQueryWordsWeighByTheirShare)
{
    const VectorSearch index({{u"1"_qs, u"risk"_qs}, {u"2"_qs, u"audit"_qs}, {u"3"_qs, u"other"_qs}});
    const auto hits = index.search(u"risk risk audit"_qs, 5);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].content, u"risk"_qs);
    EXPECT_NEAR(hits[0].score, 2.0 / std::sqrt(5.0), 1e-12);
    EXPECT_EQ(hits[1].content, u"audit"_qs);
    EXPECT_NEAR(hits[1].score, 1.0 / std::sqrt(5.0), 1e-12);
}

TEST(VectorSearchTest, RanksTheMostSpecificDocumentFirst)
{
    const QMap<QString, QString> corpus = {
        {u"CIS.md"_qs, u"Controls inventory of assets, software inventory, data protection, secure configuration."_qs},
        {u"FAIR.md"_qs, u"Risk quantification: loss event frequency and loss magnitude give annualised loss exposure."_qs},
        {u"SOC2.md"_qs, u"Trust services criteria: security, availability, confidentiality; an audit over a period."_qs},
        {u"IR.md"_qs, u"Incident response: detect, contain, eradicate, recover; loss of data is reported."_qs},
    };
    const VectorSearch index(corpus);
    const auto hits = index.search(u"How would you quantify loss exposure and loss frequency?"_qs, 4);
    ASSERT_GE(hits.size(), 2);
    EXPECT_EQ(hits[0].content, corpus.value(u"FAIR.md"_qs));
    EXPECT_EQ(hits[1].content, corpus.value(u"IR.md"_qs));
    for (qsizetype i = 1; i < hits.size(); ++i)
        EXPECT_GE(hits[i - 1].score, hits[i].score);
}

TEST(VectorSearchTest, EdgeCasesReturnNothing)
{
    const VectorSearch single({{u"only"_qs, u"risk audit board"_qs}});
    EXPECT_TRUE(single.search(u"risk"_qs, 3).isEmpty()) << "idf of a single document is 0";

    const VectorSearch pair({{u"a"_qs, u"shared alpha"_qs}, {u"b"_qs, u"shared beta"_qs}});
    EXPECT_TRUE(pair.search(u"shared"_qs, 3).isEmpty()) << "words in every document weigh nothing";
    EXPECT_EQ(contents(pair.search(u"alpha"_qs, 3)), QStringList{u"shared alpha"_qs});
    EXPECT_TRUE(pair.search(u"a b c"_qs, 3).isEmpty());
    EXPECT_TRUE(pair.search(u"unknown words"_qs, 3).isEmpty());
    EXPECT_TRUE(pair.search(QString(), 3).isEmpty());
    EXPECT_TRUE(pair.search(u"alpha"_qs, 0).isEmpty());

    EXPECT_TRUE(VectorSearch().search(u"alpha"_qs, 3).isEmpty());
    EXPECT_TRUE(VectorSearch(QMap<QString, QString>()).search(u"alpha"_qs, 3).isEmpty());
}

TEST(VectorSearchTest, TopKLimitsAndEqualScoresKeepIndexOrder)
{
    const VectorSearch index({{u"a"_qs, u"alpha beta"_qs}, {u"b"_qs, u"beta alpha"_qs}, {u"c"_qs, u"gamma"_qs}});
    EXPECT_EQ(contents(index.search(u"alpha"_qs, 10)), (QStringList{u"alpha beta"_qs, u"beta alpha"_qs}));
    EXPECT_EQ(contents(index.search(u"alpha"_qs, 1)), QStringList{u"alpha beta"_qs});
}

TEST(VectorSearchTest, DropsScoresAtOrBelowTheThreshold)
{
    // One matching word among n equally weighted distinct words scores
    // 1/sqrt(n): n = 10,201 gives 1/101 (below 0.01), n = 9,801 gives 1/99.
    QStringList words;
    for (int i = 0; i < 10201; ++i)
        words.append(u"w"_qs + QString::number(i));
    const QString large = words.join(u' ');
    words.resize(9801); // 1/sqrt(9801) = 0.0101
    const QString smaller = words.join(u' ');
    const VectorSearch below({{u"doc"_qs, large}, {u"other"_qs, u"zzz"_qs}});
    EXPECT_TRUE(below.search(u"w0"_qs, 3).isEmpty());
    const VectorSearch above({{u"doc"_qs, smaller}, {u"other"_qs, u"zzz"_qs}});
    const auto hits = above.search(u"w0"_qs, 3);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_NEAR(hits[0].score, 1.0 / 99.0, 1e-12);
}
