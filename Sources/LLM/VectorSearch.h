#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A small in-memory TF-IDF index with cosine ranking over a fixed set of
// documents. Built once; searching never changes it, so one index may be
// searched from several threads at once.
//
// The weights are held once, as postings per term: the app keeps several
// indexes over the knowledge packs for as long as it runs, and a hash of
// terms per document would hold every document's vocabulary a second time.
// Per-document vectors and the IDF table are rebuilt from the postings when
// asked for.
class VectorSearch
{
public:
    struct IndexedDocument
    {
        QString filename;
        QString content;
        QHash<QString, double> tfidfVector;
    };

    struct Hit
    {
        QString content;
        double score = 0;
    };

    VectorSearch() = default;
    // Indexes the documents (name to text) in the map's order.
    explicit VectorSearch(const QMap<QString, QString> &documents);

    // At most `topK` documents scoring above 0.01, best first; equal scores keep
    // the indexed order.
    QList<Hit> search(const QString &query, int topK) const;

    // The documents in indexed order, each with its TF-IDF vector (zero
    // weights included), rebuilt from the postings on every call.
    QList<IndexedDocument> documents() const;
    // Each term's IDF, rebuilt on every call.
    QHash<QString, double> idf() const;

    // Lower-cased words of at least two characters, duplicates included.
    static QStringList tokenize(const QString &text);
    // Each distinct term's share of all the terms.
    static QHash<QString, double> computeTF(const QStringList &terms);

private:
    // One document's weight for one term.
    struct Posting
    {
        qsizetype document;
        double weight;
    };

    struct Document
    {
        QString filename;
        QString content;
    };

    QList<Document> m_documents;
    // Search walks, per query term, only the documents that contain it; terms
    // whose IDF is 0 keep their zero-weight postings, which search skips.
    QHash<QString, qsizetype> m_termIds;
    QStringList m_terms; // by term id
    QList<double> m_idfByTerm;
    QList<QList<Posting>> m_postings;
    // Euclidean norm of each document's vector, in document order.
    QList<double> m_norms;
};
