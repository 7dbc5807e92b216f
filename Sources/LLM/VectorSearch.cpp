#include "VectorSearch.h"

#include "WordTokenizer.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinimumScore = 0.01;
}

QStringList VectorSearch::tokenize(const QString &text)
{
    return WordTokenizer::words(text, 2);
}

QHash<QString, double> VectorSearch::computeTF(const QStringList &terms)
{
    QHash<QString, double> counts;
    if (terms.isEmpty())
        return counts;
    counts.reserve(terms.size());
    for (const QString &term : terms)
        counts[term] += 1.0;
    const double total = double(terms.size());
    for (auto it = counts.begin(); it != counts.end(); ++it)
        it.value() /= total;
    return counts;
}

VectorSearch::VectorSearch(const QMap<QString, QString> &documents)
{
    const double documentCount = double(documents.size());
    QList<QHash<QString, double>> frequencies;
    frequencies.reserve(documents.size());
    QHash<QString, int> documentFrequency;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        QHash<QString, double> tf = computeTF(tokenize(it.value()));
        for (auto term = tf.cbegin(); term != tf.cend(); ++term)
            documentFrequency[term.key()] += 1;
        frequencies.append(std::move(tf));
    }
    m_idf.reserve(documentFrequency.size());
    for (auto it = documentFrequency.cbegin(); it != documentFrequency.cend(); ++it)
        m_idf.insert(it.key(), std::log(documentCount / double(it.value())));

    m_documents.reserve(documents.size());
    m_norms.reserve(documents.size());
    qsizetype index = 0;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it, ++index) {
        QHash<QString, double> vector = std::move(frequencies[index]);
        double squares = 0;
        for (auto term = vector.begin(); term != vector.end(); ++term) {
            term.value() *= m_idf.value(term.key());
            squares += term.value() * term.value();
        }
        m_norms.append(std::sqrt(squares));
        m_documents.append(IndexedDocument{it.key(), it.value(), std::move(vector)});
    }
}

QList<VectorSearch::Hit> VectorSearch::search(const QString &query, int topK) const
{
    QList<Hit> hits;
    if (topK <= 0 || m_documents.isEmpty())
        return hits;
    QHash<QString, double> queryVector = computeTF(tokenize(query));
    double querySquares = 0;
    for (auto it = queryVector.begin(); it != queryVector.end(); ++it) {
        it.value() *= m_idf.value(it.key(), 0.0);
        querySquares += it.value() * it.value();
    }
    const double queryNorm = std::sqrt(querySquares);

    struct Scored
    {
        qsizetype index;
        double score;
    };
    QList<Scored> scored;
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        const QHash<QString, double> &vector = m_documents[i].tfidfVector;
        double dot = 0;
        for (auto it = queryVector.cbegin(); it != queryVector.cend(); ++it) {
            if (it.value() == 0)
                continue;
            const auto found = vector.constFind(it.key());
            if (found != vector.cend())
                dot += it.value() * found.value();
        }
        const double denominator = queryNorm * m_norms[i];
        const double score = denominator > 0 ? dot / denominator : 0.0;
        if (score > kMinimumScore)
            scored.append({i, score});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored &a, const Scored &b) { return a.score > b.score; });
    const qsizetype count = std::min<qsizetype>(topK, scored.size());
    hits.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        hits.append({m_documents[scored[i].index].content, scored[i].score});
    return hits;
}
