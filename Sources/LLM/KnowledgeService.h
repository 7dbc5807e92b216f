#pragma once

#include "VectorSearch.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// Local retrieval of reference text for the system prompt. It holds the
// knowledge packs (Markdown files shipped with the app, grouped into packs by a
// fixed registry) and the user's own documents (kept in "user_knowledge.json"
// in the data folder). Nothing is read when the service is built: the packs
// are read and indexed once, by the first call that needs them, and never
// change; the user's documents are read by the first call that needs them and
// then change behind a lock, so lookups may run on any thread.
class KnowledgeService
{
public:
    // Where the service reads from. The shared instance uses the app's folders;
    // tests give their own so they never read packs installed on the machine.
    struct Locations
    {
        // Candidate pack folders, in order; the first that yields a file is used.
        QStringList packFolders;
        // Folder of "user_knowledge.json".
        QString dataFolder;
    };

    explicit KnowledgeService(const Locations &locations);
    KnowledgeService(const KnowledgeService &) = delete;
    KnowledgeService &operator=(const KnowledgeService &) = delete;

    // The process-wide instance, built on first use with defaultLocations().
    static KnowledgeService &shared();
    // Makes `service` the process-wide one (owned by the app's composition
    // root); nullptr goes back to the one built on first use.
    static void setShared(KnowledgeService *service);
    // The installed data folder of the app, then the folder beside the binary,
    // then "Sources/Knowledge" under the working directory; and the app's data folder.
    static Locations defaultLocations();

    // Pack id to the file names of that pack.
    static const QMap<QString, QSet<QString>> &packRegistry();
    // Whether at least one id names a registered pack.
    static bool injectsBundledKnowledge(const QStringList &packIDs);

    // The user's matching documents, then the selected packs' best documents
    // (at most six texts in all), joined by the separator. An empty id list
    // selects every loaded file.
    QString getKnowledge(const std::optional<QString> &query, const QStringList &packIDs) const;
    // The user's own documents only; empty when there are none.
    QString getUserKnowledge(const std::optional<QString> &query) const;

    // Stores a document under "[My Docs] " + title (replacing one of the same
    // title) and writes the file. Returns whether the document was saved to
    // disk; a blank content is refused. A document whose file write failed still
    // serves lookups until the app quits.
    bool addUserDocument(const QString &title, const QString &content);

    // File name (with ".md") to full text of every pack file that was loaded.
    const QMap<QString, QString> &knowledgeSnapshot() const { return packIndex().snapshot; }
    // Every pack text joined by the separator, without the user's documents.
    QString corpusText() const;
    // Full path of "user_knowledge.json".
    QString userDocsPath() const { return m_userDocsPath; }

    static QString separator();
    static QString noDocumentsAnswer();
    static QString userDocsFileName();
    static QString userDocTitlePrefix();
    // A user document enters the prompt with at most this many characters.
    // Prompt/AdviceWithUserDocuments (two matching documents, the transcript
    // at its own 20,000 cap) on the 8-core development VM under load: at this
    // limit a request carries 75,472 characters and takes 7 ms to build; with
    // documents of 100,000 and 1,000,000 characters the prompt stays the same
    // and the lookup makes it 17 and 22 ms, far under the 100 ms goal. The
    // local cost never crosses the goal, so the figure that holds the limit is
    // the request: every answer during a call makes the model read the whole
    // prompt first, and at this limit the documents (40,000 characters) weigh
    // about twice the call's own transcript; uncut, two books would not fit
    // the model's context at all.
    static constexpr qsizetype userDocumentPromptLimit = 20000;

private:
    // One document with its texts prepared for scoring and for the prompt.
    struct Document
    {
        QString title;
        QString text;
        QString promptText;
        QString lowerTitle;
        QString lowerText;
    };
    using DocumentList = QList<Document>;

    // The packs' texts and their indexes, fixed once built.
    struct PackIndex
    {
        QMap<QString, QString> snapshot;
        QHash<QString, Document> documents;
        VectorSearch vectorIndex;
        QHash<QString, QMap<QString, QString>> packSnapshots;
        QHash<QString, VectorSearch> packVectorIndexes;
    };

    static Document makeDocument(const QString &title, const QString &text, bool isUserDocument);
    static QMap<QString, QString> loadKnowledgeBase(const QStringList &folders);
    // Reads and indexes the packs on the first call (callers on other threads wait for it).
    const PackIndex &packIndex() const;
    // Reads the user's file on the first call; m_userDocsLock must be held.
    void ensureUserDocumentsLoadedLocked() const;
    bool saveUserDocuments(const QMap<QString, QString> &documents) const;
    DocumentList userDocumentsCopy() const;
    DocumentList corpus(const QStringList &packIDs) const;
    static QStringList keywordTopMatches(const QString &query, const DocumentList &documents, int limit);
    QStringList scopedVectorSearch(const QString &query, const QStringList &packIDs, int topK) const;
    static QStringList promptTexts(const DocumentList &documents, qsizetype limit);

    QStringList m_packFolders;
    mutable std::once_flag m_packIndexBuilt;
    mutable std::unique_ptr<const PackIndex> m_packIndex;

    QString m_userDocsPath;
    mutable QMutex m_userDocsLock;
    mutable bool m_userDocsLoaded = false;
    mutable QMap<QString, Document> m_userDocuments;
    // Set when a damaged file could not be moved aside: it is never overwritten.
    mutable std::atomic<bool> m_userFileBlocked = false;
    // Keeps file writes in the order of the additions they follow.
    QMutex m_writeLock;
};
