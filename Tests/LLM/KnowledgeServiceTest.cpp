#include "KelvrinMigration.h"
#include "KnowledgeService.h"
#include "WordTokenizer.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList parts(const QString &knowledge)
{
    return knowledge.isEmpty() ? QStringList() : knowledge.split(KnowledgeService::separator());
}

class KnowledgeServiceTest : public ::testing::Test
{
protected:
    QString packs() const { return m_root.filePath(u"packs"_qs); }
    QString data() const { return m_root.filePath(u"data"_qs); }

    void addPack(const QString &name, const QString &text, const QString &folder = {})
    {
        writeFile((folder.isEmpty() ? packs() : folder) + u'/' + name, text.toUtf8());
    }

    KnowledgeService::Locations locations(QStringList folders = {}) const
    {
        if (folders.isEmpty())
            folders = {packs()};
        return {folders, data()};
    }

    // A small security pack: three registered files and one file no pack names.
    void addSecurityFixture()
    {
        addPack(u"FAIR_Methodology.md"_qs, u"FAIR: loss event frequency times loss magnitude gives loss exposure."_qs);
        addPack(u"SOC2_TSC.md"_qs, u"SOC 2: trust services criteria, auditor opinion over a review period."_qs);
        addPack(u"CIS_Controls_v8_1.md"_qs, u"CIS Controls: asset inventory, software inventory, secure configuration."_qs);
        addPack(u"Unlisted_Notes.md"_qs, u"Unlisted notes about quantum lattice keys."_qs);
        addPack(u"Founder_Diligence_Checklists.md"_qs, u"Diligence: cap table, customer contracts, churn cohorts."_qs);
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(KnowledgeServiceTest, FirstFolderWithAnyMarkdownFileWins)
{
    const QString empty = m_root.filePath(u"empty"_qs);
    QDir().mkpath(empty);
    const QString onlyOther = m_root.filePath(u"other"_qs);
    writeFile(onlyOther + u"/readme.txt"_qs, "not markdown");
    writeFile(onlyOther + u"/UPPER.MD"_qs, "wrong case");
    writeFile(onlyOther + u"/sub/Nested.md"_qs, "in a subfolder");
    const QString second = m_root.filePath(u"second"_qs);
    addPack(u"B.md"_qs, u"second folder"_qs, second);
    writeFile(second + u"/Broken.md"_qs, QByteArray("bad \xff\xfe utf8"));
    const QString third = m_root.filePath(u"third"_qs);
    addPack(u"C.md"_qs, u"third folder"_qs, third);

    const KnowledgeService service(locations({m_root.filePath(u"missing"_qs), empty, onlyOther, second, third}));
    EXPECT_EQ(service.knowledgeSnapshot().keys(), QStringList{u"B.md"_qs});
    EXPECT_EQ(service.corpusText(), u"second folder"_qs);
}

TEST_F(KnowledgeServiceTest, RegistryDecidesWhichFilesAPackSelects)
{
    addSecurityFixture();
    const KnowledgeService service(locations());
    EXPECT_EQ(service.knowledgeSnapshot().size(), 5);
    EXPECT_TRUE(KnowledgeService::injectsBundledKnowledge({u"nope"_qs, u"security-core-v1"_qs}));
    EXPECT_FALSE(KnowledgeService::injectsBundledKnowledge({u"nope"_qs}));
    EXPECT_FALSE(KnowledgeService::injectsBundledKnowledge({}));
    EXPECT_EQ(KnowledgeService::packRegistry().value(u"security-core-v1"_qs).size(), 15);

    // Without a query: up to three pack texts, unranked, from the selected pack only.
    const QStringList security = parts(service.getKnowledge(std::nullopt, {u"security-core-v1"_qs}));
    EXPECT_EQ(security.size(), 3);
    for (const QString &text : security) {
        EXPECT_FALSE(text.contains(u"quantum"_qs));
        EXPECT_FALSE(text.contains(u"Diligence"_qs));
    }
    // A file no pack registers is reached only by a lookup without pack ids.
    EXPECT_EQ(parts(service.getKnowledge(u"quantum lattice"_qs, {u"security-core-v1"_qs})).filter(u"quantum"_qs).size(), 0);
    EXPECT_EQ(parts(service.getKnowledge(u"quantum lattice"_qs, {})), QStringList{u"Unlisted notes about quantum lattice keys."_qs});
    // Unknown ids select nothing, not everything.
    EXPECT_EQ(service.getKnowledge(u"loss"_qs, {u"unknown-pack"_qs}), KnowledgeService::noDocumentsAnswer());
}

TEST_F(KnowledgeServiceTest, NothingToRetrieveGivesTheFixedAnswer)
{
    const KnowledgeService service(locations({m_root.filePath(u"missing"_qs)}));
    EXPECT_TRUE(service.knowledgeSnapshot().isEmpty());
    for (const QStringList &ids : {QStringList{}, QStringList{u"security-core-v1"_qs}}) {
        EXPECT_EQ(service.getKnowledge(std::nullopt, ids), u"No knowledge base documents available."_qs);
        EXPECT_EQ(service.getKnowledge(u"risk"_qs, ids), u"No knowledge base documents available."_qs);
    }
    EXPECT_EQ(service.getUserKnowledge(u"risk"_qs), QString());
    EXPECT_EQ(service.getUserKnowledge(std::nullopt), QString());
}

TEST_F(KnowledgeServiceTest, UserDocumentsComeFirstThenRankedPackHits)
{
    addSecurityFixture();
    KnowledgeService service(locations());
    ASSERT_TRUE(service.addUserDocument(u"Board deck"_qs, u"  Our loss exposure fell by half last year.\n"_qs));
    ASSERT_TRUE(service.addUserDocument(u"Unrelated"_qs, u"Recipes for soup."_qs));

    const QStringList result = parts(service.getKnowledge(u"What is our loss exposure and loss frequency?"_qs,
                                                          {u"security-core-v1"_qs}));
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], u"Our loss exposure fell by half last year."_qs);
    EXPECT_EQ(result[1], u"FAIR: loss event frequency times loss magnitude gives loss exposure."_qs);

