#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "DatabaseManager.h"
#include "SessionControl.h"
#include "TranscriptionManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

// The panic hide's synchronous part (everything before capture stops): the
// overlay and settings go, advice streams are cancelled, transcription stops
// and a transcript of 10,000 lines plus the live advice state are wiped.
static const QStringList kSentences = {
    QStringLiteral("Could you walk me through the pricing tiers for %1 seats?"),
    QStringLiteral("We usually start with a pilot and expand after ninety days (%1)."),
    QStringLiteral("Security review is owned by our infosec team, ticket %1."),
    QStringLiteral("Budget for the next quarter is already allocated, maybe %1 thousand."),
    QStringLiteral("How does your roadmap handle single sign-on? Question %1."),
    QStringLiteral("Our legal team needs the data processing addendum first, round %1."),
    QStringLiteral("Latency matters most for the trading desk, around %1 milliseconds."),
    QStringLiteral("Let me share my screen and show the dashboard number %1."),
};

static void Shell_PanicHide(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.kelvrin.app.*=false"));
    QTemporaryDir folder;
    DatabaseManager database(folder.filePath(QStringLiteral("bench.db")));
    AppModel model;
    model.setPersistsChanges(false);
    AudioCaptureManager audio;
    TranscriptionManager transcription;
    AdvisoryManager advisory;
    advisory.setModel(&model);
    SessionControl session(model, audio, transcription, advisory, database);
    int hidden = 0;
    session.setHideWindows([&hidden] { ++hidden; });

    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10000; ++i)
            transcription.appendTranscript(kSentences[i % kSentences.size()].arg(i),
                                           QStringLiteral("Speaker %1").arg(i));
        // The app's event loop runs between lines: cancelled idle countdowns end.
        QCoreApplication::processEvents();
        const qsizetype lines = transcription.transcriptLines().size();
        model.setIsOverlayVisible(true);
        model.setAdvisoryText(QStringLiteral("Say that the discount needs approval."));
        model.setDetectedQuestion(QStringLiteral("What is your best price?"));
        state.ResumeTiming();

        QCoro::Task<void> running = session.panicHide();
        benchmark::DoNotOptimize(running);

        state.PauseTiming();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(); // the wiped lines are freed off the clock
        state.counters["lines"] = double(lines);
        if (!transcription.transcriptLines().isEmpty() || !model.advisoryText().isEmpty())
            state.SkipWithError("the panic hide left text behind");
        state.ResumeTiming();
    }
    state.counters["windowsHidden"] = hidden;
}
// A fixed count: filling 10,000 lines between runs costs far more than the run itself.
BENCHMARK(Shell_PanicHide)->Name("Shell/PanicHide")->Unit(benchmark::kMicrosecond)->Iterations(40);
