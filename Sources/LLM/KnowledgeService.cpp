#include "KnowledgeService.h"

#include <atomic>

#include "KelvrinLogger.h"
#include "KelvrinMigration.h"
#include "OwnerOnlyFiles.h"
#include "PromptText.h"
#include "TextTrim.h"
#include "WordTokenizer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringMatcher>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

constexpr int kUserHitLimit = 2;
constexpr int kPackHitLimit = 4;
constexpr int kUnrankedPackLimit = 2;
constexpr int kTermCountCap = 20;
constexpr int kTitleBonus = 10;

// Reads a whole file as UTF-8; none when it cannot be read or is not UTF-8.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString installedKnowledgeSuffix()
{
    return QStringLiteral("kelvrin/Knowledge");
}

} // namespace

QString KnowledgeService::separator()
{
    return QStringLiteral("\n\n---\n\n");
}

QString KnowledgeService::noDocumentsAnswer()
{
    return QStringLiteral("No knowledge base documents available.");
}

QString KnowledgeService::userDocsFileName()
{
    return QStringLiteral("user_knowledge.json");
}

QString KnowledgeService::userDocTitlePrefix()
{
    return QStringLiteral("[My Docs] ");
}

const QMap<QString, QSet<QString>> &KnowledgeService::packRegistry()
{
    static const QMap<QString, QSet<QString>> registry = {
        {QStringLiteral("security-core-v1"),
         {QStringLiteral("AI_Security_Best_Practices.md"), QStringLiteral("AWS_Security_Pillar.md"),
          QStringLiteral("Azure_Security_Benchmark_v4.md"), QStringLiteral("CIS_Controls_v8_1.md"),
          QStringLiteral("EU_AI_Act_2024.md"), QStringLiteral("FAIR_Methodology.md"),
          QStringLiteral("ISO_27001_2022.md"), QStringLiteral("MITRE_ATLAS_2026.md"),
          QStringLiteral("NIST_AI_RMF_1_0.md"), QStringLiteral("NIST_CSF_2_0.md"),
          QStringLiteral("OWASP_Agentic_Top10_2026.md"), QStringLiteral("OWASP_GenAI_Solutions_2025.md"),
          QStringLiteral("OWASP_LLM_Top10_2025.md"), QStringLiteral("SEC_Cyber_Disclosure.md"),
          QStringLiteral("SOC2_TSC.md")}},
        {QStringLiteral("founder-core-v1"),
         {QStringLiteral("Founder_Fundraising_Objections.md"), QStringLiteral("Founder_Diligence_Checklists.md")}},
        {QStringLiteral("negotiation-core-v1"),
         {QStringLiteral("Negotiation_Pricing_Terms_Playbook.md"), QStringLiteral("Negotiation_MSA_Redline_Guide.md")}},
    };
    return registry;
}

bool KnowledgeService::injectsBundledKnowledge(const QStringList &packIDs)
{
    const auto &registry = packRegistry();
    return std::any_of(packIDs.cbegin(), packIDs.cend(),
                       [&](const QString &id) { return registry.contains(id); });
}

KnowledgeService::Locations KnowledgeService::defaultLocations()
{
    Locations locations;
    QStringList folders;
    const bool haveApp = QCoreApplication::instance() != nullptr;
    if (haveApp) {
        // The share folder of the prefix this binary was installed into.
        folders.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
                                       + installedKnowledgeSuffix()));
    }
    for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(QDir::cleanPath(dataDir + u'/' + installedKnowledgeSuffix()));
    if (haveApp)
        folders.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/Knowledge")));
    folders.append(QDir::cleanPath(QDir::currentPath() + QStringLiteral("/Sources/Knowledge")));
    folders.removeDuplicates();
    locations.packFolders = folders;
    locations.dataFolder = KelvrinMigration::applicationSupportDirectory();
    return locations;
}

namespace {
std::atomic<KnowledgeService *> g_installedKnowledge{nullptr};
}

