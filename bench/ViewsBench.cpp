// The overlay's cost per streamed token and per transcript line: one token
// appended to a 1,400-token answer shown as a card and as a Markdown document
// (parse, compare, replace the changed blocks, lay them out), and one line
// appended to a full 10,000-line transcript while the 100-row view follows it
// and the pill shows it. And a hostile table streamed whole.
#include "Account.h"
#include "AccountProviding.h"
#include "AdviceArea.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioBufferProvider.h"
#include "AudioCaptureManager.h"
#include "ExpandedPanelView.h"
#include "KeychainManager.h"
#include "LiveTranscriptView.h"
#include "MarkdownStyle.h"
#include "MarkdownView.h"
#include "OverlayPillView.h"
#include "OverlaySettings.h"
#include "OverlayView.h"
#include "RealtimeTranscribing.h"
#include "ScriptedSecretBackend.h"
#include "CoroutineWake.h"
#include "TranscriptionClock.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>
#include <QTemporaryDir>

namespace {

void useScratchHome()
{
    static QTemporaryDir home;
    static bool done = false;
    if (done)
        return;
    done = true;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
}

// Signed in, so the advice area shows the advice rather than the sign-in card.
class BenchAccount final : public AccountProviding
{
public:
    std::optional<QString> backendCredential() const override { return std::nullopt; }
    QCoro::Task<void> refresh() override { co_return; }
    std::optional<QString> principalId() const override { return QStringLiteral("bench-user"); }
    QCoro::Task<void> sendLoginCode(QString) override { co_return; }
    QCoro::Task<void> logIn(QString, QString) override { co_return; }
    void logOut() override {}
};

// A realtime session that connects at once and reports what the benchmark says.
class SpeakingSession final : public RealtimeTranscribing
{
public:
    RealtimeConnectionState connectionState() const override { return m_state; }
    QCoro::Task<void> connect() override
    {
        m_state = RealtimeConnectionState::connected();
        co_return;
    }
    void disconnect() override { m_state = RealtimeConnectionState::disconnected(); }
    QCoro::Task<void> sendAudio(std::vector<float>, int) override { co_return; }
    void setOnTranscription(TranscriptionCallback callback) override { m_say = std::move(callback); }
    void setOnStateChange(StateCallback) override {}
    void say(const QString &text) { m_say(text, QStringLiteral("Speaker")); }

private:
    RealtimeConnectionState m_state = RealtimeConnectionState::disconnected();
    TranscriptionCallback m_say;
};

// Time stands still: the manager's waits (idle countdown, proactive delay,
// polling) end only when cancelled, so the benchmark's fast lines do not pile
// up timers that a real call, at a line every second or two, never has.
class StillClock final : public TranscriptionClock
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds, std::shared_ptr<CancellationFlag> cancel) override
    {
        if (cancel && cancel->isCancelled())
            co_return;
        CoroutineWake wake;
        if (cancel)
            QObject::connect(cancel.get(), &CancellationFlag::cancelled, cancel.get(), [wake] { wake.fire(); });
        co_await wake;
    }
};

class SilentAudio final : public AudioBufferProvider
{
public:
    ChannelBuffers getChannelBuffers() const override { return {}; }
    void readChannels(std::int64_t, std::int64_t, std::int64_t, ChannelReads &out) const override
    {
        out.mic.samples.clear();
        out.sys.samples.clear();
    }
};

// The overlay as the app hosts it, signed out of nothing but the advice area's sign-in card.
struct OverlayFixture
{
    OverlayFixture()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , settings(&defaults)
        , audio(nullptr, &defaults)
    {
        model.setPersistsChanges(false);
        settings.setDidCompleteOnboarding(true);
        advisory.setModel(&model);
        Account::install(std::make_shared<BenchAccount>());
    }
    ~OverlayFixture() { Account::install(nullptr); }

    QTemporaryDir dir;
    UserDefaults defaults;
    OverlaySettings settings;
    AppModel model;
    TranscriptionManager transcription;
    AudioCaptureManager audio;
    AdvisoryManager advisory;
};