    // The user's documents only: no pack text ever.
    EXPECT_EQ(service.getUserKnowledge(u"loss exposure"_qs), u"Our loss exposure fell by half last year."_qs);
    // Nothing matches: one user document anyway.
    EXPECT_EQ(parts(service.getUserKnowledge(u"zebra"_qs)).size(), 1);
    EXPECT_EQ(parts(service.getUserKnowledge(std::nullopt)).size(), 2);
    // No query: at most one user document followed by at most three pack texts.
    const QStringList unranked = parts(service.getKnowledge(QString(), {u"security-core-v1"_qs}));
    ASSERT_EQ(unranked.size(), 4);
    EXPECT_TRUE(unranked[0] == u"Our loss exposure fell by half last year."_qs || unranked[0] == u"Recipes for soup."_qs);
}

TEST_F(KnowledgeServiceTest, FallsBackToKeywordsThenToUnrankedTexts)
{
    // Every word of the query is in both pack files: TF-IDF weighs it 0, so
    // keyword counts rank instead.
    addPack(u"Negotiation_Pricing_Terms_Playbook.md"_qs, u"discount discount discount term"_qs);
    addPack(u"Negotiation_MSA_Redline_Guide.md"_qs, u"discount term term term term"_qs);
    KnowledgeService service(locations());
    const QStringList ids{u"negotiation-core-v1"_qs};
    EXPECT_EQ(parts(service.getKnowledge(u"discount"_qs, ids)),
              (QStringList{u"discount discount discount term"_qs, u"discount term term term term"_qs}));
    // "term" is also inside "Terms" of the playbook's file name: 10 + 1 beats 4.
    EXPECT_EQ(parts(service.getKnowledge(u"term"_qs, ids)),
              (QStringList{u"discount discount discount term"_qs, u"discount term term term term"_qs}));
    // A file name match adds 10.
    EXPECT_EQ(parts(service.getKnowledge(u"discount redline"_qs, ids)).first(), u"discount term term term term"_qs);
    // Only one-character words: no terms at all, two unranked texts.
    EXPECT_EQ(parts(service.getKnowledge(u"a b c"_qs, ids)).size(), 2);

    // User documents but no matching one, and nothing in the selected packs: empty.
    ASSERT_TRUE(service.addUserDocument(u"Notes"_qs, u"alpha"_qs));
    EXPECT_EQ(service.getKnowledge(u"zebra"_qs, {u"founder-core-v1"_qs}), QString());
}