void KnowledgeService::setShared(KnowledgeService *service)
{
    g_installedKnowledge.store(service);
}

KnowledgeService &KnowledgeService::shared()
{
    if (KnowledgeService *installed = g_installedKnowledge.load())
        return *installed;
    static KnowledgeService instance(defaultLocations());
    return instance;
}

KnowledgeService::KnowledgeService(const Locations &locations)
    : m_packFolders(locations.packFolders)
    , m_userDocsPath(QDir(locations.dataFolder).filePath(userDocsFileName()))
{
}

const KnowledgeService::PackIndex &KnowledgeService::packIndex() const
{
    // Reading and indexing every pack takes tens of milliseconds, which the
    // app's start would otherwise wait for; the first prompt pays it instead.
    std::call_once(m_packIndexBuilt, [this] {
        auto index = std::make_unique<PackIndex>();
        index->snapshot = loadKnowledgeBase(m_packFolders);
        for (auto it = index->snapshot.cbegin(); it != index->snapshot.cend(); ++it)
            index->documents.insert(it.key(), makeDocument(it.key(), it.value(), false));
        index->vectorIndex = VectorSearch(index->snapshot);

        const auto &registry = packRegistry();
        for (auto pack = registry.cbegin(); pack != registry.cend(); ++pack) {
            QMap<QString, QString> snapshot;
            for (auto it = index->snapshot.cbegin(); it != index->snapshot.cend(); ++it) {
                if (pack.value().contains(it.key()))
                    snapshot.insert(it.key(), it.value());
            }
            index->packVectorIndexes.insert(pack.key(), VectorSearch(snapshot));
            index->packSnapshots.insert(pack.key(), std::move(snapshot));
        }
        m_packIndex = std::move(index);
    });
    return *m_packIndex;
}

KnowledgeService::Document KnowledgeService::makeDocument(const QString &title, const QString &text,
                                                          bool isUserDocument)
{
    Document document;
    document.title = title;
    document.text = text;
    document.promptText = text;
    // A large imported file would otherwise push every request past the
    // model's context; the start of a document usually says what it is about.
    if (isUserDocument && PromptText::exceeds(text, userDocumentPromptLimit)) {
        document.promptText = PromptText::prefix(text, userDocumentPromptLimit)
                + QStringLiteral("\n[later user document text truncated for length \u2014 showing the first %1 characters]")
                          .arg(userDocumentPromptLimit);
    }
    document.lowerTitle = title.toLower();
    document.lowerText = text.toLower();
    return document;
}

QMap<QString, QString> KnowledgeService::loadKnowledgeBase(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        if (!info.exists() || !info.isDir())
            continue;
        QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
        QMap<QString, QString> files;
        for (const QString &name : names) {
            if (!name.endsWith(QStringLiteral(".md"), Qt::CaseSensitive))
                continue;
            if (std::optional<QString> text = readUtf8(dir.filePath(name)))
                files.insert(name, *text);
        }
        if (!files.isEmpty()) {
            qCDebug(KelvrinLogger::knowledge, "Loaded %ld knowledge files from: %s", long(files.size()),
                    qUtf8Printable(info.fileName()));
            return files;
        }
    }
    qCWarning(KelvrinLogger::knowledge, "Knowledge base is empty. RAG capabilities disabled.");
    return {};
}

