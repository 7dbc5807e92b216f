#include "VectorSearch.h"

#include "WordTokenizer.h"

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
    m_termIds.reserve(documentFrequency.size());
    for (auto it = documentFrequency.cbegin(); it != documentFrequency.cend(); ++it) {
        const double idf = std::log(documentCount / double(it.value()));
        m_idf.insert(it.key(), idf);
        m_termIds.insert(it.key(), m_idfByTerm.size());
        m_idfByTerm.append(idf);
    }
    m_postings.resize(m_idfByTerm.size());

    m_documents.reserve(documents.size());
    m_norms.reserve(documents.size());
    qsizetype index = 0;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it, ++index) {
        QHash<QString, double> vector = std::move(frequencies[index]);
        double squares = 0;
        for (auto term = vector.begin(); term != vector.end(); ++term) {
            const qsizetype id = m_termIds.value(term.key());
            term.value() *= m_idfByTerm[id];
            squares += term.value() * term.value();
            if (term.value() != 0)
                m_postings[id].append({index, term.value()});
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
    const QStringList terms = tokenize(query);
    if (terms.isEmpty())
        return hits;

    // Term frequencies over all query terms; terms the index never saw weigh 0.
    QHash<qsizetype, int> counts;
    for (const QString &term : terms) {
        const auto id = m_termIds.constFind(term);
        if (id != m_termIds.cend())
            counts[id.value()] += 1;
    }
    const double total = double(terms.size());
    double querySquares = 0;
    QList<double> dots(m_documents.size(), 0.0);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double weight = double(it.value()) / total * m_idfByTerm[it.key()];
        if (weight == 0)
            continue;
        querySquares += weight * weight;
        for (const Posting &posting : m_postings[it.key()])
            dots[posting.document] += weight * posting.weight;
    }
    const double queryNorm = std::sqrt(querySquares);

    struct Scored
    {
        qsizetype index;
        double score;
    };
    QList<Scored> scored;
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        const double denominator = queryNorm * m_norms[i];
        const double score = denominator > 0 ? dots[i] / denominator : 0.0;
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