TEST_F(KnowledgeServiceTest, KeywordScoresCapTermCountsAndCountTitles)
{
    KnowledgeService service(locations({m_root.filePath(u"missing"_qs)}));
    // 50 occurrences count 20; a title hit (10) plus 11 occurrences count 21.
    ASSERT_TRUE(service.addUserDocument(u"Plain"_qs, u"risk "_qs.repeated(50)));
    ASSERT_TRUE(service.addUserDocument(u"Risk register"_qs, u"risk "_qs.repeated(11) + u"end"_qs));
    ASSERT_TRUE(service.addUserDocument(u"Other"_qs, u"risk "_qs.repeated(15) + u"other"_qs));
    EXPECT_EQ(parts(service.getUserKnowledge(u"risk"_qs)),
              (QStringList{u"risk "_qs.repeated(11) + u"end"_qs, u"risk "_qs.repeated(50).trimmed()}));
    // "docs" is in every full title: every document scores, none by its text.
    EXPECT_EQ(parts(service.getUserKnowledge(u"my docs"_qs)).size(), 2);
}

TEST_F(KnowledgeServiceTest, UserDocumentsPersistAsCompactJson)
{
    {
        KnowledgeService service(locations());
        EXPECT_FALSE(service.addUserDocument(u"Blank"_qs, u" \n\t \n"_qs));
        EXPECT_FALSE(QFile::exists(service.userDocsPath()));
        ASSERT_TRUE(service.addUserDocument(u" Spaced title "_qs, u"first \"quoted\" text\n"_qs));
        ASSERT_TRUE(service.addUserDocument(u" Spaced title "_qs, u"second text"_qs));
        ASSERT_TRUE(service.addUserDocument(u"Résumé"_qs, u"ünïcode"_qs));
        EXPECT_EQ(service.userDocsPath(), data() + u"/user_knowledge.json"_qs);
        const QByteArray bytes = readFile(service.userDocsPath());
        EXPECT_FALSE(bytes.contains('\n'));
        const nlohmann::json json = nlohmann::json::parse(bytes.toStdString());
        EXPECT_EQ(json, (nlohmann::json{{"[My Docs]  Spaced title ", "second text"}, {"[My Docs] Résumé", "ünïcode"}}));
    }
    const KnowledgeService reloaded(locations());
    EXPECT_EQ(parts(reloaded.getUserKnowledge(u"unicode second"_qs)).size(), 1);
    EXPECT_EQ(reloaded.getUserKnowledge(u"second"_qs), u"second text"_qs);
}

