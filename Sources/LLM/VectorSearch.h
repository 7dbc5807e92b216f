#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A small in-memory TF-IDF index with cosine ranking over a fixed set of
// documents. Built once; searching never changes it, so one index may be
// searched from several threads at once.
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

    const QList<IndexedDocument> &documents() const { return m_documents; }
    const QHash<QString, double> &idf() const { return m_idf; }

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

    QList<IndexedDocument> m_documents;
    QHash<QString, double> m_idf;
    // Search walks, per query term, only the documents that contain it.
    QHash<QString, qsizetype> m_termIds;
    QList<double> m_idfByTerm;
    QList<QList<Posting>> m_postings;
    // Euclidean norm of each document's vector, in document order.
    QList<double> m_norms;
};
