// The overlay's cost per streamed token and per transcript line: one token
// appended to a 1,400-token answer shown as a card and as a Markdown document
// (parse, compare, replace the changed blocks, lay them out), and one line
// appended to a full 10,000-line transcript while the 100-row view follows it
// and the pill shows it. And whole answers of the shapes that cost most,
// rendered at once and streamed.
#include "Account.h"
#include "AccountProviding.h"
#include "AdviceArea.h"
#include "AdviceCardView.h"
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
#include "EmojiPictures.h"
#include "TranscriptionClock.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <tuple>
#include <utility>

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

// The overlay as the app hosts it, expanded at `size` and shown, its advice in `mode`.
struct ShownOverlay
{
    ShownOverlay(QSize size, AdvisoryMode mode)
        : view(fixture.model, fixture.audio, fixture.transcription, fixture.advisory, fixture.settings)
    {
        fixture.model.setOverlayMode(OverlayMode::expanded);
        view.resize(size);
        view.show();
        fixture.model.setLastAdvisoryMode(mode);
        QCoreApplication::processEvents();
    }

    OverlayFixture fixture;
    OverlayView view;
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
    ShownOverlay shown(QSize(620, 420), mode);
    OverlayFixture &fixture = shown.fixture;
    AdviceArea &area = *shown.view.expanded()->adviceArea();
    const QString answer = longAnswer(mode != AdvisoryMode::whatShouldISay);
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

// `head`, then `unit` as often as the answer stays within `bytes`.
QString filled(const QString &head, const QString &unit, qsizetype bytes = 6000)
{
    QString text = head;
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

QString tableHeader(int columns, const QString &delimiterCell = QStringLiteral("-|"), const QString &lineEnd = QStringLiteral("\n"))
{
    return QStringLiteral("|") + QStringLiteral("h|").repeated(columns) + lineEnd + QStringLiteral("|")
        + delimiterCell.repeated(columns) + lineEnd;
}

// One row of `columns` cells, each `cell`.
QString tableRow(int columns, const QString &cell = QStringLiteral("ab"))
{
    return QStringLiteral("|") + (cell + QLatin1Char('|')).repeated(columns) + QLatin1Char('\n');
}

// A header of `columns` cells, then `rows` one-letter rows that the parser pads to the header's width.
QString paddedTable(int columns, int rows)
{
    QString table = tableHeader(columns);
    for (int row = 0; row < rows; ++row)
        table += QStringLiteral("%1\n").arg(QChar(u'a' + row % 26));
    return table;
}

// A header of `columns` cells and as many one-word rows: 1.8 KB of Markdown at 300.
QString wideTable(int columns = 300)
{
    return paddedTable(columns, columns);
}

// Tables of 32 columns and 30 rows of two-letter cells, one after another, to `bytes`.
QString tables32x30(qsizetype bytes)
{
    return filled(QString(), tableHeader(32) + tableRow(32).repeated(28) + QLatin1Char('\n'), bytes);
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

QString proseAnswer(qsizetype bytes)
{
    return filled(QStringLiteral("## What to say\n\n"),
                  QStringLiteral("Lead with the **outcome**, then the numbers: revenue grew `12 %` while costs held. "
                                 "Name the [risk](https://example.com/risk) and the plan.\n\n"
                                 "- First point with *emphasis*\n- Second point\n\n1. Step one\n2. Step two\n\n"),
                  bytes);
}

// The first shape: a 32-column header, its delimiter row and 155
// one-letter rows, padded by the parser to 4,992 cells; five of them.
QString paddedTables(int tables)
{
    return (paddedTable(32, 155) + QLatin1Char('\n')).repeated(tables);
}

// A 300-column table whose delimiter cells hide the width from a check that
// knows only spaces and tabs, or whose lines end in a lone carriage return.
QString disguisedWideTable(int columns, const QString &delimiterCell, const QString &lineEnd, qsizetype bytes)
{
    return filled(tableHeader(columns, delimiterCell, lineEnd), QStringLiteral("a") + lineEnd, bytes);
}

struct AnswerShape
{
    const char *name;
    QString markdown;
};

// Answers of up to 6 KB of the shapes that cost the overlay's document most.
const QList<AnswerShape> &answerShapes()
{
    static const QList<AnswerShape> shapes = [] {
        QString numbered;
        for (int item = 1; numbered.size() < 5800; ++item)
            numbered += item % 3 == 2 ? QStringLiteral("%1. ```\n   code %1\n   ```\n").arg(item + 2000)
                                      : QStringLiteral("%1. Step %1\n").arg(item + 2000);
        return QList<AnswerShape>{
            {"prose", proseAnswer(6000)},
            {"fivePaddedTables", paddedTables(5)},
            {"paddedRows32", filled(tableHeader(32), QStringLiteral("a\n"))},
            {"fullRows32", filled(tableHeader(32), tableRow(32, QStringLiteral("a")))},
            {"tables32x30", tables32x30(6000)},
            {"manySmallTables", filled(QString(), QStringLiteral("|a|b|\n|-|-|\n|1|2|\n\n"))},
            {"tablesInListsAndQuotes", filled(QString(), QStringLiteral("- item\n\n  |a|b|c|d|\n  |-|-|-|-|\n  |1|2|3|4|\n  |5|6|7|8|\n\n"
                                                                        "> |a|b|c|d|\n> |-|-|-|-|\n> |1|2|3|4|\n\n"))},
            {"longRows", filled(QStringLiteral("| Name | Detail | Owner | Status |\n|---|---|---|---|\n"),
                                QStringLiteral("| a longer cell of words | another cell of several words | someone | in progress |\n"))},
            {"oneColumnRows", filled(QStringLiteral("h\n:-\n"), QStringLiteral("a\n"))},
            {"wideVerticalTabs", disguisedWideTable(300, QStringLiteral("-\v|"), QStringLiteral("\n"), 6000)},
            {"wideFormFeeds", disguisedWideTable(300, QStringLiteral("\f-|"), QStringLiteral("\n"), 6000)},
            {"wideCarriageReturns", disguisedWideTable(1000, QStringLiteral("-|"), QStringLiteral("\r"), 6000)},
            {"manyCodeBlocks", filled(QString(), QStringLiteral("```\ncode\n```\n\n"))},
            {"numberedLists", numbered},
        };
    }();
    return shapes;
}

// A whole answer as the overlay's document shows it: rendered from scratch,
// asked for its height at three widths (a panel being resized) and painted.
void Views_AnswerRender(benchmark::State &state, const QString &answer)
{
    MarkdownView view(MarkdownStyle::document());
    view.resize(600, 400);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.setMarkdown(QString());
        view.setMarkdown(answer);
        for (int width : {600, 480, 360})
            benchmark::DoNotOptimize(view.heightForWidth(width));
        view.render(&image);
    }
    state.counters["bytes"] = double(answer.toUtf8().size());
}

QString familyEmoji(qsizetype chars, bool emoji = true);
QString tonesAndFlags(qsizetype chars, bool emoji = true);
QString distinctEmoji(qsizetype chars);

// Answers up to the answer cap (16,000 characters) of the shapes that cost
// most to render, lay out and paint: one long word or link, a table row of
// pipes, storms of marks the parser splits text at, and the largest tables
// that still lay out as tables. `bytes` is the answer's length.
QList<AnswerShape> cappedShapes(qsizetype bytes)
{
    return {
        {"prose", proseAnswer(bytes)},
        {"longWord", QString(bytes, QLatin1Char('w'))},
        {"longUrl", QStringLiteral("https://example.com/") + QString(bytes - 20, QLatin1Char('a'))},
        {"longTableRow", QStringLiteral("|a|b|\n|-|-|\n") + QString(bytes - 12, QLatin1Char('|'))},
        {"strikeStorm", filled(QString(), QStringLiteral("~~a"), bytes)},
        {"tagStorm", filled(QString(), QStringLiteral("<a"), bytes)},
        {"emphasisStorm", filled(QString(), QStringLiteral("*a* "), bytes)},
        {"tables32x30", tables32x30(bytes)},
        {"manySmallTables", filled(QString(), QStringLiteral("|a|b|\n|-|-|\n|1|2|\n\n"), bytes)},
        {"combiningMarks", filled(QString(), QStringLiteral("e\u0301\u0302\u0303 "), bytes)},
        // Letters under stacks of 40 marks, and one letter under all the marks.
        {"markStacks", filled(QString(), QStringLiteral("a") + QStringLiteral("\u0301\u0316").repeated(20) + QLatin1Char(' '), bytes)},
        {"oneMarkStack", QStringLiteral("a") + QStringLiteral("\u0301").repeated(bytes - 1)},
        {"manyBullets", filled(QString(), QStringLiteral("- a\n"), bytes)},
        {"familyEmoji", familyEmoji(bytes)},
        {"familyWords", familyEmoji(bytes, false)},
        {"tonesAndFlags", tonesAndFlags(bytes)},
        {"distinctEmoji", distinctEmoji(bytes)},
    };
}

// An ordinary answer of about 1,400 tokens as a model writes it: headings,
// bullets with bold lead-ins, italics, inline code, a link, a 6 x 8 table.
QString realAnswer()
{
    QString text = QStringLiteral("## Recommendation\n\nLead with the **outcome** and keep it *short*: the migration "
                                  "finished two weeks early and `p95` latency fell by a third.\n\n");
    for (int section = 1; section <= 4; ++section) {
        text += QStringLiteral("### Point %1\n\n").arg(section);
        for (int bullet = 1; bullet <= 5; ++bullet)
            text += QStringLiteral("- **Step %1.%2:** name the *risk*, the owner and the date; run `deploy --canary` "
                                   "before the full rollout, as the [runbook](https://example.com/runbook) says.\n")
                        .arg(section)
                        .arg(bullet);
        text += QStringLiteral("\nThen say why it matters to them, in one sentence of plain words that a busy "
                               "listener keeps, and stop there so they can ask.\n\n");
    }
    text += QStringLiteral("| Option | Cost | Risk | Owner | Time | Note |\n|---|---|---|---|---|---|\n");
    for (int row = 1; row <= 7; ++row)
        text += QStringLiteral("| Option %1 | $%1k | low | Team %1 | %1 weeks | **keep** |\n").arg(row);
    text += QStringLiteral("\n1. First, agree on the goal.\n2. Then, the plan.\n3. Last, the *numbers*.\n");
    return text;
}

// A long answer's view lays out at a new width only once a drag pauses
// (MarkdownView::dragRelayoutInterval); the layout it then does is counted
// here at once, so each width costs what it really does.
void layOutPausedDrag(QWidget &overlay)
{
    for (MarkdownView *view : overlay.findChildren<MarkdownView *>()) {
        if (view->isVisible() && view->document()->textWidth() != view->viewport()->width()) {
            view->document()->setTextWidth(view->viewport()->width());
            QCoreApplication::sendPostedEvents();
        }
    }
}

// A whole answer as the user meets it in the overlay: set as the advice
// (a document, or a card with its detail), then the panel resized for real to
// 480, 700 and 600 px (laid out at each width) and painted.
void Views_AnswerResize(benchmark::State &state, const QString &answer, AdvisoryMode mode, bool firstSight = false)
{
    useScratchHome();
    ShownOverlay shown(QSize(600, 420), mode);
    OverlayFixture &fixture = shown.fixture;
    OverlayView &overlay = shown.view;
    QImage image(QSize(700, 420), QImage::Format_ARGB32_Premultiplied);
    double longestTurn = 0;
    for (auto _ : state) {
        fixture.model.setAdvisoryText(QString());
        QCoreApplication::sendPostedEvents();
        if (firstSight) {
            // Every emoji seen for the first time: no picture made before.
            EmojiPictures::instance().clear();
        }
        fixture.model.setAdvisoryText(answer);
        for (int width : {480, 700, 600}) {
            overlay.resize(width, 420);
            // The layout requests the resize posted, as the event loop would.
            QCoreApplication::sendPostedEvents();
            layOutPausedDrag(overlay);
            overlay.render(&image);
        }
        if (firstSight) {
            // The pictures left for later turns of the event loop: each turn
            // is timed on its own, apart from the answer's.
            state.PauseTiming();
            while (EmojiPictures::instance().hasWaiting()) {
                QElapsedTimer turn;
                turn.start();
                QCoreApplication::processEvents();
                longestTurn = std::max(longestTurn, double(turn.nsecsElapsed()) / 1e6);
            }
            state.ResumeTiming();
        }
    }
    state.counters["chars"] = double(answer.size());
    if (firstSight)
        state.counters["longestLaterTurnMs"] = longestTurn;
}

// The longest step of the main loop, seen as the longest gap between the
// ticks of a 1 ms timer: while a step runs, nothing else does.
class MainLoopSteps
{
public:
    MainLoopSteps()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            if (m_sinceTick.isValid())
                m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.start();
        });
        m_tick.start(1);
    }
    double longestMs() const { return std::max(0.0, double(m_longest) / 1e6 - 1); }