// A 1,400-token answer: a headline, three bullets, then paragraphs and a list of detail.
QString longAnswer(bool document)
{
    QString text = document ? QStringLiteral("## Follow-up questions\n\n") : QStringLiteral("Lead with the outcome.\n");
    text += QStringLiteral("- First point\n- Second point\n- Third point\n\n");
    int tokens = 20;
    for (int paragraph = 0; tokens < 1400; ++paragraph) {
        for (int word = 0; word < 40 && tokens < 1400; ++word, ++tokens)
            text += QStringLiteral("word%1 ").arg(word);
        text += paragraph % 3 == 2 ? QStringLiteral("\n\n1. item **bold** and `code`\n2. another\n\n") : QStringLiteral("\n\n");
    }
    return text;
}

void tokenAppend(benchmark::State &state, AdvisoryMode mode)
{
    useScratchHome();
    OverlayFixture fixture;
    OverlayView overlay(fixture.model, fixture.audio, fixture.transcription, fixture.advisory, fixture.settings);
    fixture.model.setOverlayMode(OverlayMode::expanded);
    overlay.resize(620, 420);
    overlay.show();
    AdviceArea &area = *overlay.expanded()->adviceArea();
    const QString answer = longAnswer(mode != AdvisoryMode::whatShouldISay);
    fixture.model.setLastAdvisoryMode(mode);
    // A streamed document renders at most once a frame, the text of that
    // frame's last token; rendered at once here, each token costs what one
    // such frame does.
    fixture.model.setIsStreamingTokens(mode == AdvisoryMode::whatShouldISay);
    fixture.model.setAdvisoryText(answer);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // The last block changes with every token, as in a stream.
        fixture.model.setAdvisoryText(answer + QStringLiteral(" token%1").arg(i++ % 7));
        // Lays out what changed, as the next paint would.
        area.layout()->activate();
        benchmark::DoNotOptimize(area.sizeHint());
    }
}

void Views_CardTokenAppend(benchmark::State &state)
{
    tokenAppend(state, AdvisoryMode::whatShouldISay);
}

void Views_DocumentTokenAppend(benchmark::State &state)
{
    tokenAppend(state, AdvisoryMode::followUp);
}

void Views_TranscriptLineAppend(benchmark::State &state)
{
    useScratchHome();
    OverlayFixture fixture;
    auto mic = std::make_shared<SpeakingSession>();
    auto system = std::make_shared<SpeakingSession>();
    fixture.transcription.setClock(std::make_shared<StillClock>());
    fixture.transcription.setProactiveAdviceHandler([](QString, QString) -> QCoro::Task<void> { co_return; });
    fixture.transcription.useRealtimeServices(mic, system);
    SilentAudio silence;
    fixture.transcription.startTranscribing(&silence);
    QCoreApplication::processEvents();
    for (int line = 0; line < TranscriptionManager::MaxTranscriptLines; ++line)
        system->say(QStringLiteral("Earlier line %1 about the quarterly roadmap and its risks").arg(line));
    QCoreApplication::processEvents();

    fixture.model.setOverlayMode(OverlayMode::expanded);
    fixture.model.setIsTranscriptPanelVisible(true);
    // Without the overlay: what the transcription side alone costs per line, for comparison.
    std::unique_ptr<OverlayView> overlay;
    if (state.range(0) == 1) {
        overlay = std::make_unique<OverlayView>(fixture.model, fixture.audio, fixture.transcription, fixture.advisory,
                                                fixture.settings);
        overlay->resize(620, 420);
        overlay->show();
    }
    // The pill follows the same lines while collapsed; here it is built and updated as well.
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        system->say(QStringLiteral("New line %1 asking how the team handles incidents?").arg(i++));
        // Delivers the event: the manager appends, the view shifts its 100 rows and follows, the pill updates.
        QCoreApplication::sendPostedEvents();
        if (overlay) {
            LiveTranscriptView &view = *overlay->expanded()->transcriptView();
            benchmark::DoNotOptimize(view.visualRect(view.model()->index(99, 0)));
        }
    }
    state.counters["lines"] = double(fixture.transcription.transcriptLines().size());
    fixture.transcription.stopTranscribing();
}

