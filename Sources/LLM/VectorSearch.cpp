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
    // Each document's distinct terms by id with their share of its terms;
    // ids are given in order of first sight.
    struct TermShare
    {
        qsizetype id;
        double share;
    };
    QList<QList<TermShare>> frequencies;
    frequencies.reserve(documents.size());
    QList<int> documentFrequency;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        const QHash<QString, double> tf = computeTF(tokenize(it.value()));
        QList<TermShare> shares;
        shares.reserve(tf.size());
        for (auto term = tf.cbegin(); term != tf.cend(); ++term) {
            auto found = m_termIds.constFind(term.key());
            if (found == m_termIds.cend()) {
                found = m_termIds.insert(term.key(), m_terms.size());
                m_terms.append(term.key());
                documentFrequency.append(0);
            }
            documentFrequency[found.value()] += 1;
            shares.append({found.value(), term.value()});
        }
        frequencies.append(std::move(shares));
    }
    m_terms.squeeze();

    const double documentCount = double(documents.size());
    m_idfByTerm.reserve(documentFrequency.size());
    for (const int frequency : std::as_const(documentFrequency))
        m_idfByTerm.append(std::log(documentCount / double(frequency)));
    m_postings.resize(m_idfByTerm.size());

    m_documents.reserve(documents.size());
    m_norms.reserve(documents.size());
    qsizetype index = 0;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it, ++index) {
        double squares = 0;
        for (const TermShare &term : std::as_const(frequencies[index])) {
            const double weight = term.share * m_idfByTerm[term.id];
            squares += weight * weight;
            m_postings[term.id].append({index, weight});
        }
        frequencies[index] = {};
        m_norms.append(std::sqrt(squares));
        m_documents.append(Document{it.key(), it.value()});
    }
    for (QList<Posting> &postings : m_postings)
        postings.squeeze();
}

QList<VectorSearch::IndexedDocument> VectorSearch::documents() const
{
    QList<IndexedDocument> result;
    result.reserve(m_documents.size());
    for (const Document &document : m_documents)
        result.append(IndexedDocument{document.filename, document.content, {}});
    for (qsizetype id = 0; id < m_postings.size(); ++id) {
        for (const Posting &posting : m_postings[id])
            result[posting.document].tfidfVector.insert(m_terms[id], posting.weight);
    }
    return result;
}

QHash<QString, double> VectorSearch::idf() const
{
    QHash<QString, double> result;
    result.reserve(m_terms.size());
    for (qsizetype id = 0; id < m_terms.size(); ++id)
        result.insert(m_terms[id], m_idfByTerm[id]);
    return result;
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