private:
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

// Streams an answer into the overlay in `mode`: `grow` appends the next token
// to the text and says whether the stream has ended, once a token every 16 ms
// of the event loop's own time (a slow step delays the next token, as the
// network's tokens wait in the queue). Reports the longest main-loop step of
// the stream, which hot keys and the panic hide wait behind, and the stream's
// length.
void Views_Stream(benchmark::State &state, AdvisoryMode mode, const std::function<bool(QString &)> &grow)
{
    useScratchHome();
    ShownOverlay shown(QSize(620, 420), mode);
    OverlayFixture &fixture = shown.fixture;
    double longest = 0;
    double seconds = 0;
    for (auto _ : state) {
        fixture.model.setAdvisoryText(QString());
        fixture.model.setIsStreamingTokens(true);
        QCoreApplication::processEvents();
        MainLoopSteps steps;
        QElapsedTimer stream;
        stream.start();
        QEventLoop loop;
        QTimer tokens;
        tokens.setTimerType(Qt::PreciseTimer);
        QString text;
        QObject::connect(&tokens, &QTimer::timeout, &loop, [&] {
            const bool ended = grow(text);
            fixture.model.setAdvisoryText(text);
            if (ended) {
                fixture.model.setIsStreamingTokens(false);
                tokens.stop();
                // Lets the last step's layout and paint run before the loop ends.
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            }
        });
        tokens.start(16);
        loop.exec();
        seconds = double(stream.nsecsElapsed()) / 1e9;
        longest = steps.longestMs();
    }
    state.counters["longestStepMs"] = longest;
    state.counters["streamSeconds"] = seconds;
}