TEST_F(KnowledgeServiceTest, TheUserDocumentsFileAndItsFolderAreTheUsersAlone)
{
    const auto modeOf = [](const QString &path) {
        struct stat info = {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    KnowledgeService service(locations());
    ASSERT_TRUE(service.addUserDocument(u"Resume"_qs, u"ten years of incident response"_qs));
    EXPECT_EQ(modeOf(data()), 0700);
    EXPECT_EQ(modeOf(service.userDocsPath()), 0600);

    // A file an earlier version left readable by everyone is narrowed by the next save.
    ASSERT_TRUE(QFile::setPermissions(service.userDocsPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                  | QFile::ReadOther));
    ASSERT_TRUE(service.addUserDocument(u"Notes"_qs, u"quarterly review"_qs));
    EXPECT_EQ(modeOf(service.userDocsPath()), 0600);
}

TEST_F(KnowledgeServiceTest, DamagedUserFileIsKeptAside)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"not json", "{ this is not json"},
        {"not an object", "[\"a\", \"b\"]"},
        {"value not a string", "{\"[My Docs] a\": \"ok\", \"[My Docs] b\": 3}"},
        {"not utf-8", "{\"[My Docs] a\": \"\xff\xfe\"}"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dataRoot;
        const QString path = dataRoot.filePath(u"user_knowledge.json"_qs);
        writeFile(path, c.bytes);
        KnowledgeService service({{packs()}, dataRoot.path()});
        EXPECT_EQ(service.getUserKnowledge(std::nullopt), QString()) << c.name;
        const QStringList aside = QDir(dataRoot.path()).entryList({u"user_knowledge.json.corrupt-*"_qs}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_EQ(readFile(dataRoot.filePath(aside.first())), c.bytes) << c.name;
        EXPECT_TRUE(service.addUserDocument(u"New"_qs, u"fresh"_qs)) << c.name;
        EXPECT_EQ(readFile(path), QByteArray("{\"[My Docs] New\":\"fresh\"}")) << c.name;
        EXPECT_EQ(readFile(dataRoot.filePath(aside.first())), c.bytes) << c.name;
    }
}

TEST_F(KnowledgeServiceTest, FailedWriteKeepsTheDocumentInMemory)
{
    // The data folder path is a file, so the folder cannot be made.
    writeFile(data(), "in the way");
    KnowledgeService service(locations());
    EXPECT_FALSE(service.addUserDocument(u"Notes"_qs, u"kept in memory"_qs));
    EXPECT_EQ(service.getUserKnowledge(u"memory"_qs), u"kept in memory"_qs);
}

TEST_F(KnowledgeServiceTest, LargeUserDocumentIsCappedInThePrompt)
{
    KnowledgeService service(locations({m_root.filePath(u"missing"_qs)}));
    const QString text = u"needle "_qs + u"e\u0301"_qs.repeated(25000);
    ASSERT_TRUE(service.addUserDocument(u"Big"_qs, text));
    const QString expected = (u"needle "_qs + u"e\u0301"_qs.repeated(25000)).left(7 + 2 * 19993)
            + u"\n[later user document text truncated for length \u2014 showing the first 20000 characters]"_qs;
    EXPECT_EQ(service.getUserKnowledge(u"needle"_qs), expected);
    EXPECT_EQ(service.getKnowledge(u"needle"_qs, {}), expected);
    // Exactly at the limit: whole.
    ASSERT_TRUE(service.addUserDocument(u"Big"_qs, u"x"_qs.repeated(20000)));
    EXPECT_EQ(service.getUserKnowledge(std::nullopt), u"x"_qs.repeated(20000));
}

TEST(ShippedKnowledgePacksTest, EveryRegisteredFileShipsAndNothingElse)
{
    const KnowledgeService service({{QStringLiteral(KELVRIN_SOURCE_DIR "/Sources/Knowledge")}, QDir::tempPath() + u"/none"_qs});
    QSet<QString> registered;
    for (const QSet<QString> &files : KnowledgeService::packRegistry())
        registered.unite(files);
    EXPECT_EQ(registered.size(), 19);
    const QStringList shipped = service.knowledgeSnapshot().keys();
    EXPECT_EQ(QSet<QString>(shipped.cbegin(), shipped.cend()), registered);
    for (auto it = service.knowledgeSnapshot().cbegin(); it != service.knowledgeSnapshot().cend(); ++it) {
        // The whole file can enter the prompt: keep each pack short.
        EXPECT_GT(it.value().size(), 1000) << it.key().toStdString();
        EXPECT_LT(it.value().size(), 4000) << it.key().toStdString();
        EXPECT_TRUE(it.value().startsWith(u"# "_qs)) << it.key().toStdString();
    }
    // A security question reaches the matching pack file.
    const QString answer = service.getKnowledge(u"How fast must we file an 8-K after a material cyber incident?"_qs,
                                                {u"security-core-v1"_qs});
    EXPECT_TRUE(answer.startsWith(u"# SEC Cybersecurity Disclosure Rules"_qs)) << answer.left(80).toStdString();
}

namespace {

KnowledgeService shippedPacks()
{
    return KnowledgeService({{QStringLiteral(KELVRIN_SOURCE_DIR "/Sources/Knowledge")}, QDir::tempPath() + u"/none"_qs});
}

} // namespace

// What prompt assembly searches with: the live transcript (time stamps and
// speaker tags included) followed by the question.
TEST(ShippedKnowledgePacksTest, InterviewQuestionsReachTheFileOnTheirTopic)
{
    const KnowledgeService service = shippedPacks();
    struct Case
    {
        const char *pack;
        const char *question;
        const char *file;
    };
    const Case cases[] = {
        {"security-core-v1", "How do you quantify cyber risk in dollars for the board?", "FAIR_Methodology.md"},
        {"security-core-v1", "How would you get us ready for a SOC 2 Type II audit?", "SOC2_TSC.md"},
        {"security-core-v1", "How do you decide whether a cyber incident is material and when do we have to disclose it to the SEC?",
         "SEC_Cyber_Disclosure.md"},
        {"security-core-v1", "How do you defend our LLM chatbot against prompt injection?", "OWASP_LLM_Top10_2025.md"},
        {"security-core-v1", "What would you do to secure AI agents that can call tools on their own?",
         "OWASP_Agentic_Top10_2026.md"},
        {"security-core-v1", "Which obligations does the EU AI Act put on a high-risk AI system provider?",
         "EU_AI_Act_2024.md"},
        {"security-core-v1", "How do you structure an ISMS and pick Annex A controls for ISO 27001 certification?",
         "ISO_27001_2022.md"},
        {"security-core-v1", "Walk me through how you would use the NIST CSF to measure our program maturity.",
         "NIST_CSF_2_0.md"},
        {"security-core-v1", "How do you harden our AWS accounts and IAM?", "AWS_Security_Pillar.md"},
        {"security-core-v1", "What does your Azure security baseline look like?", "Azure_Security_Benchmark_v4.md"},
        {"security-core-v1", "Where do you start with the CIS Controls for a small IT team?", "CIS_Controls_v8_1.md"},
        {"security-core-v1", "How do adversaries attack machine learning models, and how do you map those techniques?",
         "MITRE_ATLAS_2026.md"},
        {"security-core-v1", "How do you govern and map AI risks across the AI lifecycle?", "NIST_AI_RMF_1_0.md"},
        {"security-core-v1",
         "Which security tools would you buy to guard our LLM applications, like guardrails or AI posture management?",
         "OWASP_GenAI_Solutions_2025.md"},
        {"security-core-v1", "What are your best practices for securing machine learning systems in production?",
         "AI_Security_Best_Practices.md"},
        {"founder-core-v1", "Why are you the right team to build this, and how big is the market?",
         "Founder_Fundraising_Objections.md"},
        {"founder-core-v1", "What will investors ask for in due diligence, like the cap table and contracts?",
         "Founder_Diligence_Checklists.md"},
        {"founder-core-v1", "What stops a big company from copying you?", "Founder_Fundraising_Objections.md"},
        {"founder-core-v1", "Is your data room ready, and do you own your IP?", "Founder_Diligence_Checklists.md"},
        {"negotiation-core-v1", "They want a twenty percent discount for a three-year deal. How do you respond?",
         "Negotiation_Pricing_Terms_Playbook.md"},
        {"negotiation-core-v1", "Their lawyers want unlimited liability in the MSA. How do you push back?",
         "Negotiation_MSA_Redline_Guide.md"},
        {"negotiation-core-v1", "How do you handle the indemnification clause in their redlines?",
         "Negotiation_MSA_Redline_Guide.md"},
        {"negotiation-core-v1", "What do you trade when the buyer asks for a lower price?",
         "Negotiation_Pricing_Terms_Playbook.md"},
    };
    const QString transcripts[] = {
        QString(),
        u"[9:41:05 AM] [Participant] "_qs,
        u"[10:01:33 AM] [Participant] So, hi, thanks for joining.\n[10:01:45 AM] [Me] Thanks for having me.\n"
        "[10:02:01 AM] [Participant] "_qs,
    };
    for (const Case &c : cases) {
        const QString file = QString::fromLatin1(c.file);
        ASSERT_TRUE(service.knowledgeSnapshot().contains(file)) << c.file;
        const QString text = service.knowledgeSnapshot().value(file);
        for (const QString &transcript : transcripts) {
            const QString query = transcript + QString::fromUtf8(c.question);
            const QStringList found = parts(service.getKnowledge(query, {QString::fromLatin1(c.pack)}));
            ASSERT_FALSE(found.isEmpty()) << c.question;
            EXPECT_EQ(found.first().section(u'\n', 0, 0), text.section(u'\n', 0, 0)) << query.toStdString();
        }
    }
}

// Retrieval has no stop words, so the packs' wording keeps incidental words
// from deciding: the words of any question are in every file of a pack or in
// none, and no file has a number that a time stamp could match.
TEST(ShippedKnowledgePacksTest, CommonWordsAreSpreadEvenlyAndNoTimeStampNumbers)
{
    const KnowledgeService service = shippedPacks();
    const QStringList common = QStringLiteral(
        "how do does did you your we our us me my what why which who when where would could should can will is are "
        "was were be been have has had the to of and in for on with at by from about as an or if so not no that this "
        "these those it its they them their there here then than just also all any some more most tell walk through "
        "describe explain give example approach handle know think make made build measure show help use used work "
        "experience role team company people time first last new now today right two three question questions answer "
        "answers like ciso board business am pm participant speaker thanks okay yes").split(u' ');
    for (auto pack = KnowledgeService::packRegistry().cbegin(); pack != KnowledgeService::packRegistry().cend(); ++pack) {
        QList<QSet<QString>> words;
        for (const QString &file : pack.value()) {
            const QStringList tokens = WordTokenizer::words(service.knowledgeSnapshot().value(file), 2);
            words.append(QSet<QString>(tokens.cbegin(), tokens.cend()));
            for (const QString &token : tokens) {
                bool isNumber = false;
                token.toInt(&isNumber);
                EXPECT_FALSE(isNumber && token.size() <= 2) << file.toStdString() << ": " << token.toStdString();
            }
        }
        for (const QString &word : common) {
            const auto in = std::count_if(words.cbegin(), words.cend(), [&](const auto &set) { return set.contains(word); });
            EXPECT_TRUE(in == 0 || in == words.size())
                << pack.key().toStdString() << ": \"" << word.toStdString() << "\" in " << in << " of " << words.size();
        }
    }
}

TEST(KnowledgeServiceDefaultsTest, InstalledFolderThenBesideTheBinaryThenWorkingDirectory)
{
    const KnowledgeService::Locations locations = KnowledgeService::defaultLocations();
    const QString appDir = QCoreApplication::applicationDirPath();
    ASSERT_GE(locations.packFolders.size(), 3);
    EXPECT_EQ(locations.packFolders.first(), QDir::cleanPath(appDir + u"/../share/kelvrin/Knowledge"_qs));
    EXPECT_EQ(locations.packFolders.at(locations.packFolders.size() - 2), QDir::cleanPath(appDir + u"/Knowledge"_qs));
    EXPECT_EQ(locations.packFolders.last(), QDir::cleanPath(QDir::currentPath() + u"/Sources/Knowledge"_qs));
    for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const qsizetype index = locations.packFolders.indexOf(QDir::cleanPath(dataDir + u"/kelvrin/Knowledge"_qs));
        EXPECT_GT(index, 0);
        EXPECT_LT(index, locations.packFolders.size() - 2);
    }
    EXPECT_EQ(locations.dataFolder, KelvrinMigration::applicationSupportDirectory());
}