void KnowledgeService::ensureUserDocumentsLoadedLocked() const
{
    if (m_userDocsLoaded)
        return;
    m_userDocsLoaded = true;
    const QFileInfo info(m_userDocsPath);
    if (!info.exists())
        return;
    bool decoded = false;
    QMap<QString, Document> documents;
    if (std::optional<QString> text = readUtf8(m_userDocsPath)) {
        const nlohmann::json json = nlohmann::json::parse(text->toStdString(), nullptr, false);
        if (json.is_object()) {
            decoded = true;
            for (auto it = json.cbegin(); it != json.cend(); ++it) {
                if (!it.value().is_string()) {
                    decoded = false;
                    break;
                }
                const QString title = QString::fromStdString(it.key());
                documents.insert(title, makeDocument(title, QString::fromStdString(it.value().get<std::string>()), true));
            }
        }
    }
    if (decoded) {
        m_userDocuments = std::move(documents);
        return;
    }
    // Keep the damaged file for the user instead of overwriting it at the next addition.
    const QString aside = m_userDocsPath + QStringLiteral(".corrupt-")
            + QString::number(QDateTime::currentSecsSinceEpoch());
    if (QFile::rename(m_userDocsPath, aside)) {
        qCWarning(KelvrinLogger::knowledge, "User knowledge file could not be read; moved aside to %s",
                  qUtf8Printable(QFileInfo(aside).fileName()));
    } else {
        m_userFileBlocked = true;
        qCWarning(KelvrinLogger::knowledge,
                  "User knowledge file could not be read or moved aside; new documents will not be saved");
    }
}

bool KnowledgeService::addUserDocument(const QString &title, const QString &content)
{
    const QString text = TextTrim::whitespaceAndNewlines(content);
    if (text.isEmpty())
        return false;
    const QString fullTitle = userDocTitlePrefix() + title;
    Document document = makeDocument(fullTitle, text, true);

    QMutexLocker writeLocker(&m_writeLock);
    QMap<QString, QString> snapshot;
    {
        QMutexLocker locker(&m_userDocsLock);
        // A file read after this addition would replace it.
        ensureUserDocumentsLoadedLocked();
        m_userDocuments.insert(fullTitle, std::move(document));
        for (auto it = m_userDocuments.cbegin(); it != m_userDocuments.cend(); ++it)
            snapshot.insert(it.key(), it.value().text);
    }
    const bool saved = saveUserDocuments(snapshot);
    if (!saved)
        qCWarning(KelvrinLogger::knowledge, "Could not save user knowledge file %s", qUtf8Printable(m_userDocsPath));
    qCDebug(KelvrinLogger::knowledge, "Added user knowledge document: %s", qUtf8Printable(title));
    return saved;
}

