#include "AdvisoryContext.h"
#include "DocumentReadJob.h"
#include "KnowledgeImport.h"
#include "KnowledgeService.h"
#include "TestDocuments.h"
#include "VectorSearch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>

#include <optional>

namespace {

KnowledgeService::Locations shippedPacks()
{
    return {{QStringLiteral(KELVRIN_SOURCE_DIR "/Sources/Knowledge")}, QDir::tempPath() + QStringLiteral("/kelvrin-bench-none")};
}

// A call transcript of roughly `characters` characters, in transcript-line form.
QString transcript(qsizetype characters)
{
    const QStringList sentences = {
        QStringLiteral("How do you report cyber risk to the board and which metrics do you use?"),
        QStringLiteral("We moved to zero trust with MFA everywhere and reduced incidents by forty percent."),
        QStringLiteral("What is your approach to third-party risk and SOC 2 reports from vendors?"),
        QStringLiteral("Tell me about a time an incident response went wrong and what you changed."),
        QStringLiteral("How would you secure our LLM features against prompt injection?"),
        QStringLiteral("Our budget is flat next year, so prioritisation matters a lot."),
    };
    QString text;
    int i = 0;
    while (text.size() < characters) {
        text += QStringLiteral("[10:%1:05 AM] [%2] %3\n")
                        .arg(i % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 2 ? QStringLiteral("CISO") : QStringLiteral("Participant"))
                        .arg(sentences[i % sentences.size()]);
        ++i;
    }
    return text.left(characters);
}

void knowledgeIndexBuild(benchmark::State &state)
{
    for (auto _ : state) {
        KnowledgeService service(shippedPacks());
        benchmark::DoNotOptimize(service.knowledgeSnapshot().size());
    }
}
BENCHMARK(knowledgeIndexBuild)->Name("Knowledge/IndexBuildShippedPacks")->Unit(benchmark::kMillisecond);

void knowledgeRetrieval(benchmark::State &state)
{
    const KnowledgeService service(shippedPacks());
    const QString query = transcript(4000);
    const QStringList packs{QStringLiteral("security-core-v1")};
    service.knowledgeSnapshot(); // the packs are indexed by the first lookup, outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(service.getKnowledge(query, packs));
}
BENCHMARK(knowledgeRetrieval)->Name("Knowledge/Retrieval4000CharQuery")->Unit(benchmark::kMicrosecond);

void promptAssembly(benchmark::State &state)
{
    const KnowledgeService service(shippedPacks());
    const AdvisoryContext context(transcript(20000), QStringLiteral("How should I answer?"), DepthLevel::architect,
                                  AdvisoryMode::whatShouldISay, CoachingPreset::security());
    service.knowledgeSnapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(context.buildSystemPrompt(service));
        benchmark::DoNotOptimize(context.buildUserPrompt());
    }
}
BENCHMARK(promptAssembly)->Name("Prompt/Assembly20000CharTranscript")->Unit(benchmark::kMicrosecond);

void userPromptPastLimit(benchmark::State &state)
{
    const AdvisoryContext context(transcript(25000), std::nullopt, DepthLevel::engineer, AdvisoryMode::whatShouldISay,
                                  CoachingPreset::interview(), transcript(2500), transcript(2500), transcript(2500));
    for (auto _ : state)
        benchmark::DoNotOptimize(context.buildUserPrompt());
}
BENCHMARK(userPromptPastLimit)->Name("Prompt/UserPromptTranscriptPastLimit")->Unit(benchmark::kMicrosecond);

// Every advice request carries the user's documents that match the call:
// up to two, each cut to KnowledgeService::userDocumentPromptLimit
// characters. Two documents of `characters` characters that both match, a
// call transcript at its own cap; the system prompt built as a request
// builds it (lookup included) and the request's user prompt. The counter is
// the characters the request carries.
void advicePromptWithUserDocuments(benchmark::State &state)
{
    QTemporaryDir data;
    KnowledgeService service({{QStringLiteral(KELVRIN_SOURCE_DIR "/Sources/Knowledge")}, data.path()});
    service.addUserDocument(QStringLiteral("Board reporting runbook"), transcript(state.range(0)));
    service.addUserDocument(QStringLiteral("Incident reviews"), transcript(state.range(0)));
    const AdvisoryContext context(transcript(AdvisoryContext::transcriptLimit), QStringLiteral("How should I answer?"),
                                  DepthLevel::architect, AdvisoryMode::whatShouldISay, CoachingPreset::security());
    service.knowledgeSnapshot();
    qsizetype characters = 0;
    for (auto _ : state) {
        const QString system = context.buildSystemPrompt(service);
        const QString user = context.buildUserPrompt();
        characters = system.size() + user.size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["requestChars"] = double(characters);
}
BENCHMARK(advicePromptWithUserDocuments)
    ->Name("Prompt/AdviceWithUserDocuments")
    ->ArgName("characters")
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// Every advice lookup searches the whole text of the user's documents: one
// document of `characters` characters (a book's prose), a 4,000-character
// transcript as the query. Goal: under 100 ms, as a keystroke.
void knowledgeUserLookup(benchmark::State &state)
{
    QTemporaryDir data;
    KnowledgeService service({{QStringLiteral(KELVRIN_SOURCE_DIR "/Sources/Knowledge")}, data.path()});
    service.addUserDocument(QStringLiteral("Book"), TestDocuments::prose(state.range(0)));
    const QString query = transcript(4000);
    for (auto _ : state)
        benchmark::DoNotOptimize(service.getUserKnowledge(query));
}
BENCHMARK(knowledgeUserLookup)
    ->Name("Knowledge/UserLookup")
    ->ArgName("characters")
    ->Arg(1000 * 1000)
    ->Arg(5 * 1000 * 1000)
    ->Arg(10 * 1000 * 1000)
    ->Arg(20 * 1000 * 1000)
    ->Unit(benchmark::kMillisecond);

// A book of `pages` pages of 40 lines, read for the knowledge base as the
// import reads it: in a reader process, under the knowledge import's budget.
void knowledgeReadBook(benchmark::State &state)
{
    QStringList pages;
    const QString line = QStringLiteral("Rotate the keys before the audit window opens, and log every change.");
    for (int page = 0; page < state.range(0); ++page)
        pages << QStringLiteral("Chapter %1\n").arg(page + 1) + QString(line + QLatin1Char('\n')).repeated(40);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(TestDocuments::textPdf(pages));
    }
    for (auto _ : state) {
        DocumentReadJob job(DocumentReadRequest::knowledgeFile(path), KnowledgeImport::defaultReadBudget());
        std::optional<DocumentTextImport::FileText> result;
        QObject::connect(&job, &DocumentReadJob::finished,
                         [&result](const DocumentTextImport::FileText &read) { result = read; });
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!result->text)
            state.SkipWithError(qPrintable(result->readerError));
    }
    while (DocumentReadJob::runningReaders() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
BENCHMARK(knowledgeReadBook)
    ->Name("Knowledge/ReadBook")
    ->ArgName("pages")
    ->Arg(1000)
    ->Arg(1700)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