// A hostile answer: 10,000 nested quote markers, then one more token. Each
// token must cost about what the text's length does, not its depth squared.
void Views_DeepNestingTokenAppend(benchmark::State &state)
{
    MarkdownView view(MarkdownStyle::document());
    view.resize(500, 300);
    const QString nested = QString(QStringLiteral(">")).repeated(10000) + QStringLiteral(" deep quote");
    view.setMarkdown(nested);
    int i = 0;
    for (auto _ : state)
        view.setMarkdown(nested + QStringLiteral(" token%1").arg(i++ % 7));
}

// A header of `columns` cells and as many one-word rows: 1.8 KB of Markdown at 300.
QString wideTable(int columns = 300)
{
    QString table = QStringLiteral("|") + QStringLiteral("h|").repeated(columns) + QLatin1Char('\n');
    table += QStringLiteral("|") + QStringLiteral("-|").repeated(columns) + QLatin1Char('\n');
    for (int row = 0; row < columns; ++row)
        table += QStringLiteral("%1\n").arg(QChar(u'a' + row % 26));
    return table;
}

// One whole render of that table (what each frame of its stream costs at
// most), and of one of 2,000 columns (12 KB): the cost follows the length.
void Views_WideTableRender(benchmark::State &state)
{
    const QString table = wideTable(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        MarkdownView view(MarkdownStyle::document());
        view.resize(600, 400);
        view.setMarkdown(table + QString(QChar(u'a' + i++ % 26)));
        benchmark::DoNotOptimize(view.document()->size());
    }
}

// A hostile answer of 1.8 KB, steerable by text on screen: a 300-column
// header and 300 one-word rows, which the parser pads to 90,000 cells. The
// whole stream, three characters a token, through the overlay's document,
// the event loop running between tokens as it does while an answer streams.
void Views_StreamedWideTable(benchmark::State &state)
{
    useScratchHome();
    OverlayFixture fixture;
    OverlayView overlay(fixture.model, fixture.audio, fixture.transcription, fixture.advisory, fixture.settings);
    fixture.model.setOverlayMode(OverlayMode::expanded);
    overlay.resize(620, 420);
    overlay.show();
    AdviceArea &area = *overlay.expanded()->adviceArea();
    const QString answer = wideTable();
    fixture.model.setLastAdvisoryMode(AdvisoryMode::followUp);
    QCoreApplication::processEvents();
    qsizetype tokens = 0;
    for (auto _ : state) {
        fixture.model.setAdvisoryText(QString());
        fixture.model.setIsStreamingTokens(true);
        for (qsizetype end = 3; end < answer.size(); end += 3, ++tokens) {
            fixture.model.setAdvisoryText(answer.left(end));
            QCoreApplication::processEvents();
        }
        fixture.model.setAdvisoryText(answer);
        fixture.model.setIsStreamingTokens(false);
        area.layout()->activate();
        benchmark::DoNotOptimize(area.sizeHint());
    }
    state.counters["bytes"] = double(answer.toUtf8().size());
    state.counters["tokens"] = benchmark::Counter(double(tokens), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(Views_WideTableRender)->Name("Views/WideTableRender")->ArgName("columns")->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Views_StreamedWideTable)->Name("Views/StreamedWideTable")->Unit(benchmark::kMillisecond);
BENCHMARK(Views_DeepNestingTokenAppend)->Name("Views/DeepNestingTokenAppend")->Unit(benchmark::kMillisecond);
BENCHMARK(Views_CardTokenAppend)->Name("Views/CardTokenAppend")->Unit(benchmark::kMicrosecond);
BENCHMARK(Views_DocumentTokenAppend)->Name("Views/DocumentTokenAppend")->Unit(benchmark::kMicrosecond);
BENCHMARK(Views_TranscriptLineAppend)->Name("Views/TranscriptLineAppend")->ArgName("overlay")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