bool KnowledgeService::saveUserDocuments(const QMap<QString, QString> &documents) const
{
    if (m_userFileBlocked)
        return false;
    nlohmann::json json = nlohmann::json::object();
    for (auto it = documents.cbegin(); it != documents.cend(); ++it)
        json[it.key().toStdString()] = it.value().toStdString();
    std::string bytes;
    try {
        bytes = json.dump();
    } catch (const nlohmann::json::exception &) {
        return false;
    }
    const QFileInfo info(m_userDocsPath);
    if (!OwnerOnlyFiles::makeFolder(info.absolutePath()))
        return false;
    QSaveFile file(m_userDocsPath);
    // The new file takes the mode of the temporary one: the user's alone.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

KnowledgeService::DocumentList KnowledgeService::userDocumentsCopy() const
{
    QMutexLocker locker(&m_userDocsLock);
    ensureUserDocumentsLoadedLocked();
    return m_userDocuments.values();
}

KnowledgeService::DocumentList KnowledgeService::corpus(const QStringList &packIDs) const
{
    const PackIndex &index = packIndex();
    DocumentList documents;
    if (packIDs.isEmpty()) {
        for (auto it = index.snapshot.cbegin(); it != index.snapshot.cend(); ++it)
            documents.append(index.documents.value(it.key()));
        return documents;
    }
    QSet<QString> seen;
    for (const QString &id : packIDs) {
        const auto pack = index.packSnapshots.constFind(id);
        if (pack == index.packSnapshots.cend())
            continue;
        for (auto it = pack->cbegin(); it != pack->cend(); ++it) {
            if (seen.contains(it.key()))
                continue;
            seen.insert(it.key());
            documents.append(index.documents.value(it.key()));
        }
    }
    return documents;
}

QStringList KnowledgeService::keywordTopMatches(const QString &query, const DocumentList &documents, int limit)
{
    if (documents.isEmpty() || limit <= 0)
        return {};
    QStringList terms = WordTokenizer::words(query, 2);
    terms.removeDuplicates();
    if (terms.isEmpty())
        return {};
    QList<QStringMatcher> matchers;
    matchers.reserve(terms.size());
    for (const QString &term : terms)
        matchers.append(QStringMatcher(term, Qt::CaseSensitive));

    struct Scored
    {
        qsizetype index;
        int score;
    };
    QList<Scored> scored;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const Document &document = documents[i];
        int score = 0;
        for (qsizetype t = 0; t < terms.size(); ++t) {
            if (document.lowerTitle.contains(terms[t]))
                score += kTitleBonus;
            const qsizetype termLength = terms[t].size();
            int count = 0;
            qsizetype from = 0;
            while (count < kTermCountCap) {
                const qsizetype found = matchers[t].indexIn(document.lowerText, from);
                if (found < 0)
                    break;
                ++count;
                from = found + termLength;
            }
            score += count;
        }
        if (score >= 1)
            scored.append({i, score});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QStringList texts;
    for (qsizetype i = 0; i < scored.size() && i < limit; ++i)
        texts.append(documents[scored[i].index].promptText);
    return texts;
}

QStringList KnowledgeService::scopedVectorSearch(const QString &query, const QStringList &packIDs, int topK) const
{
    const PackIndex &packs = packIndex();
    QStringList texts;
    if (packIDs.isEmpty()) {
        for (const VectorSearch::Hit &hit : packs.vectorIndex.search(query, topK))
            texts.append(hit.content);
        return texts;
    }
    QList<VectorSearch::Hit> hits;
    for (const QString &id : packIDs) {
        const auto index = packs.packVectorIndexes.constFind(id);
        if (index != packs.packVectorIndexes.cend())
            hits.append(index->search(query, topK));
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const VectorSearch::Hit &a, const VectorSearch::Hit &b) { return a.score > b.score; });
    for (qsizetype i = 0; i < hits.size() && i < topK; ++i)
        texts.append(hits[i].content);
    return texts;
}

QStringList KnowledgeService::promptTexts(const DocumentList &documents, qsizetype limit)
{
    QStringList texts;
    for (qsizetype i = 0; i < documents.size() && i < limit; ++i)
        texts.append(documents[i].promptText);
    return texts;
}

QString KnowledgeService::getKnowledge(const std::optional<QString> &query, const QStringList &packIDs) const
{
    const DocumentList packs = corpus(packIDs);
    const DocumentList docs = userDocumentsCopy();
    if (packs.isEmpty() && docs.isEmpty())
        return noDocumentsAnswer();

    if (query && !query->isEmpty()) {
        const QStringList userHits = keywordTopMatches(*query, docs, kUserHitLimit);
        QStringList packHits = scopedVectorSearch(*query, packIDs, kPackHitLimit);
        if (packHits.isEmpty())
            packHits = keywordTopMatches(*query, packs, kPackHitLimit);
        if (userHits.isEmpty() && packHits.isEmpty())
            packHits = promptTexts(packs, kUnrankedPackLimit);
        return (userHits + packHits).join(separator());
    }
    return (promptTexts(docs, 1) + promptTexts(packs, 3)).join(separator());
}

QString KnowledgeService::getUserKnowledge(const std::optional<QString> &query) const
{
    const DocumentList docs = userDocumentsCopy();
    if (docs.isEmpty())
        return {};
    if (query && !query->isEmpty()) {
        QStringList hits = keywordTopMatches(*query, docs, kUserHitLimit);
        if (hits.isEmpty())
            hits = promptTexts(docs, 1);
        return hits.join(separator());
    }
    return promptTexts(docs, 2).join(separator());
}

QString KnowledgeService::corpusText() const
{
    return packIndex().snapshot.values().join(separator());
}