// An answer streamed as a document, `tokenChars` characters a token.
void Views_StreamedAnswer(benchmark::State &state, const QString &answer, qsizetype tokenChars = 3)
{
    Views_Stream(state, AdvisoryMode::followUp, [&](QString &text) {
        text = answer.left(std::min(text.size() + tokenChars, answer.size()));
        return text.size() == answer.size();
    });
    state.counters["bytes"] = double(answer.toUtf8().size());
}

// An answer streamed into the overlay as a "SAY THIS" card: a headline, two
// bullets, then a third bullet that is one unbroken token growing to `bytes`
// (a hash, a URL pasted by the model). Each step touches that bullet alone.
void Views_StreamedCardToken(benchmark::State &state)
{
    const QString head = QStringLiteral("Lead with the outcome.\n- First point\n- Second point\n- ");
    const qsizetype bytes = state.range(0);
    Views_Stream(state, AdvisoryMode::whatShouldISay, [&](QString &text) {
        if (text.isEmpty())
            text = head;
        text += QStringLiteral("a1b2c3d4e5f6").left(int(std::min<qsizetype>(12, bytes - (text.size() - head.size()))));
        return text.size() - head.size() >= bytes;
    });
    // The stream's own pace: one 12-character token every 16 ms.
    state.counters["tokenSeconds"] = double((bytes + 11) / 12) * 0.016;
}

// A 32-column table of 31 rows of two-letter cells: 992 cells.
QString table31x32()
{
    return tableHeader(32) + tableRow(32).repeated(31);
}

// Words of letters each carrying five combining marks, to 6 KB.
QString combiningMarks()
{
    const QString word = QStringLiteral("a\u0301\u0302\u0303\u0304\u0308e\u0300\u0306\u0307\u030A\u030C ");
    return filled(QStringLiteral("## Marks\n\n"), word);
}

// The panel dragged from 700 to 480 px in 4 px steps with an answer on
// screen: each step is a real resize of the window, its layouts and a paint.
// Reports the mean and worst step.
void Views_PanelDrag(benchmark::State &state, const QString &answer, AdvisoryMode mode)
{
    useScratchHome();
    ShownOverlay shown(QSize(700, 440), mode);
    OverlayFixture &fixture = shown.fixture;
    OverlayView &overlay = shown.view;
    fixture.model.setAdvisoryText(answer);
    QCoreApplication::processEvents();
    if (mode == AdvisoryMode::whatShouldISay) {
        // The card's "More detail" open: the table is in its detail.
        AdviceCardView *card = overlay.expanded()->adviceArea()->card();
        card->setDetailOpen(true);
    }
    const auto settle = [&] {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        overlay.repaint();
    };
    settle();
    double total = 0;
    double worst = 0;
    int steps = 0;
    for (auto _ : state) {
        for (int width = 700; width >= 480; width -= 4) {
            QElapsedTimer step;
            step.start();
            overlay.resize(width, 440);
            settle();
            const double ms = double(step.nsecsElapsed()) / 1e6;
            total += ms;
            worst = std::max(worst, ms);
            ++steps;
        }
        overlay.resize(700, 440);
        settle();
    }
    state.counters["meanStepMs"] = total / std::max(steps, 1);
    state.counters["worstStepMs"] = worst;
}

