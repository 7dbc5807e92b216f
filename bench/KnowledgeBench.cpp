#include "AdvisoryContext.h"
#include "KnowledgeService.h"
#include "VectorSearch.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QStringList>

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

} // namespace