TEST_F(KnowledgeServiceTest, LookupsRunWhileDocumentsAreAdded)
{
    addSecurityFixture();
    KnowledgeService service(locations());
    std::atomic<bool> done = false;
    std::atomic<int> lookups = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                const QString text = service.getKnowledge(u"loss exposure notes"_qs, {u"security-core-v1"_qs});
                if (!text.isEmpty())
                    ++lookups;
                service.getUserKnowledge(u"notes"_qs);
            }
        });
    }
    // The readers are under way before the additions begin (a loaded machine
    // may not have run them yet).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lookups.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(service.addUserDocument(u"Notes "_qs + QString::number(i), u"notes number "_qs + QString::number(i)));
    done = true;
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_GT(lookups.load(), 0);
    EXPECT_EQ(parts(service.getUserKnowledge(u"notes"_qs)).size(), 2);
}

// The service is built at launch but reads nothing then: the packs and the
// user's file are read by the first call that needs them, once.
TEST_F(KnowledgeServiceTest, FilesAreReadByTheFirstCallThatNeedsThemNotWhenBuilt)
{
    const KnowledgeService service(locations());
    addSecurityFixture();
    writeFile(data() + u"/user_knowledge.json"_qs, "{\"[My Docs] Plan\":\"rollout plan\"}");

    EXPECT_EQ(service.knowledgeSnapshot().size(), 5);
    EXPECT_EQ(service.getUserKnowledge(u"rollout"_qs), u"rollout plan"_qs);
    EXPECT_EQ(parts(service.getKnowledge(u"loss exposure"_qs, {u"security-core-v1"_qs})).first(),
              u"FAIR: loss event frequency times loss magnitude gives loss exposure."_qs);

    // Read once: a file changed afterwards is not read again.
    addPack(u"FAIR_Methodology.md"_qs, u"changed"_qs);
    EXPECT_FALSE(service.corpusText().contains(u"changed"_qs));
}

TEST_F(KnowledgeServiceTest, AnAdditionBeforeAnyLookupKeepsTheDocumentsOnDisk)
{
    writeFile(data() + u"/user_knowledge.json"_qs, "{\"[My Docs] Old\":\"kept\"}");
    KnowledgeService service(locations());
    ASSERT_TRUE(service.addUserDocument(u"New"_qs, u"added"_qs));
    EXPECT_EQ(nlohmann::json::parse(readFile(service.userDocsPath()).toStdString()),
              (nlohmann::json{{"[My Docs] New", "added"}, {"[My Docs] Old", "kept"}}));
}