// Ordinary answers with emoji, and their twins with a short word in place of
// each emoji: side by side, the emoji's own cost shows.
QString withEmoji(const QString &text, bool emoji)
{
    if (emoji)
        return text;
    QString words = text;
    words.replace(QStringLiteral("\u2705"), QStringLiteral("yes"));
    words.replace(QStringLiteral("\u274C"), QStringLiteral("no"));
    words.replace(QStringLiteral("\u26A0\uFE0F"), QStringLiteral("warn"));
    words.replace(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"), QStringLiteral("family"));
    words.replace(QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("good"));
    words.replace(QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("DE"));
    words.replace(QStringLiteral("\U0001F680"), QStringLiteral("go"));
    words.replace(QStringLiteral("\U0001F4A1"), QStringLiteral("idea"));
    return words;
}

// A 12-row, 8-column plan comparison whose cells say yes, no or careful with
// marks (about 760 characters).
QString planComparison(bool emoji)
{
    QString text = QStringLiteral("| Feature | Free | Basic | Team | Pro | Business | Enterprise | Custom |\n"
                                  "|---|---|---|---|---|---|---|---|\n");
    const QString marks[] = {QStringLiteral("\u2705"), QStringLiteral("\u274C"), QStringLiteral("\u26A0\uFE0F")};
    for (int row = 1; row <= 12; ++row) {
        text += QStringLiteral("| Feature %1 |").arg(row);
        for (int column = 0; column < 7; ++column)
            text += QLatin1Char(' ') + marks[(row + column) % 3] + QStringLiteral(" |");
        text += QLatin1Char('\n');
    }
    return withEmoji(text, emoji);
}

// About 2 KB of bullets, each with four emoji among its words.
QString emojiBullets(bool emoji)
{
    QString text = QStringLiteral("## Plan\n\n");
    for (int bullet = 1; text.size() < 2000; ++bullet)
        text += QStringLiteral("- \U0001F680 Step %1: ship it \u2705 and tell the team \U0001F44D\U0001F3FD, "
                               "then the next idea \U0001F4A1\n")
                    .arg(bullet);
    return withEmoji(text, emoji);
}

// Family emoji (four people joined by U+200D) and words, to `chars`.
QString familyEmoji(qsizetype chars, bool emoji)
{
    return withEmoji(filled(QString(), QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "),
                            chars),
                     emoji);
}

// Skin tones and flags, to `chars`.
QString tonesAndFlags(qsizetype chars, bool emoji)
{
    return withEmoji(filled(QString(), QStringLiteral("\U0001F44D\U0001F3FD\U0001F1E9\U0001F1EA "), chars), emoji);
}

// Every distinct emoji picture the font has, or as many as fit in `chars`:
// none of them drawn before.
QString distinctEmoji(qsizetype chars)
{
    QString text;
    for (char32_t c = 0x1F300; c < 0x1FAFF && text.size() < chars - 3; ++c) {
        if (c == 0x1F3FB)
            c = 0x1F400; // skin tone modifiers alone
        text += QString::fromUcs4(&c, 1) + QLatin1Char(' ');
    }
    return text;
}

// Tables of `columns` columns of short cells ("$123"; with `tiny`, one
// letter), `rows` rows each, one after another, to `cells` cells in all (the
// header counts).
QString tablesOfCells(int cells, bool tiny = false, int columns = 10, int rows = 20)
{
    QString text;
    int left = cells;
    for (int table = 1; left > 0; ++table) {
        text += QStringLiteral("|");
        for (int column = 1; column <= columns; ++column)
            text += QStringLiteral(" Col %1 |").arg(column);
        text += QStringLiteral("\n|") + QStringLiteral("---|").repeated(columns) + QLatin1Char('\n');
        left -= columns;
        for (int row = 1; row < rows && left > 0; ++row, left -= columns) {
            text += QStringLiteral("|");
            for (int column = 1; column <= columns; ++column)
                text += tiny ? QStringLiteral("a|") : QStringLiteral(" $%1 |").arg(row * 10 + column);
            text += QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// A 20-row by 10-column pricing table and a 12-row by 8-column summary under it.
QString pricingAndSummary()
{
    QString text = QStringLiteral("Here is the pricing.\n\n|");
    for (int column = 1; column <= 10; ++column)
        text += QStringLiteral(" Tier %1 |").arg(column);
    text += QStringLiteral("\n|") + QStringLiteral("---|").repeated(10) + QLatin1Char('\n');
    for (int row = 1; row < 20; ++row) {
        text += QStringLiteral("|");
        for (int column = 1; column <= 10; ++column)
            text += QStringLiteral(" P r%1c%2 |").arg(row).arg(column);
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("\nAnd the summary.\n\n|");
    for (int column = 1; column <= 8; ++column)
        text += QStringLiteral(" Sum %1 |").arg(column);
    text += QStringLiteral("\n|") + QStringLiteral("---|").repeated(8) + QLatin1Char('\n');
    for (int row = 1; row < 12; ++row) {
        text += QStringLiteral("|");
        for (int column = 1; column <= 8; ++column)
            text += QStringLiteral(" S r%1c%2 |").arg(row).arg(column);
        text += QLatin1Char('\n');
    }
    return text;
}

// The collapsed pill showing `text`, set as the answer (its headline) or as
// the last transcript line; then the pill resized for real to three widths
// and painted.
void Views_PillText(benchmark::State &state, const QString &text, bool transcript)
{
    useScratchHome();
    OverlayFixture fixture;
    fixture.model.setOverlayMode(OverlayMode::pill);
    fixture.model.setLastAdvisoryMode(AdvisoryMode::whatShouldISay);
    OverlayView overlay(fixture.model, fixture.audio, fixture.transcription, fixture.advisory, fixture.settings);
    overlay.show();
    QCoreApplication::processEvents();
    QImage image(QSize(900, 200), QImage::Format_ARGB32_Premultiplied);
    const QSize start = overlay.size();
    int i = 0;
    for (auto _ : state) {
        // A new text each time: nothing measured before is reused.
        const QString shown = text + QString(QChar(u'a' + i++ % 26));
        if (transcript)
            fixture.transcription.appendTranscript(shown, QStringLiteral("Speaker"));
        else
            fixture.model.setAdvisoryText(shown);
        for (int width : {start.width() - 60, start.width() + 60, start.width()}) {
            overlay.resize(width, start.height());
            QCoreApplication::sendPostedEvents();
            overlay.render(&image);
        }
    }
    state.counters["chars"] = double(text.size());
}

// The expanded panel's transcript with `line` as its newest row among short
// ones, resized for real to three widths and painted.
void Views_TranscriptPanel(benchmark::State &state, const QString &line)
{
    useScratchHome();
    OverlayFixture fixture;
    for (int row = 0; row < 20; ++row)
        fixture.transcription.appendTranscript(QStringLiteral("Earlier line %1 about the roadmap").arg(row),
                                               QStringLiteral("Speaker"));
    fixture.model.setOverlayMode(OverlayMode::expanded);
    fixture.model.setIsTranscriptPanelVisible(true);
    OverlayView overlay(fixture.model, fixture.audio, fixture.transcription, fixture.advisory, fixture.settings);
    overlay.resize(620, 440);
    overlay.show();
    QCoreApplication::processEvents();
    QImage image(QSize(720, 440), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        fixture.transcription.appendTranscript(line + QString(QChar(u'a' + i++ % 26)), QStringLiteral("Speaker"));
        for (int width : {480, 700, 600}) {
            overlay.resize(width, 440);
            QCoreApplication::sendPostedEvents();
            overlay.render(&image);
        }
    }
    state.counters["chars"] = double(line.size());
}

// A notice (a server's error text) in the strip above the answer, resized for
// real to three widths and painted.
void Views_Notice(benchmark::State &state, const QString &notice)
{
    useScratchHome();
    ShownOverlay shown(QSize(600, 420), AdvisoryMode::whatShouldISay);
    OverlayFixture &fixture = shown.fixture;
    fixture.model.setAdvisoryText(QStringLiteral("Lead with the outcome.\n- First\n- Second"));
    QImage image(QSize(700, 420), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        fixture.model.showAdvisoryNotice(notice + QString(QChar(u'a' + i++ % 26)), AdvisoryNotice::failure);
        for (int width : {480, 700, 600}) {
            shown.view.resize(width, 420);
            QCoreApplication::sendPostedEvents();
            shown.view.render(&image);
        }
    }
    state.counters["chars"] = double(notice.size());
}

const bool registered = [] {
    for (const AnswerShape &shape : answerShapes()) {
        benchmark::RegisterBenchmark((QStringLiteral("Views/AnswerRender/") + QLatin1String(shape.name)).toStdString().c_str(),
                                     [markdown = shape.markdown](benchmark::State &state) { Views_AnswerRender(state, markdown); })
            ->Unit(benchmark::kMillisecond);
    }
    for (qsizetype bytes : {12000, 16000}) {
        QList<AnswerShape> shapes = cappedShapes(bytes);
        if (bytes == 16000)
            shapes.append({"realAnswer", realAnswer()});
        for (const AnswerShape &shape : std::as_const(shapes)) {
            for (const auto &[modeName, mode] : {std::pair{"document", AdvisoryMode::followUp}, std::pair{"card", AdvisoryMode::whatShouldISay}}) {
                const QString name = QStringLiteral("Views/AnswerResize/%1/%2/%3").arg(QLatin1String(modeName), QLatin1String(shape.name)).arg(bytes);
                benchmark::RegisterBenchmark(name.toStdString().c_str(), [markdown = shape.markdown, mode = mode](benchmark::State &state) {
                    Views_AnswerResize(state, markdown, mode);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    // Ordinary answers with emoji beside the same answers with words.
    const QList<AnswerShape> emojiAnswers = {
        {"planComparison", planComparison(true)},
        {"planComparisonWords", planComparison(false)},
        {"emojiBullets", emojiBullets(true)},
        {"emojiBulletsWords", emojiBullets(false)},
        {"familyEmoji2200", familyEmoji(2200)},
        {"familyWords2200", familyEmoji(2200, false)},
        {"pricingAndSummary", pricingAndSummary()},
    };
    for (const AnswerShape &shape : emojiAnswers) {
        for (const auto &[modeName, mode] : {std::pair{"document", AdvisoryMode::followUp}, std::pair{"card", AdvisoryMode::whatShouldISay}}) {
            const QString name = QStringLiteral("Views/AnswerResize/%1/%2").arg(QLatin1String(modeName), QLatin1String(shape.name));
            benchmark::RegisterBenchmark(name.toStdString().c_str(), [markdown = shape.markdown, mode = mode](benchmark::State &state) {
                Views_AnswerResize(state, markdown, mode);
            })->Unit(benchmark::kMillisecond);
        }
    }
    // An answer at the cap of emoji none of which was drawn before: a paint
    // makes so many pictures a turn, the rest on the turns after.
    benchmark::RegisterBenchmark("Views/AnswerResize/document/distinctEmojiFirstSight/16000", [](benchmark::State &state) {
        Views_AnswerResize(state, distinctEmoji(16000), AdvisoryMode::followUp, true);
    })->Unit(benchmark::kMillisecond);
    // Where table cells cost: tables of ten columns of short cells, to a number of cells.
    for (int cells : {300, 1000, 2000, 3000, 4000, 6000}) {
        for (const bool tiny : {false, true}) {
            const QString name = QStringLiteral("Views/AnswerResize/document/%1/%2").arg(tiny ? QLatin1String("tinyTableCells") : QLatin1String("tableCells")).arg(cells);
            benchmark::RegisterBenchmark(name.toStdString().c_str(), [markdown = tablesOfCells(cells, tiny), cells](benchmark::State &state) {
                Views_AnswerResize(state, markdown, AdvisoryMode::followUp);
                state.counters["cells"] = cells;
            })->Unit(benchmark::kMillisecond);
        }
    }
    // What a table's cost follows: tables of `rows` x `columns` cells of
    // `chars` characters (words of five; all within the answer cap), set as
    // the advice, laid out at three widths and painted.
    for (const auto &[rows, columns, chars] : std::initializer_list<std::tuple<int, int, int>>{
             {1, 1, 4}, {100, 10, 4}, {100, 10, 12}, {51, 10, 30}, {200, 5, 4}, {500, 2, 4}, {50, 20, 4}, {31, 32, 4}}) {
        QString cell = QStringLiteral("word ").repeated(chars / 5 + 1).left(chars);
        QString table = QStringLiteral("|") + QStringLiteral(" h |").repeated(columns) + QStringLiteral("\n|")
            + QStringLiteral("---|").repeated(columns) + QLatin1Char('\n');
        for (int row = 1; row < rows; ++row)
            table += QStringLiteral("|") + (cell + QLatin1Char('|')).repeated(columns) + QLatin1Char('\n');
        const QString name = QStringLiteral("Views/TableCost/%1x%2/%3").arg(rows).arg(columns).arg(chars);
        benchmark::RegisterBenchmark(name.toStdString().c_str(), [table, rows = rows, columns = columns](benchmark::State &state) {
            Views_AnswerResize(state, table, AdvisoryMode::followUp);
            state.counters["cells"] = rows * columns;
        })->Unit(benchmark::kMillisecond);
    }
    // One long table against four short ones of the same cells, and a table
    // just past the budget; ten columns of short cells.
    for (const auto &[name, markdown] : {std::pair{"longTable1000", tablesOfCells(1000, false, 10, 100)},
                                         std::pair{"shortTables1000", tablesOfCells(1000, false, 10, 25)},
                                         std::pair{"table110x10", tablesOfCells(1100, false, 10, 110)}}) {
        benchmark::RegisterBenchmark((QStringLiteral("Views/AnswerResize/document/") + QLatin1String(name)).toStdString().c_str(),
                                     [markdown = markdown](benchmark::State &state) {
                                         Views_AnswerResize(state, markdown, AdvisoryMode::followUp);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    // Lines from outside in the pill, the transcript panel and the notice strip.
    const QList<AnswerShape> lines = {
        {"words40", QStringLiteral("A short line of speech about the plan")},
        {"unbroken2000", QString(2000, QLatin1Char('w'))},
        {"unbroken4000", QString(4000, QLatin1Char('w'))},
        {"unbroken8000", QString(8000, QLatin1Char('w'))},
        {"words4000", filled(QString(), QStringLiteral("word "), 4000)},
        {"words8000", filled(QString(), QStringLiteral("word "), 8000)},
        {"familyEmoji4000", familyEmoji(4000)},
        {"familyEmoji8000", familyEmoji(8000)},
        {"unbroken16000", QString(16000, QLatin1Char('w'))},
        {"unbroken100000", QString(100000, QLatin1Char('w'))},
        {"words100000", filled(QString(), QStringLiteral("word "), 100000)},
        {"familyEmoji16000", familyEmoji(16000)},
        // Speech in scripts written without spaces between words: Thai, whose
        // line breaks come from a dictionary, Chinese, where a line may break
        // at every character, and Khmer, broken only at its spaces.
        {"thai1000", filled(QString(), QStringLiteral("\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21\u0e27\u0e31\u0e19\u0e19\u0e35\u0e49\u0e40\u0e23\u0e32\u0e08\u0e30\u0e1e\u0e39\u0e14\u0e16\u0e36\u0e07\u0e41\u0e1c\u0e19\u0e07\u0e32\u0e19\u0e02\u0e2d\u0e07\u0e44\u0e15\u0e23\u0e21\u0e32\u0e2a\u0e2b\u0e19\u0e49\u0e32 "), 1000)},
        {"thai3000", filled(QString(), QStringLiteral("\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21\u0e27\u0e31\u0e19\u0e19\u0e35\u0e49\u0e40\u0e23\u0e32\u0e08\u0e30\u0e1e\u0e39\u0e14\u0e16\u0e36\u0e07\u0e41\u0e1c\u0e19\u0e07\u0e32\u0e19\u0e02\u0e2d\u0e07\u0e44\u0e15\u0e23\u0e21\u0e32\u0e2a\u0e2b\u0e19\u0e49\u0e32 "), 3000)},
        {"thai5000", filled(QString(), QStringLiteral("\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21\u0e27\u0e31\u0e19\u0e19\u0e35\u0e49\u0e40\u0e23\u0e32\u0e08\u0e30\u0e1e\u0e39\u0e14\u0e16\u0e36\u0e07\u0e41\u0e1c\u0e19\u0e07\u0e32\u0e19\u0e02\u0e2d\u0e07\u0e44\u0e15\u0e23\u0e21\u0e32\u0e2a\u0e2b\u0e19\u0e49\u0e32 "), 5000)},
        {"thai6000", filled(QString(), QStringLiteral("\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21\u0e27\u0e31\u0e19\u0e19\u0e35\u0e49\u0e40\u0e23\u0e32\u0e08\u0e30\u0e1e\u0e39\u0e14\u0e16\u0e36\u0e07\u0e41\u0e1c\u0e19\u0e07\u0e32\u0e19\u0e02\u0e2d\u0e07\u0e44\u0e15\u0e23\u0e21\u0e32\u0e2a\u0e2b\u0e19\u0e49\u0e32 "), 6000)},
        {"thai7000", filled(QString(), QStringLiteral("\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21\u0e27\u0e31\u0e19\u0e19\u0e35\u0e49\u0e40\u0e23\u0e32\u0e08\u0e30\u0e1e\u0e39\u0e14\u0e16\u0e36\u0e07\u0e41\u0e1c\u0e19\u0e07\u0e32\u0e19\u0e02\u0e2d\u0e07\u0e44\u0e15\u0e23\u0e21\u0e32\u0e2a\u0e2b\u0e19\u0e49\u0e32 "), 7000)},
        {"thai8000", filled(QString(), QStringLiteral("\u0e01\u0e32\u0e23\u0e1b\u0e23\u0e30\u0e0a\u0e38\u0e21\u0e27\u0e31\u0e19\u0e19\u0e35\u0e49\u0e40\u0e23\u0e32\u0e08\u0e30\u0e1e\u0e39\u0e14\u0e16\u0e36\u0e07\u0e41\u0e1c\u0e19\u0e07\u0e32\u0e19\u0e02\u0e2d\u0e07\u0e44\u0e15\u0e23\u0e21\u0e32\u0e2a\u0e2b\u0e19\u0e49\u0e32 "), 8000)},
        {"chinese6000", filled(QString(), QStringLiteral("\u4eca\u5929\u7684\u4f1a\u8bae\u6211\u4eec\u5c06\u8ba8\u8bba\u4e0b\u4e2a\u5b63\u5ea6\u7684\u8ba1\u5212\u3002"), 6000)},
        {"chinese7000", filled(QString(), QStringLiteral("\u4eca\u5929\u7684\u4f1a\u8bae\u6211\u4eec\u5c06\u8ba8\u8bba\u4e0b\u4e2a\u5b63\u5ea6\u7684\u8ba1\u5212\u3002"), 7000)},
        {"chinese8000", filled(QString(), QStringLiteral("\u4eca\u5929\u7684\u4f1a\u8bae\u6211\u4eec\u5c06\u8ba8\u8bba\u4e0b\u4e2a\u5b63\u5ea6\u7684\u8ba1\u5212\u3002"), 8000)},
        {"japanese6000", filled(QString(), QStringLiteral("\u4eca\u65e5\u306e\u4f1a\u8b70\u3067\u306f\u6765\u671f\u306e\u8a08\u753b\u306b\u3064\u3044\u3066\u8a71\u3057\u307e\u3059\u3002"), 6000)},
        {"korean6000", filled(QString(), QStringLiteral("\uc624\ub298 \ud68c\uc758\uc5d0\uc11c\ub294 \ub2e4\uc74c \ubd84\uae30 \uacc4\ud68d\uc5d0 \ub300\ud574 \uc774\uc57c\uae30\ud558\uaca0\uc2b5\ub2c8\ub2e4. "), 6000)},
        {"japanese8000", filled(QString(), QStringLiteral("\u4eca\u65e5\u306e\u4f1a\u8b70\u3067\u306f\u6765\u671f\u306e\u8a08\u753b\u306b\u3064\u3044\u3066\u8a71\u3057\u307e\u3059\u3002"), 8000)},
        {"korean8000", filled(QString(), QStringLiteral("\uc624\ub298 \ud68c\uc758\uc5d0\uc11c\ub294 \ub2e4\uc74c \ubd84\uae30 \uacc4\ud68d\uc5d0 \ub300\ud574 \uc774\uc57c\uae30\ud558\uaca0\uc2b5\ub2c8\ub2e4. "), 8000)},
        {"khmer8000", filled(QString(), QStringLiteral("\u1780\u17b7\u1785\u17d2\u1785\u1794\u17d2\u179a\u1787\u17bb\u17c6\u1790\u17d2\u1784\u17c3\u1793\u17c1\u17c7\u1799\u17be\u1784\u1793\u17b9\u1784\u1793\u17b7\u1799\u17b6\u1799\u17a2\u17c6\u1796\u17b8\u1795\u17c2\u1793\u1780\u17b6\u179a "), 8000)},
    };
    for (const AnswerShape &shape : lines) {
        benchmark::RegisterBenchmark((QStringLiteral("Views/PillTranscript/") + QLatin1String(shape.name)).toStdString().c_str(),
                                     [text = shape.markdown](benchmark::State &state) { Views_PillText(state, text, true); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((QStringLiteral("Views/TranscriptPanel/") + QLatin1String(shape.name)).toStdString().c_str(),
                                     [text = shape.markdown](benchmark::State &state) { Views_TranscriptPanel(state, text); })
            ->Unit(benchmark::kMillisecond);
        if (shape.markdown.size() <= 16000) {
            benchmark::RegisterBenchmark((QStringLiteral("Views/PillHeadline/") + QLatin1String(shape.name)).toStdString().c_str(),
                                         [text = shape.markdown](benchmark::State &state) { Views_PillText(state, text, false); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((QStringLiteral("Views/Notice/") + QLatin1String(shape.name)).toStdString().c_str(),
                                         [text = shape.markdown](benchmark::State &state) { Views_Notice(state, text); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Long lists streamed at 40 characters a token (16,000 characters in 6.4 s of tokens).
    QString numbered;
    for (int item = 1; numbered.size() < 15900; ++item)
        numbered += QStringLiteral("%1. a\n").arg(item);
    const QList<AnswerShape> lists = {
        {"bullets", filled(QString(), QStringLiteral("- a\n"), 16000)},
        {"numbered", numbered},
    };
    for (const AnswerShape &shape : lists) {
        benchmark::RegisterBenchmark((QStringLiteral("Views/StreamedList/") + QLatin1String(shape.name)).toStdString().c_str(),
                                     [markdown = shape.markdown](benchmark::State &state) {
                                         Views_StreamedAnswer(state, markdown, 40);
                                         state.counters["tokenSeconds"] = double((markdown.size() + 39) / 40) * 0.016;
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    // A "SAY THIS" card whose first line is one unbroken run of the cap,
    // then its first bullets, streamed 60 characters a token.
    benchmark::RegisterBenchmark("Views/StreamedCardFirstLine", [](benchmark::State &state) {
        const QString answer = QString(15900, QLatin1Char('w')) + QStringLiteral("\n- First point\n- Second");
        Views_Stream(state, AdvisoryMode::whatShouldISay, [&](QString &text) {
            text = answer.left(std::min(text.size() + 60, answer.size()));
            return text.size() == answer.size();
        });
        state.counters["tokenSeconds"] = double((answer.size() + 59) / 60) * 0.016;
    })->Unit(benchmark::kMillisecond)->Iterations(1);

    // The shapes of the stream, kept near 2 KB (a stream of 6 KB takes half a minute).
    const QList<AnswerShape> streamed = {
        {"prose", proseAnswer(2000)},
        {"fivePaddedTables", paddedTables(5)},
        {"wideTable", wideTable()},
        {"wideVerticalTabs", disguisedWideTable(300, QStringLiteral("-\v|"), QStringLiteral("\n"), 2100)},
        {"wideCarriageReturns", disguisedWideTable(300, QStringLiteral("-|"), QStringLiteral("\r"), 2100)},
    };
    // Answers at the cap, streamed in tokens of 60 characters (a stream of
    // 16,000 characters three at a time would take a minute and a half).
    for (const AnswerShape &shape : cappedShapes(16000)) {
        benchmark::RegisterBenchmark((QStringLiteral("Views/StreamedCappedAnswer/") + QLatin1String(shape.name)).toStdString().c_str(),
                                     [markdown = shape.markdown](benchmark::State &state) { Views_StreamedAnswer(state, markdown, 60); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    // One long table against four short ones of the same cells, streamed 60 characters a token.
    for (const auto &[name, markdown] : {std::pair{"longTable1000", tablesOfCells(1000, false, 10, 100)},
                                         std::pair{"shortTables1000", tablesOfCells(1000, false, 10, 25)}}) {
        benchmark::RegisterBenchmark((QStringLiteral("Views/StreamedAnswer/") + QLatin1String(name)).toStdString().c_str(),
                                     [markdown = markdown](benchmark::State &state) { Views_StreamedAnswer(state, markdown, 60); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const AnswerShape &shape : streamed) {
        benchmark::RegisterBenchmark((QStringLiteral("Views/StreamedAnswer/") + QLatin1String(shape.name)).toStdString().c_str(),
                                     [markdown = shape.markdown](benchmark::State &state) { Views_StreamedAnswer(state, markdown); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    QList<std::pair<QString, std::pair<QString, AdvisoryMode>>> drags = {
        {"table31x32", {table31x32(), AdvisoryMode::followUp}},
        {"planComparison", {planComparison(true), AdvisoryMode::followUp}},
        {"planComparisonWords", {planComparison(false), AdvisoryMode::followUp}},
        {"familyEmoji2200", {familyEmoji(2200), AdvisoryMode::followUp}},
        {"familyWords2200", {familyEmoji(2200, false), AdvisoryMode::followUp}},
        {"combiningMarks", {combiningMarks(), AdvisoryMode::followUp}},
        {"cardDetailTable", {QStringLiteral("Lead with the options.\n- Compare them\n\n") + table31x32(), AdvisoryMode::whatShouldISay}},
    };
    // The costliest shapes at the answer cap.
    for (const AnswerShape &shape : cappedShapes(16000)) {
        const QString name = QLatin1String(shape.name);
        if (name == QLatin1String("tables32x30") || name == QLatin1String("combiningMarks") || name == QLatin1String("strikeStorm")
            || name == QLatin1String("emphasisStorm") || name == QLatin1String("prose") || name == QLatin1String("markStacks")) {
            drags.append({shape.name, {shape.markdown, AdvisoryMode::followUp}});
        }
    }
    drags.append({"cardDetailTables", {QStringLiteral("Lead with the options.\n- Compare them\n\n") + tables32x30(16000),
                                       AdvisoryMode::whatShouldISay}});
    for (const auto &[name, drag] : drags) {
        const QString size = drag.first.size() > 12000 ? QStringLiteral("/16000") : QString();
        benchmark::RegisterBenchmark((QStringLiteral("Views/PanelDrag/") + name + size).toStdString().c_str(),
                                     [drag = drag](benchmark::State &state) { Views_PanelDrag(state, drag.first, drag.second); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

} // namespace

BENCHMARK(Views_WideTableRender)->Name("Views/WideTableRender")->ArgName("columns")->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Views_DeepNestingTokenAppend)->Name("Views/DeepNestingTokenAppend")->Unit(benchmark::kMillisecond);
BENCHMARK(Views_CardTokenAppend)->Name("Views/CardTokenAppend")->Unit(benchmark::kMicrosecond);
BENCHMARK(Views_DocumentTokenAppend)->Name("Views/DocumentTokenAppend")->Unit(benchmark::kMicrosecond);
BENCHMARK(Views_StreamedCardToken)->Name("Views/StreamedCardToken")->ArgName("bytes")->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Views_TranscriptLineAppend)->Name("Views/TranscriptLineAppend")->ArgName("overlay")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
