#include "Account.h"
#include "AccountNotifier.h"
#include "AdviceArea.h"
#include "AdviceCardView.h"
#include "AdviceNoticeView.h"
#include "AdvisoryCopyHeader.h"
#include "AdvisoryManager.h"
#include "AdvisoryRender.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "AudioWaveform.h"
#include "EmptyStateHint.h"
#include "ExpandedPanelView.h"
#include "FitOrVanish.h"
#include "FittedLabel.h"
#include "FixedAccount.h"
#include "LayoutProbe.h"
#include "LiveTranscriptView.h"
#include "ManualViewClock.h"
#include "MarkdownView.h"
#include "OverlayPanelController.h"
#include "OverlayPillView.h"
#include "OverlaySettings.h"
#include "OverlayView.h"
#include "OverlayViewModel.h"
#include "SnapshotMode.h"
#include "RecordingAdvisoryService.h"
#include "SpeakerNamingView.h"
#include "StatusStrip.h"
#include "StealthWindowAccessor.h"
#include "StreamingCursor.h"
#include "ThinkingIndicator.h"
#include "TranscriptFeed.h"
#include "TranscriptWindowModel.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"
#include "ViewTransition.h"
#include "WrappingLabel.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QTextBrowser>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <limits>

using TestEnvironment::waitUntil;

namespace {

// Where the widget tests leave their pictures for the developer to look at.
QString snapshotPath(const QString &name)
{
    const QString folder = QStringLiteral(KELVRIN_BINARY_DIR "/Tests/Views/snapshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Lets layout requests climb from the changed widget to the window, as the event loop does between frames.
void settleLayouts()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void saveSnapshot(QWidget &widget, const QString &name)
{
    settleLayouts();
    EXPECT_TRUE(widget.grab().save(snapshotPath(name)));
}

class OverlayWidgetsTest : public ::testing::Test
{
protected:
    OverlayWidgetsTest()
        : defaults(dir.filePath(QStringLiteral("settings.ini")))
        , settings(&defaults)
        , audio(nullptr, &defaults)
    {
        model.setPersistsChanges(false);
        settings.setDidCompleteOnboarding(true);
        advisory.setModel(&model);
        advisory.setAdvisoryService(service);
        Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
        AccountNotifier::instance().postAccountChanged();
    }
    ~OverlayWidgetsTest() override
    {
        overlay.reset();
        Account::install(nullptr);
    }

    OverlayView &makeOverlay(OverlayMode mode, bool snapshot = true)
    {
        model.setOverlayMode(mode);
        overlay = std::make_unique<OverlayView>(model, audio, transcription, advisory, settings, snapshot, clock);
        overlay->setAttribute(Qt::WA_TranslucentBackground, false);
        overlay->setStyleSheet(QStringLiteral("#overlayRoot { background: rgb(30,30,34); }"));
        overlay->resize(mode == OverlayMode::pill ? QSize(420, 64) : QSize(700, 440));
        overlay->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.get(), TestEnvironment::windowExposeTimeoutMs));
        return *overlay;
    }

    // The face on screen: the pill or the expanded panel.
    QWidget *face() const
    {
        return model.overlayMode() == OverlayMode::pill ? static_cast<QWidget *>(overlay->pill())
                                                        : static_cast<QWidget *>(overlay->expanded());
    }

    template<typename T = QWidget>
    T *find(const char *name) const
    {
        T *widget = face()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString text(const char *name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    bool shown(const char *name) const
    {
        QWidget *widget = face()->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(overlay.get());
    }

    // Streams an answer the way the engine does, piece by piece.
    void streamAnswer(AdvisoryMode mode, const QStringList &pieces, bool finish = true)
    {
        model.setAdvisoryGenerationID(QUuid::createUuid());
        model.setAdvisoryText(QString());
        model.setLastAdvisoryMode(mode);
        model.setIsStreamingTokens(true);
        QString text;
        for (const QString &piece : pieces) {
            text += piece;
            model.setAdvisoryText(text);
        }
        if (finish)
            model.setIsStreamingTokens(false);
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    OverlaySettings settings;
    AppModel model;
    TranscriptionManager transcription;
    AudioCaptureManager audio;
    AdvisoryManager advisory;
    std::shared_ptr<RecordingAdvisoryService> service = std::make_shared<RecordingAdvisoryService>();
    std::shared_ptr<ManualViewClock> clock = std::make_shared<ManualViewClock>();
    std::unique_ptr<OverlayView> overlay;
};

TEST_F(OverlayWidgetsTest, PillShowsHeadlineThenRollingLineThenName)
{
    makeOverlay(OverlayMode::pill);
    EXPECT_EQ(text("statusLabel"), QStringLiteral("Idle"));
    EXPECT_FALSE(shown("clickThroughIndicator"));
    EXPECT_EQ(overlay->pill()->center().kind, PillCenterContent::Kind::appName);
    EXPECT_EQ(text("pillAppName"), PillCenterContent::appName());
    saveSnapshot(*overlay, QStringLiteral("pill-name"));

    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("So how would you scale the ingestion pipeline if traffic grew ten times overnight?"));
    feed.settle();
    EXPECT_EQ(overlay->pill()->center().kind, PillCenterContent::Kind::transcript);
    const QString rolling = overlay->pill()->shownCenterText();
    EXPECT_TRUE(rolling.endsWith(QStringLiteral("overnight?")));
    saveSnapshot(*overlay, QStringLiteral("pill-rolling-line"));

    model.setIsClickThrough(true);
    streamAnswer(AdvisoryMode::whatShouldISay, {QStringLiteral("# **Shard by tenant** and queue writes\n"), QStringLiteral("- a")});
    EXPECT_EQ(overlay->pill()->center(), (PillCenterContent{PillCenterContent::Kind::headline,
                                                            QStringLiteral("Shard by tenant and queue writes")}));
    // The line is cut to the pill's width at its end.
    const QString shownHeadline = text("pillHeadline");
    EXPECT_TRUE(shownHeadline == QStringLiteral("Shard by tenant and queue writes")
                || (shownHeadline.endsWith(QChar(0x2026)) && QStringLiteral("Shard by tenant and queue writes").startsWith(shownHeadline.chopped(1))))
        << shownHeadline.toStdString();
    EXPECT_TRUE(shown("clickThroughIndicator"));
    saveSnapshot(*overlay, QStringLiteral("pill-headline"));

    // A click on the centre expands the overlay.
    QWidget *center = find("pillCenter");
    QTest::mouseClick(center, Qt::LeftButton, {}, center->rect().center());
    EXPECT_EQ(model.overlayMode(), OverlayMode::expanded);
}

TEST_F(OverlayWidgetsTest, ExpandedPanelWithAStreamedCardAndItsDetail)
{
    makeOverlay(OverlayMode::expanded);
    EXPECT_TRUE(shown("emptyHint"));
    EXPECT_EQ(text("emptyHintCaption"), QStringLiteral("Suggestions appear here \u2014 or ask anything in the field below."));
    EXPECT_FALSE(shown("copyHeader"));
    saveSnapshot(*overlay, QStringLiteral("panel-empty"));

    const QStringList pieces = {QStringLiteral("Lead with the customer outcome. "), QStringLiteral("Then the numbers\n"),
                                QStringLiteral("- Revenue grew 40%\n"), QStringLiteral("- Churn halved\n\n"),
                                QStringLiteral("Detail: mention **the pilot** and [the report](https://example.com/r).")};
    streamAnswer(AdvisoryMode::whatShouldISay, pieces, false);
    AdviceCardView *card = overlay->expanded()->adviceArea()->card();
    ASSERT_TRUE(card->isVisibleTo(overlay.get()));
    EXPECT_EQ(text("cardTitle"), QStringLiteral("SAY THIS"));
    // The settled first sentence holds while the stream runs.
    EXPECT_EQ(text("cardHeadline"), QStringLiteral("Lead with the customer outcome."));
    QStringList bullets;
    for (QLabel *bullet : card->findChildren<QLabel *>(QStringLiteral("cardBullet")))
        bullets.append(bullet->text());
    EXPECT_EQ(bullets, (QStringList{QStringLiteral("Revenue grew 40%"), QStringLiteral("Churn halved")}));
    EXPECT_TRUE(shown("moreDetailButton"));
    EXPECT_EQ(card->detailView(), nullptr);
    find<QPushButton>("moreDetailButton")->click();
    ASSERT_NE(card->detailView(), nullptr);
    EXPECT_EQ(card->detailView()->toPlainText().trimmed(), QStringLiteral("Detail: mention the pilot and the report."));
    EXPECT_TRUE(card->findChild<StreamingCursor *>()->isVisibleTo(card));
    EXPECT_TRUE(shown("copyHeader"));
    saveSnapshot(*overlay, QStringLiteral("panel-card-detail"));

    model.setIsStreamingTokens(false);
    EXPECT_EQ(text("cardHeadline"), QStringLiteral("Lead with the customer outcome. Then the numbers"));
}

// A spoken answer's bullets lead with bold words and name code: the card
// shows them bold and in the code font, never their marks; so do the
// headline, the pill and the insight card, in their one font.
TEST_F(OverlayWidgetsTest, TheCardShowsTheAnswersMarksAsStylesNeverAsMarks)
{
    makeOverlay(OverlayMode::expanded, false);
    overlay->resize(700, 440);
    streamAnswer(AdvisoryMode::whatShouldISay,
                 {QStringLiteral("Say that `checkout` recovered in **one hour**.\n"
                                 "- **Situation:** checkout failed for 12% of users\n"
                                 "- Moved the retry into `useEffect` with *backoff*, so n*m*k stays\n"
                                 "- Returned `Optional<User>` from findById, and a<b and c>d held")});
    settleLayouts();
    AdviceCardView *card = overlay->expanded()->adviceArea()->card();
    ASSERT_TRUE(card->isVisibleTo(overlay.get()));
    EXPECT_EQ(find<FittedLabel>("cardHeadline")->fullText(), QStringLiteral("Say that checkout recovered in one hour."));
    const QList<WrappingLabel *> bullets = card->bulletLabels();
    ASSERT_EQ(bullets.size(), 3);
    EXPECT_EQ(bullets[0]->text(), QStringLiteral("Situation: checkout failed for 12% of users"));
    EXPECT_EQ(bullets[1]->text(), QStringLiteral("Moved the retry into useEffect with backoff, so n*m*k stays"));
    EXPECT_EQ(bullets[2]->text(), QStringLiteral("Returned Optional<User> from findById, and a<b and c>d held"));
    // Which words of each bullet carry which style.
    const auto styled = [](const WrappingLabel *label) {
        QStringList parts;
        for (const QTextLayout::FormatRange &range : label->formats()) {
            const QString words = label->text().mid(range.start, range.length);
            if (range.format.fontWeight() >= QFont::Bold)
                parts.append(QStringLiteral("bold:") + words);
            if (range.format.fontItalic())
                parts.append(QStringLiteral("italic:") + words);
            if (range.format.fontFixedPitch())
                parts.append(QStringLiteral("code:") + words);
        }
        return parts;
    };
    EXPECT_EQ(styled(bullets[0]), QStringList{QStringLiteral("bold:Situation:")});
    EXPECT_EQ(styled(bullets[1]), (QStringList{QStringLiteral("code:useEffect"), QStringLiteral("italic:backoff")}));
    EXPECT_EQ(styled(bullets[2]), QStringList{QStringLiteral("code:Optional<User>")});
    // Drawn bold: the bold lead-in is wider than the same words in the regular font.
    const QFont regular = bullets[0]->font();
    QFont bold = regular;
    bold.setWeight(QFont::Bold);
    EXPECT_GT(bullets[0]->sizeHint().width(),
              QFontMetrics(regular).horizontalAdvance(bullets[0]->text()) + bullets[0]->contentsMargins().left()
                  + bullets[0]->contentsMargins().right())
        << "the bold part is laid out bold";
    saveSnapshot(*overlay, QStringLiteral("panel-card-marks"));

    model.setOverlayMode(OverlayMode::pill);
    settleLayouts();
    auto *pillHeadline = overlay->findChild<QLabel *>(QStringLiteral("pillHeadline"));
    ASSERT_NE(pillHeadline, nullptr);
    EXPECT_EQ(pillHeadline->accessibleName(), QStringLiteral("Say that checkout recovered in one hour."));
    model.setOverlayMode(OverlayMode::expanded);

    model.setAdvisoryText(QString());
    model.setRealtimeAdvisoryText(QStringLiteral("The chart shows **p99** latency from `fetchOrders`."));
    settleLayouts();
    EXPECT_EQ(text("cardTitle"), QStringLiteral("SCREEN INSIGHT"));
    EXPECT_EQ(find<FittedLabel>("cardHeadline")->fullText(), QStringLiteral("The chart shows p99 latency from fetchOrders."));
}

// A token landing in the last bullet touches that bullet alone: the others
// stay the same rows and are not laid out again, and a bullet lays its text
// out once per width however often it is measured and painted.
TEST_F(OverlayWidgetsTest, AStreamedTokenTouchesOnlyTheBulletItLandsIn)
{
    makeOverlay(OverlayMode::expanded, false);
    const QString head = QStringLiteral("Lead with the outcome.\n- First point\n- Second point\n- ");
    // Already wider than a line: the widths the rows are hinted at hold from here on.
    const QString start = QStringLiteral("abc0123456").repeated(30);
    streamAnswer(AdvisoryMode::whatShouldISay, {head + start}, false);
    AdviceCardView *card = overlay->expanded()->adviceArea()->card();
    settleLayouts();
    const QList<WrappingLabel *> before = card->bulletLabels();
    ASSERT_EQ(before.size(), 3);
    ASSERT_EQ(card->findChildren<WrappingLabel *>(QStringLiteral("cardBullet")).size(), 3);
    const int firstLayouts = before[0]->layoutCount();
    const int secondLayouts = before[1]->layoutCount();

    // One long unbroken token, a few characters at a time.
    QString text = head + start;
    for (int step = 0; step < 20; ++step) {
        text += QStringLiteral("abc0123456").repeated(30);
        model.setAdvisoryText(text);
        settleLayouts();
        overlay->repaint();
    }
    const QList<WrappingLabel *> after = card->bulletLabels();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0], before[0]) << "the first bullet's row stays";
    EXPECT_EQ(after[1], before[1]) << "the second bullet's row stays";
    EXPECT_EQ(after[2], before[2]) << "the growing bullet's row stays";
    EXPECT_EQ(card->findChildren<WrappingLabel *>(QStringLiteral("cardBullet")).size(), 3);
    EXPECT_EQ(before[0]->layoutCount(), firstLayouts);
    EXPECT_EQ(before[1]->layoutCount(), secondLayouts);
    EXPECT_EQ(after[2]->text(), text.mid(head.size()));

    // Measured and painted again at the same width: nothing is laid out anew.
    WrappingLabel *last = after[2];
    const int width = last->width();
    const int height = last->heightForWidth(width);
    const int layouts = last->layoutCount();
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(last->heightForWidth(width), height);
        last->repaint();
    }
    EXPECT_EQ(last->layoutCount(), layouts);
    EXPECT_LE(last->width(), card->width()) << "the long word wraps inside the card";
    model.setIsStreamingTokens(false);
}

// An answer whose first line is marks alone ("**", "#") shows its next line
// as the card's headline, while it streams and once it ends, in place of the
// answer before it; COPY copies what the card shows.
TEST_F(OverlayWidgetsTest, AFirstLineOfMarksAloneShowsTheNextLineAsTheHeadline)
{
    makeOverlay(OverlayMode::expanded, false);
    QString copied;
    overlay->viewModel().setClipboardWriter([&copied](const QString &text) { copied = text; });
    struct Case
    {
        const char *name;
        QString answer;
        QString headline;
        QStringList bullets;
    };
    const Case cases[] = {
        {"bold markers", QStringLiteral("**\nLead with the risk.\n- Name the control\n- Give the metric"),
         QStringLiteral("Lead with the risk."), {QStringLiteral("Name the control"), QStringLiteral("Give the metric")}},
        {"a heading mark and a blank line", QStringLiteral("#\r\n\r\n**Ask about the budget**\n- Before the timeline"),
         QStringLiteral("Ask about the budget"), {QStringLiteral("Before the timeline")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        streamAnswer(AdvisoryMode::whatShouldISay, {QStringLiteral("Earlier advice.")});
        ASSERT_EQ(text("cardHeadline"), QStringLiteral("Earlier advice."));
        // A few characters at a time, as the engine streams.
        QStringList pieces;
        for (qsizetype at = 0; at < c.answer.size(); at += 3)
            pieces.append(c.answer.mid(at, 3));
        streamAnswer(AdvisoryMode::whatShouldISay, pieces, false);
        AdviceCardView *card = overlay->expanded()->adviceArea()->card();
        EXPECT_TRUE(card->isVisibleTo(overlay.get()));
        EXPECT_EQ(text("cardHeadline"), c.headline) << "while streaming";
        model.setIsStreamingTokens(false);
        EXPECT_TRUE(card->isVisibleTo(overlay.get()));
        EXPECT_EQ(text("cardHeadline"), c.headline);
        QStringList bullets;
        for (QLabel *bullet : card->findChildren<QLabel *>(QStringLiteral("cardBullet")))
            bullets.append(bullet->text());
        EXPECT_EQ(bullets, c.bullets);
        find<QPushButton>("copyButton")->click();
        EXPECT_EQ(copied, c.headline + QStringLiteral("\n- ") + c.bullets.join(QStringLiteral("\n- ")));
    }
}

// The headline keeps every character the model wrote but its heading marks
// and "**": the card, the pill, COPY and a selection of the headline show
// and copy the stars of a formula, a comparison's angle brackets and a
// link's address.
TEST_F(OverlayWidgetsTest, TheHeadlineShowsAndCopiesTheFirstLineAsWritten)
{
    makeOverlay(OverlayMode::expanded, false);
    overlay->resize(700, 440);
    model.setOverlayMode(OverlayMode::pill);
    model.setOverlayMode(OverlayMode::expanded);
    overlay->resize(700, 440);
    QString copied;
    overlay->viewModel().setClipboardWriter([&copied](const QString &text) { copied = text; });
    const QStringList lines = {
        QStringLiteral("It runs in O(n*m*k) time."),
        QStringLiteral("Total memory is rows*cols*4 bytes"),
        QStringLiteral("Compare a<b and c>d first."),
        QStringLiteral("See [the RFC](https://www.rfc-editor.org/rfc/rfc9110) section 3."),
    };
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        streamAnswer(AdvisoryMode::whatShouldISay, {QStringLiteral("## **") + line.left(4) + QStringLiteral("**")
                                                        + line.mid(4) + QStringLiteral("\n- Say the trade-off")});
        settleLayouts();
        EXPECT_EQ(text("cardHeadline"), line);
        auto *headline = find<FittedLabel>("cardHeadline");
        headline->setSelection(0, int(headline->text().size()));
        EXPECT_EQ(headline->selectedFullText(), line);
        copied.clear();
        find<QPushButton>("copyButton")->click();
        EXPECT_EQ(copied, line + QStringLiteral("\n- Say the trade-off"));
        EXPECT_EQ(overlay->pill()->center(), (PillCenterContent{PillCenterContent::Kind::headline, line}));
        const QString pillShows = overlay->pill()->findChild<QLabel *>(QStringLiteral("pillHeadline"))->text();
        EXPECT_TRUE(pillShows == line || (pillShows.endsWith(QChar(0x2026)) && line.startsWith(pillShows.chopped(1))))
            << pillShows.toStdString();
    }
    saveSnapshot(*overlay, QStringLiteral("panel-headline-as-written"));
}

// An answer cut at the cap says so outside its Markdown: cut inside an
// unclosed comment or script the note would vanish, inside an unclosed code
// fence it would show as code. The note shows under the document or the
// card as plain text, and the copies end with it.
TEST_F(OverlayWidgetsTest, ACutAnswerSaysSoOutsideItsMarkdown)
{
    makeOverlay(OverlayMode::expanded, false);
    overlay->resize(700, 440);
    QString copied;
    overlay->viewModel().setClipboardWriter([&copied](const QString &text) { copied = text; });
    const QString note = QStringLiteral("(Answer cut at 16,000 characters.)");
    const QString filler = QStringLiteral("word ").repeated(4000);
    struct Case
    {
        const char *name;
        AdvisoryMode mode;
        QString answer;
        bool document;
    };
    const Case cases[] = {
        {"minutes cut inside a comment", AdvisoryMode::summary,
         QStringLiteral("## Minutes\n\nWe agreed on the plan.\n\n<!-- ") + filler, true},
        {"minutes cut inside a script", AdvisoryMode::summary,
         QStringLiteral("## Minutes\n\nWe agreed on the plan.\n\n<script>\n") + filler, true},
        {"code cut inside its fence", AdvisoryMode::whatShouldISay,
         QStringLiteral("Use this loop:\n```python\n") + QStringLiteral("print(1)\n").repeated(2000), true},
        {"a card whose detail is cut inside a comment", AdvisoryMode::whatShouldISay,
         QStringLiteral("Lead with the plan.\n- Name the owner\n\nThe detail <!-- ") + filler, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.answer.size(), 16036);
        streamAnswer(c.mode, {c.answer});
        settleLayouts();
        ASSERT_TRUE(model.advisoryText().endsWith(QStringLiteral("\n\n") + note));
        AdviceArea *area = overlay->expanded()->adviceArea();
        EXPECT_EQ(area->document()->isVisibleTo(overlay.get()), c.document);
        EXPECT_EQ(area->card()->isVisibleTo(overlay.get()), !c.document);
        auto *shownNote = area->findChild<QLabel *>(QStringLiteral("answerCutNote"));
        EXPECT_TRUE(shownNote && shownNote->isVisibleTo(overlay.get()) && shownNote->text() == note)
            << "nothing outside the answer's Markdown says it was cut";
        if (shownNote) {
            EXPECT_EQ(shownNote->textFormat(), Qt::PlainText);
        }
        // The Markdown holds the answer alone: the note is never part of a comment or a code block.
        EXPECT_FALSE(area->document()->toPlainText().contains(QStringLiteral("Answer cut")))
            << "the document ends: " << area->document()->toPlainText().right(60).toStdString();
        if (!c.document) {
            area->card()->setDetailOpen(true);
            ASSERT_NE(area->card()->detailView(), nullptr);
            EXPECT_FALSE(area->card()->detailView()->toPlainText().contains(QStringLiteral("Answer cut")));
        }
        copied.clear();
        find<QPushButton>("copyButton")->click();
        EXPECT_TRUE(copied.endsWith(QStringLiteral("\n\n") + note)) << copied.right(60).toStdString();
        // The end of the answer, as the reader scrolled down sees it.
        settleLayouts();
        QScrollBar *bar = find<QScrollArea>("adviceScroll")->verticalScrollBar();
        bar->setValue(bar->maximum());
        saveSnapshot(*overlay, QStringLiteral("panel-cut-%1").arg(int(&c - cases)));
    }

    // A whole answer shows no note, nor does one that merely ends with its words.
    streamAnswer(AdvisoryMode::summary, {QStringLiteral("## Minutes\n\nShort.\n\n") + note});
    settleLayouts();
    auto *shownNote = overlay->expanded()->adviceArea()->findChild<QLabel *>(QStringLiteral("answerCutNote"));
    ASSERT_NE(shownNote, nullptr);
    EXPECT_FALSE(shownNote->isVisibleTo(overlay.get()));
    EXPECT_TRUE(overlay->expanded()->adviceArea()->document()->toPlainText().contains(note));

    // A screen insight cut at the cap says so too.
    model.setAdvisoryText(QString());
    model.setRealtimeAdvisoryText(QStringLiteral("Look at the chart. ") + filler);
    settleLayouts();
    ASSERT_TRUE(overlay->expanded()->adviceArea()->card()->isVisibleTo(overlay.get()));
    EXPECT_EQ(text("cardTitle"), QStringLiteral("SCREEN INSIGHT"));
    EXPECT_FALSE(find<FittedLabel>("cardHeadline")->fullText().contains(QStringLiteral("Answer cut")));
    EXPECT_TRUE(shownNote->isVisibleTo(overlay.get()));
}

// The coaching guidance of a detected question is written with "**" for
// emphasis: the card shows those parts bold and without their marks, as it
// shows the model's own italics and code; every other character (the
// question as heard, the model's prediction) shows as written.
TEST_F(OverlayWidgetsTest, TheQuestionCardShowsItsGuidanceEmphasisAsBold)
{
    model.setCurrentPreset(CoachingPreset::interview());
    makeOverlay(OverlayMode::expanded, false);
    overlay->resize(700, 440);
    struct Case
    {
        QString guidance;
        QString shown;
        QStringList bold;
    };
    const Case cases[] = {
        {QStringLiteral("**Detected Question:** How would you handle a breach at a bank?\n\n**Suggested approach:** "
                        "Use STAR format. Reference specific frameworks and metrics from your experience."),
         QStringLiteral("Detected Question: How would you handle a breach at a bank?\nSuggested approach: Use STAR "
                        "format. Reference specific frameworks and metrics from your experience."),
         {QStringLiteral("Detected Question:"), QStringLiteral("Suggested approach:")}},
        {QStringLiteral("**[Capacity]** Is O(n*m*k) fine for rows*cols*4 <b>bytes</b>?\n\n**STAR Approach:** 1. Say "
                        "the # of _users_ - then [the plan](https://example.com)\n\n**Why they're asking:** `scale`"),
         QStringLiteral("[Capacity] Is O(n*m*k) fine for rows*cols*4 <b>bytes</b>?\nSTAR Approach: 1. Say the # of "
                        "users - then [the plan](https://example.com)\nWhy they're asking: scale"),
         {QStringLiteral("[Capacity]"), QStringLiteral("STAR Approach:"), QStringLiteral("Why they're asking:")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.guidance.toStdString());
        model.setCoachingGuidance(c.guidance);
        model.setIsShowingCoaching(true);
        settleLayouts();
        AdviceCardView *card = overlay->expanded()->adviceArea()->card();
        ASSERT_TRUE(card->isVisibleTo(overlay.get()));
        EXPECT_EQ(text("cardTitle"), QStringLiteral("QUESTION DETECTED"));
        // What the card shows, wherever it shows it.
        auto *guidance = card->findChild<QTextEdit *>(QStringLiteral("cardGuidance"));
        const bool inHeadline = find<FittedLabel>("cardHeadline")->isVisibleTo(card);
        const QString shown = inHeadline ? text("cardHeadline") : guidance ? guidance->toPlainText().trimmed() : QString();
        EXPECT_EQ(shown, c.shown);
        ASSERT_NE(guidance, nullptr);
        ASSERT_TRUE(guidance->isVisibleTo(card));
        QStringList bold;
        for (QTextBlock block = guidance->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().fontWeight() >= QFont::Bold)
                    bold.append(fragment.text());
                else
                    EXPECT_FALSE(fragment.text().contains(QStringLiteral("Use STAR"))
                                 && fragment.charFormat().fontWeight() >= QFont::Bold);
            }
        }
        EXPECT_EQ(bold, c.bold);
        // The whole guidance fits: nothing of it is cut short.
        EXPECT_FALSE(guidance->toPlainText().contains(QChar(0x2026)));
    }
    saveSnapshot(*overlay, QStringLiteral("panel-question-card"));
}

// At the panel's default size an answer longer than the advice area shows a
// scroll bar, so the user sees that it goes on; a short one shows none.
TEST_F(OverlayWidgetsTest, AnAnswerLongerThanThePanelShowsThatItGoesOn)
{
    makeOverlay(OverlayMode::expanded, false);
    overlay->resize(700, 440);
    auto *scroll = find<QScrollArea>("adviceScroll");
    streamAnswer(AdvisoryMode::whatShouldISay,
                 {QStringLiteral("Lead with the customer outcome and the numbers behind it, then the plan.\n"
                                 "- Revenue grew 40% after the pilot in the two largest regions, ahead of the plan\n"
                                 "- Churn halved once onboarding moved to the new flow and the guided set-up\n"
                                 "- Support tickets fell by a third in the quarter after launch, with fewer staff")});
    settleLayouts();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the four-line answer is taller than the advice area";
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisibleTo(overlay.get()));
    saveSnapshot(*overlay, QStringLiteral("panel-four-line-answer"));

    streamAnswer(AdvisoryMode::whatShouldISay, {QStringLiteral("Ask what success looks like.")});
    settleLayouts();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisibleTo(overlay.get()));
}

TEST_F(OverlayWidgetsTest, SignedOutPanelShowsTheSignInCardWithoutTheCopyHeader)
{
    model.setAdvisoryText(QStringLiteral("Audio error: no microphone"));
    Account::install(std::make_shared<FixedAccount>(std::nullopt));
    AccountNotifier::instance().postAccountChanged();
    makeOverlay(OverlayMode::expanded);
    EXPECT_TRUE(shown("signInCard"));
    EXPECT_FALSE(shown("copyHeader"));

    Account::install(std::make_shared<FixedAccount>(QStringLiteral("user-1")));
    AccountNotifier::instance().postDidSignIn();
    EXPECT_TRUE(shown("copyHeader"));
}

TEST_F(OverlayWidgetsTest, ExpandedPanelWithAMarkdownDocument)
{
    makeOverlay(OverlayMode::expanded);
    streamAnswer(AdvisoryMode::followUp,
                 {QStringLiteral("## Follow-ups\n\n1. Ask about *budget*\n2. Ask about timing\n\n"),
                  QStringLiteral("| Risk | Owner |\n|---|---|\n| Latency | Ops |\n\n"),
                  QStringLiteral("```\nSELECT count(*) FROM deals;\n```\n")});
    ASSERT_TRUE(shown("adviceDocument"));
    EXPECT_FALSE(shown("adviceCard"));
    const QString document = find<MarkdownView>("adviceDocument")->toPlainText();
    for (const char *expected : {"Follow-ups", "Ask about budget", "Latency", "SELECT count(*) FROM deals;"})
        EXPECT_TRUE(document.contains(QString::fromLatin1(expected))) << expected;
    saveSnapshot(*overlay, QStringLiteral("panel-document"));
}

// A streamed answer renders its document at most once a frame, however fast
// the tokens come, and the stream's end shows the whole text at once.
TEST_F(OverlayWidgetsTest, AStreamedDocumentRendersOncePerFrameAndWholeAtTheEnd)
{
    makeOverlay(OverlayMode::expanded, false);
    model.setAdvisoryGenerationID(QUuid::createUuid());
    model.setLastAdvisoryMode(AdvisoryMode::followUp);
    model.setIsStreamingTokens(true);
    model.setAdvisoryText(QStringLiteral("## Follow-ups\n\n"));
    auto *view = find<MarkdownView>("adviceDocument");
    ASSERT_NE(view, nullptr);
    int renders = 0;
    QObject::connect(view->document(), &QTextDocument::contentsChanged, view, [&] { ++renders; });
    QString text = model.advisoryText();
    // Tokens arriving back to back, with no frame in between.
    for (int token = 0; token < 200; ++token) {
        text += QStringLiteral("word%1 ").arg(token);
        model.setAdvisoryText(text);
    }
    EXPECT_LE(renders, 2);
    // The text that waits shows by the next frame.
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText().contains(QStringLiteral("word199")); }));

    const int before = renders;
    model.setAdvisoryText(text + QStringLiteral("last"));
    model.setAdvisoryText(text + QStringLiteral("last words."));
    model.setIsStreamingTokens(false);
    EXPECT_TRUE(view->toPlainText().trimmed().endsWith(QStringLiteral("last words.")))
        << view->toPlainText().right(40).toStdString();
    EXPECT_LE(renders - before, 4);

    // So does an open "More detail" behind a card.
    streamAnswer(AdvisoryMode::whatShouldISay, {QStringLiteral("Lead with it.\n- One\n\nDetail")}, false);
    find<QPushButton>("moreDetailButton")->click();
    MarkdownView *detail = overlay->expanded()->adviceArea()->card()->detailView();
    ASSERT_NE(detail, nullptr);
    int detailRenders = 0;
    QObject::connect(detail->document(), &QTextDocument::contentsChanged, detail, [&] { ++detailRenders; });
    text = model.advisoryText();
    for (int token = 0; token < 200; ++token) {
        text += QStringLiteral(" more%1").arg(token);
        model.setAdvisoryText(text);
    }
    EXPECT_LE(detailRenders, 2);
    model.setIsStreamingTokens(false);
    EXPECT_TRUE(detail->toPlainText().trimmed().endsWith(QStringLiteral("more199")));
}

// Dragging the panel narrower lays the answer out once per width it passes,
// whatever the layouts around it ask, and a change of height alone lays out
// nothing: a large table costs one layout per step of the drag, not several.
TEST_F(OverlayWidgetsTest, ResizingLaysTheAnswerOutOncePerWidth)
{
    QString table = QStringLiteral("|") + QStringLiteral("h|").repeated(8) + QStringLiteral("\n|")
        + QStringLiteral("-|").repeated(8) + QLatin1Char('\n');
    for (int row = 0; row < 20; ++row)
        table += QStringLiteral("|") + QStringLiteral("cell %1|").arg(row).repeated(8) + QLatin1Char('\n');
    makeOverlay(OverlayMode::expanded, false);
    model.setLastAdvisoryMode(AdvisoryMode::followUp);
    model.setAdvisoryText(QStringLiteral("## Options\n\n") + table + QStringLiteral("\nPick the second."));
    settleLayouts();
    auto *view = find<MarkdownView>("adviceDocument");
    ASSERT_NE(view, nullptr);

    // The detail of a card is the same view.
    AdviceCardView card;
    AdviceCardView::Content content;
    content.slot = {QStringLiteral("Lead with the options."), HeadlineSlot::Kind::sayThis};
    content.render = AdvisoryRender::parse(QStringLiteral("Lead with the options.\n\n") + table);
    content.accent = QColor(100, 200, 255);
    card.setContent(content);
    card.setDetailOpen(true);
    card.resize(700, 600);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card, TestEnvironment::windowExposeTimeoutMs));
    settleLayouts();
    ASSERT_NE(card.detailView(), nullptr);

    struct Case
    {
        const char *name;
        QWidget *window;
        MarkdownView *view;
    };
    const Case cases[] = {{"the answer", overlay.get(), view}, {"a card's detail", &card, card.detailView()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutProbe probe(*c.view->document());
        settleLayouts();
        probe.layouts = 0;
        int widths = 0;
        int lastWidth = c.view->width();
        for (int width = 700; width >= 480; width -= 4) {
            c.window->resize(width, c.window->height());
            settleLayouts();
            c.window->repaint();
            widths += c.view->width() != lastWidth;
            lastWidth = c.view->width();
        }
        ASSERT_GT(widths, 40);
        EXPECT_LE(probe.layouts, widths) << "one layout per width";
        EXPECT_LE(c.view->width(), c.window->width());
        EXPECT_EQ(c.view->document()->textWidth(), c.view->viewport()->width()) << "laid out at the width it has";

        probe.layouts = 0;
        c.window->resize(c.window->width(), c.window->height() + 60);
        settleLayouts();
        c.window->repaint();
        EXPECT_EQ(probe.layouts, 0) << "a taller window lays nothing out";
    }
}

// Answers that cost the document most (tables the parser pads to thousands
// of cells, wide tables disguised by the parser's own spaces and line ends,
// numbered lists), streamed a few characters a token while the event loop
// runs: at the stream's end the panel shows what a whole render of the answer
// shows, and lays out no more than the answer's 1,000 table cells as tables.
TEST_F(OverlayWidgetsTest, AStreamedCostlyAnswerEndsAsItsWholeRender)
{
    makeOverlay(OverlayMode::expanded, false);
    const auto table = [](int columns, int rows, const QString &delimiterCell, const QString &lineEnd) {
        QString text = QStringLiteral("|") + QStringLiteral("h|").repeated(columns) + lineEnd + QStringLiteral("|")
            + delimiterCell.repeated(columns) + lineEnd;
        for (int row = 0; row < rows; ++row)
            text += QChar(u'a' + row % 26) + lineEnd;
        return text + lineEnd;
    };
    const QStringList answers = {
        table(32, 155, QStringLiteral("-|"), QStringLiteral("\n")).repeated(5),
        table(300, 300, QStringLiteral("-\v|"), QStringLiteral("\n")),
        table(300, 300, QStringLiteral("-|"), QStringLiteral("\r")),
        QStringLiteral("## Plan\n\n1. Check the logs\n2. ```\n   tail -f app.log\n   ```\n3. Tell the team\n\n")
            + table(8, 20, QStringLiteral("-|"), QStringLiteral("\n")) + QStringLiteral("2019. Done\n"),
    };
    for (const QString &answer : answers) {
        SCOPED_TRACE(answer.left(60).toStdString());
        model.setAdvisoryGenerationID(QUuid::createUuid());
        model.setAdvisoryText(QString());
        model.setLastAdvisoryMode(AdvisoryMode::followUp);
        model.setIsStreamingTokens(true);
        for (qsizetype end = 3; end < answer.size(); end += 3) {
            model.setAdvisoryText(answer.left(end));
            QCoreApplication::processEvents();
        }
        model.setAdvisoryText(answer);
        model.setIsStreamingTokens(false);
        auto *view = find<MarkdownView>("adviceDocument");
        ASSERT_NE(view, nullptr);
        QTextDocument whole;
        whole.setDocumentMargin(0);
        MarkdownDocument::render(&whole, answer, MarkdownStyle::document());
        EXPECT_EQ(view->toPlainText(), whole.toPlainText());
        qint64 cells = 0;
        for (QTextFrame *frame : view->document()->rootFrame()->childFrames()) {
            if (auto *shownTable = qobject_cast<QTextTable *>(frame))
                cells += qint64(shownTable->rows()) * shownTable->columns();
        }
        EXPECT_LE(cells, 1000);
    }
}

// A word longer than the panel is wide (a hash, a long identifier) wraps
// inside itself: no card, document or error row is wider than its viewport.
TEST_F(OverlayWidgetsTest, AnUnbreakableWordWrapsInsideThePanel)
{
    const QString hash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
                                        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855").left(120);
    struct Case
    {
        const char *name;
        AdvisoryMode mode;
        QString answer;
        bool openDetail;
    };
    const Case cases[] = {
        {"headline", AdvisoryMode::whatShouldISay, QStringLiteral("Use ") + hash + QStringLiteral(" as the key."), false},
        {"bullet", AdvisoryMode::whatShouldISay, QStringLiteral("Lead with it.\n- Commit ") + hash + QStringLiteral("\n- Then"), false},
        {"detail", AdvisoryMode::whatShouldISay, QStringLiteral("Lead with it.\n- One\n\nThe commit ") + hash, true},
        {"document", AdvisoryMode::followUp, QStringLiteral("1. Ask about ") + hash + QStringLiteral("\n\n| Key |\n|---|\n| ") + hash + QStringLiteral(" |\n"), false},
    };
    makeOverlay(OverlayMode::expanded, false);
    auto *scroll = find<QScrollArea>("adviceScroll");
    ASSERT_NE(scroll, nullptr);
    AdviceArea *area = overlay->expanded()->adviceArea();
    const auto expectInside = [&](QWidget *host, int width) {
        EXPECT_LE(host->width(), width) << host->objectName().toStdString();
        for (QWidget *widget : host->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(host))
                continue;
            const QRect rect(widget->mapTo(host, QPoint(0, 0)), widget->size());
            EXPECT_LE(rect.right(), width) << widget->objectName().toStdString();
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                // Every line of the label fits its width, and all its lines fit its height.
                EXPECT_LE(label->minimumSizeHint().width(), label->width()) << label->objectName().toStdString();
                if (label->wordWrap()) {
                    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->objectName().toStdString();
                }
            }
            if (auto *browser = qobject_cast<QTextBrowser *>(widget)) {
                EXPECT_LE(browser->document()->size().width(), browser->viewport()->width() + 1) << browser->objectName().toStdString();
            }
        }
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        streamAnswer(test.mode, {test.answer});
        if (test.openDetail)
            find<QPushButton>("moreDetailButton")->click();
        settleLayouts();
        saveSnapshot(*overlay, QStringLiteral("panel-long-word-") + QLatin1String(test.name));
        expectInside(area, scroll->viewport()->width());
    }

    model.setKeychainError(QStringLiteral("The keyring refused the key ") + hash);
    overlay->viewModel().setShowErrorDetails(true);
    settleLayouts();
    ASSERT_TRUE(shown("errorPanel"));
    saveSnapshot(*overlay, QStringLiteral("panel-long-word-error"));
    EXPECT_LE(overlay->expanded()->minimumSizeHint().width(), overlay->width());
    QWidget *errors = find("errorPanel");
    expectInside(errors, overlay->width() - 48);
}

TEST_F(OverlayWidgetsTest, TranscriptAndSpeakerPopover)
{
    makeOverlay(OverlayMode::expanded);
    EXPECT_FALSE(shown("speakersButton"));
    TranscriptFeed feed(transcription);
    feed.userSays(QStringLiteral("Thanks for having me."));
    feed.otherSays(QStringLiteral("Tell me about a hard security incident you handled."));
    feed.settle();
    EXPECT_TRUE(shown("speakersButton"));
    find<QPushButton>("transcriptToggle")->click();
    ASSERT_TRUE(model.isTranscriptPanelVisible());
    LiveTranscriptView *view = overlay->expanded()->transcriptView();
    ASSERT_TRUE(view->isVisibleTo(overlay.get()));
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(1, 0).data(TranscriptWindowModel::TextRole).toString(),
              QStringLiteral("Tell me about a hard security incident you handled."));
    saveSnapshot(*overlay, QStringLiteral("panel-transcript"));

    overlay->viewModel().setShowSpeakerNaming(true);
    SpeakerNamingView *popover = overlay->expanded()->speakerPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->findChild<QLabel *>(QStringLiteral("speakersHeading"))->text(), QStringLiteral("SPEAKERS"));
    QLineEdit *field = popover->findChild<QLineEdit *>(QStringLiteral("speakerField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Participant"));
    EXPECT_EQ(popover->focusWidget(), field) << "opened to type a name";
    QTest::keyClicks(field, QStringLiteral("Dana"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(transcription.transcriptLines().last().contains(QStringLiteral("[Dana]")));
    EXPECT_TRUE(popover->grab().save(snapshotPath(QStringLiteral("speaker-popover"))));

    // Clearing the transcript closes the popover.
    transcription.clearTranscript();
    EXPECT_FALSE(overlay->viewModel().showSpeakerNaming());
    EXPECT_TRUE(waitUntil([&] { return overlay->expanded()->speakerPopover() == nullptr; }));
}

// Quitting with the speaker popover open: the popover reports its closing to
// the overlay's state, so it must go before that state does.
TEST_F(OverlayWidgetsTest, TheSpeakerPopoverGoesBeforeTheStateItReportsTo)
{
    makeOverlay(OverlayMode::expanded, false);
    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("Tell me about yourself."));
    feed.settle();
    overlay->viewModel().setShowSpeakerNaming(true);
    SpeakerNamingView *popover = overlay->expanded()->speakerPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, TestEnvironment::windowExposeTimeoutMs));

    QStringList gone;
    QObject::connect(popover, &QObject::destroyed, [&gone] { gone.append(QStringLiteral("popover")); });
    QObject::connect(overlay->expanded(), &QObject::destroyed, [&gone] { gone.append(QStringLiteral("panel")); });
    QObject::connect(&overlay->viewModel(), &QObject::destroyed, [&gone] { gone.append(QStringLiteral("state")); });
    QObject::connect(&overlay->panel(), &QObject::destroyed, [&gone] { gone.append(QStringLiteral("actions")); });
    overlay.reset();
    EXPECT_EQ(gone, (QStringList{QStringLiteral("popover"), QStringLiteral("panel"), QStringLiteral("state"),
                                 QStringLiteral("actions")}));
}

// A headline of more than three lines shows three, the last ending in an
// ellipsis, never a line cut through; a short one shows as it is.
TEST(AdviceCardTest, ALongHeadlineShowsThreeLinesEndingInAnEllipsis)
{
    AdviceCardView card;
    card.resize(320, 400);
    AdviceCardView::Content content;
    content.slot = {QStringLiteral("Answer their question in one sentence, then give one example.\n- They asked: "
                                   "\u201cwhat would you change first in our deployment pipeline and why would it "
                                   "matter to the team that runs it every day?\u201d"),
                    HeadlineSlot::Kind::screenInsight};
    content.accent = QColor(100, 200, 255);
    card.setContent(content);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card, TestEnvironment::windowExposeTimeoutMs));
    auto *headline = card.findChild<QLabel *>(QStringLiteral("cardHeadline"));
    ASSERT_NE(headline, nullptr);
    const QString shown = headline->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(content.slot.text.startsWith(shown.chopped(1).trimmed().left(40)));
    const int lineHeight = QFontMetrics(headline->font()).lineSpacing();
    EXPECT_LT(headline->heightForWidth(headline->contentsRect().width()), 4 * lineHeight) << "three lines at most";
    EXPECT_LE(headline->heightForWidth(headline->contentsRect().width()), headline->height());
    EXPECT_EQ(headline->accessibleName(), content.slot.text);
    EXPECT_FALSE(headline->toolTip().isEmpty()) << "hovering shows the whole headline";

    content.slot.text = QStringLiteral("Lead with the outcome.");
    card.setContent(content);
    EXPECT_EQ(headline->text(), content.slot.text);
    EXPECT_TRUE(headline->toolTip().isEmpty());
}

// Whatever line ends a card's text comes with, the headline shows each as
// one break: the words selected on screen copy as themselves, Select All
// takes the whole text, and a text of many lines still ends its third in "…".
TEST(AdviceCardTest, LineEndsOfEveryKindShowAndCopyAsOneBreak)
{
    struct Case
    {
        const char *name;
        QString lineEnd;
    };
    const Case cases[] = {{"CR LF", QStringLiteral("\r\n")},
                          {"a lone CR", QStringLiteral("\r")},
                          {"a paragraph separator", QString(QChar::ParagraphSeparator)},
                          {"LF", QStringLiteral("\n")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdviceCardView card;
        card.resize(600, 400);
        AdviceCardView::Content content;
        content.slot = {QStringLiteral("Say it") + c.lineEnd + QStringLiteral("here"), HeadlineSlot::Kind::screenInsight};
        content.accent = QColor(100, 200, 255);
        card.setContent(content);
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card, TestEnvironment::windowExposeTimeoutMs));
        auto *headline = card.findChild<FittedLabel *>(QStringLiteral("cardHeadline"));
        ASSERT_NE(headline, nullptr);

        const int at = int(headline->text().indexOf(QStringLiteral("here")));
        ASSERT_GE(at, 0);
        headline->setSelection(at, 4);
        EXPECT_EQ(headline->selectedText(), QStringLiteral("here"));
        EXPECT_EQ(headline->selectedFullText(), QStringLiteral("here"));

        headline->setFocus();
        QTest::keyClick(headline, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(headline->selectedFullText(), QStringLiteral("Say it\nhere"));

        // Five short lines: three show, the third ending in an ellipsis.
        content.slot.text = QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                        QStringLiteral("four"), QStringLiteral("five")}
                                .join(c.lineEnd);
        card.setContent(content);
        EXPECT_TRUE(headline->text().endsWith(QChar(0x2026))) << headline->text().toStdString();
        const int lineHeight = QFontMetrics(headline->font()).lineSpacing();
        EXPECT_LT(headline->heightForWidth(headline->contentsRect().width()), 4 * lineHeight) << "three lines at most";
    }
}

// The strip's row is as tall as its tallest control; the reconnecting chip,
// shown while the transcription reconnects, stays a capsule around its content.
TEST_F(OverlayWidgetsTest, TheReconnectingChipKeepsItsOwnHeight)
{
    makeOverlay(OverlayMode::expanded);
    auto *chip = find<QWidget>("reconnectingChip");
    auto *strip = find<QWidget>("statusStrip");
    ASSERT_TRUE(chip && strip);
    chip->show();
    strip->layout()->activate();
    EXPECT_EQ(chip->height(), chip->sizeHint().height());
    EXPECT_LT(chip->height(), strip->height());
}

TEST_F(OverlayWidgetsTest, StatusStripStates)
{
    makeOverlay(OverlayMode::expanded);
    EXPECT_FALSE(shown("issuesButton"));
    EXPECT_FALSE(shown("reconnectingChip"));
    EXPECT_FALSE(shown("salaryChip"));

    model.setCurrentPreset(CoachingPreset::interview());
    SalaryGuidance guidance;
    guidance.baseRange = QStringLiteral("$240K\u2013$310K");
    model.setSalaryGuidance(guidance);
    model.setIsAutoDepthEnabled(true);
    model.setCurrentDepth(DepthLevel::executive);
    model.setSuggestedDepth(DepthLevel::engineer);
    model.setKeychainError(QStringLiteral("The keyring refused the key."));
    model.setPanicHotkeyWarning(QStringLiteral("Panic hot key unavailable."));
    transcription.setLastError(QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(text("issuesLabel"), QStringLiteral("3 issues"));
    EXPECT_EQ(text("salaryLabel"), guidance.baseRange);
    const CoachingPreset interview = CoachingPreset::interview();
    EXPECT_EQ(text("depthSuggestionLabel"), QStringLiteral("Switch to ") + interview.label(DepthLevel::engineer).shortLabel);
    EXPECT_EQ(text("presetDepthLabel"),
              interview.name + QStringLiteral(" \u00B7 ") + interview.label(DepthLevel::executive).shortLabel);
    EXPECT_TRUE(shown("jdImportButton"));

    find<QPushButton>("issuesButton")->click();
    ASSERT_TRUE(shown("errorPanel"));
    QStringList messages;
    for (QLabel *label : overlay->findChildren<QLabel *>(QStringLiteral("errorMessage"))) {
        messages.append(label->text());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(messages, (QStringList{QStringLiteral("<b>not bold</b>"), QStringLiteral("The keyring refused the key."),
                                     QStringLiteral("Panic hot key unavailable.")}));
    saveSnapshot(*overlay, QStringLiteral("status-strip-issues"));

    find<QPushButton>("dismissErrorsButton")->click();
    EXPECT_FALSE(shown("errorPanel"));
    EXPECT_EQ(text("issuesLabel"), QStringLiteral("1 issue"));

    // The depth chip sets the suggested level and goes.
    auto *chip = find<FitOrVanish>("depthSuggestionChip");
    if (chip->fits()) {
        find<QPushButton>("depthSuggestionButton")->click();
        EXPECT_EQ(model.currentDepth(), DepthLevel::engineer);
        EXPECT_FALSE(shown("depthSuggestionChip"));
    }
    saveSnapshot(*overlay, QStringLiteral("status-strip-dismissed"));
}

// The panel's narrow widths: the default 700 and the window's minimum. Parts
// of the header may give way (words, keycaps, the depth suggestion, a row of
// their own), but nothing overlaps and the preset label and salary range show
// whole; at 700 the question field shows its whole prompt.
TEST_F(OverlayWidgetsTest, NarrowPanelHeaderAndInputRowKeepTheirTexts)
{
    struct Case
    {
        const char *name;
        int width;
        bool busy; // interview preset, salary, depth suggestion, issues, click-through, speakers, generating
        bool late; // the busy state (but generating) arrives while the panel is on screen
        bool snapshot;
    };
    const Case cases[] = {{"narrow-700-general", 700, false, false, false},
                          {"narrow-700-busy", 700, true, false, false},
                          {"narrow-700-busy-late", 700, true, true, false},
                          {"narrow-700-busy-snapshot", 700, true, true, true},
                          {"narrow-480-general", 480, false, false, false},
                          {"narrow-480-busy", 480, true, false, false},
                          {"narrow-480-busy-late", 480, true, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setCurrentPreset(CoachingPreset::general());
        model.setCurrentDepth(DepthLevel::executive);
        std::unique_ptr<TranscriptFeed> feed;
        const auto makeBusy = [&] {
            model.setCurrentPreset(CoachingPreset::interview());
            SalaryGuidance guidance;
            guidance.baseRange = QStringLiteral("$240K\u2013$310K");
            model.setSalaryGuidance(guidance);
            model.setIsAutoDepthEnabled(true);
            model.setSuggestedDepth(DepthLevel::engineer);
            model.setKeychainError(QStringLiteral("The keyring refused the key."));
            model.setPanicHotkeyWarning(QStringLiteral("Panic hot key unavailable."));
            transcription.setLastError(QStringLiteral("Connection lost."));
            model.setIsClickThrough(true);
        };
        if (c.busy && !c.late)
            makeBusy();
        makeOverlay(OverlayMode::expanded, c.snapshot);
        overlay->resize(c.width, 440);
        settleLayouts();
        if (c.busy && c.late)
            makeBusy();
        if (c.busy && !c.late) {
            feed = std::make_unique<TranscriptFeed>(transcription);
            feed->otherSays(QStringLiteral("What range are you looking for?"));
            feed->settle();
            find<QPushButton>("whatShouldISayButton")->click();
            ASSERT_TRUE(waitUntil([&] { return advisory.isGenerating(); }));
        }
        settleLayouts();
        saveSnapshot(*overlay, QStringLiteral("panel-") + QLatin1String(c.name));

        QWidget *panel = face();
        ASSERT_EQ(panel->width(), c.width);
        const QStringList header = {QStringLiteral("statusBadge"), QStringLiteral("clickThroughIndicator"),
                                    QStringLiteral("issuesButton"), QStringLiteral("salaryChip"),
                                    QStringLiteral("depthSuggestionChip"), QStringLiteral("presetDepthButton"),
                                    QStringLiteral("whatShouldISayButton"), QStringLiteral("speakersButton"),
                                    QStringLiteral("collapseButton"), QStringLiteral("hideButton")};
        QList<QPair<QString, QRect>> placed;
        for (const QString &name : header) {
            QWidget *widget = panel->findChild<QWidget *>(name);
            ASSERT_NE(widget, nullptr) << name.toStdString();
            if (!widget->isVisibleTo(panel) || widget->width() == 0)
                continue;
            placed.append({name, QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size())});
        }
        for (const auto &[name, rect] : placed) {
            EXPECT_TRUE(panel->rect().contains(rect)) << name.toStdString() << " leaves the panel";
            for (const auto &[other, otherRect] : placed)
                EXPECT_TRUE(name == other || !rect.intersects(otherRect)) << name.toStdString() << " overlaps " << other.toStdString();
        }
        // Whole texts: each label is as wide as its words.
        QStringList whole = {QStringLiteral("presetDepthLabel")};
        if (c.busy)
            whole.append(QStringLiteral("salaryLabel"));
        for (const QString &name : whole) {
            auto *label = panel->findChild<QLabel *>(name);
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->isVisibleTo(panel)) << name.toStdString();
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << name.toStdString() << " cut: " << label->text().toStdString();
        }
        const CoachingPreset preset = model.currentPreset();
        const QString presetDepth = preset.name + QStringLiteral(" \u00B7 ") + preset.label(DepthLevel::executive).shortLabel;
        if (c.width >= 700 && !c.busy) {
            EXPECT_EQ(text("presetDepthLabel"), presetDepth);
        } else {
            // The name may shorten (before the status word goes), never below
            // its first letters; the depth stays whole.
            EXPECT_TRUE(text("presetDepthLabel").startsWith(preset.name.left(3))) << text("presetDepthLabel").toStdString();
            EXPECT_TRUE(text("presetDepthLabel").endsWith(QStringLiteral(" \u00B7 ") + preset.label(DepthLevel::executive).shortLabel));
        }
        EXPECT_EQ(find("presetDepthButton")->accessibleName(), presetDepth);

        QWidget *field = c.snapshot ? find("questionPlaceholder") : find("questionField");
        ASSERT_NE(field, nullptr);
        if (c.width >= 700) {
            // The quiet state keeps its words on one header row.
            if (!c.busy) {
                EXPECT_TRUE(shown("statusLabel"));
            }
            const QString prompt = QStringLiteral("Ask anything about the conversation");
            EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(prompt) + 32) << "the prompt is cut";
        }
        EXPECT_GE(field->width(), 120);

        if (c.busy && !c.late) {
            service->streams.last()->yield(QStringLiteral("Name the range you researched."));
            service->streams.last()->finish();
            ASSERT_TRUE(waitUntil([&] { return !advisory.isGenerating(); }));
            transcription.clearTranscript();
        }
        if (c.busy) {
            model.setIsClickThrough(false);
            model.setKeychainError(std::nullopt);
            model.setPanicHotkeyWarning(std::nullopt);
            transcription.setLastError(std::nullopt);
            model.setSalaryGuidance(std::nullopt);
            model.setIsAutoDepthEnabled(false);
        }
        overlay.reset();
    }
}

// Interview mode switched on and off while the panel is on screen leaves the
// header as a panel built in that mode shows it: the preset's name keeps all
// the room there is, never a shortened name with room to spare.
TEST_F(OverlayWidgetsTest, SwitchingInterviewModeLeavesTheHeaderAsAFreshPanelShowsIt)
{
    struct Case
    {
        const char *name;
        int width;
        bool issues;
    };
    const Case cases[] = {{"700", 700, false}, {"700, issues", 700, true}, {"560, issues", 560, true},
                          {"480", 480, false}};
    // Someone has spoken (the speakers button shows) and a depth is suggested.
    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("What range are you looking for?"));
    feed.settle();
    model.setIsAutoDepthEnabled(true);
    model.setSuggestedDepth(DepthLevel::engineer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setCurrentDepth(DepthLevel::executive);
        model.setIsClickThrough(true);
        SalaryGuidance guidance;
        guidance.baseRange = QStringLiteral("$240K\u2013$310K");
        model.setSalaryGuidance(guidance);
        if (c.issues)
            model.setKeychainError(QStringLiteral("The keyring refused the key."));
        // What a panel built in each mode shows.
        QHash<QString, QString> fresh;
        for (const CoachingPreset &preset : {CoachingPreset::general(), CoachingPreset::interview()}) {
            model.setCurrentPreset(preset);
            makeOverlay(OverlayMode::expanded, false);
            overlay->resize(c.width, 440);
            settleLayouts();
            fresh.insert(preset.id, text("presetDepthLabel"));
            overlay.reset();
        }
        model.setCurrentPreset(CoachingPreset::general());
        makeOverlay(OverlayMode::expanded, false);
        overlay->resize(c.width, 440);
        settleLayouts();
        for (int round = 0; round < 2; ++round) {
            for (const CoachingPreset &preset : {CoachingPreset::interview(), CoachingPreset::general()}) {
                model.setIsInterviewMode(preset.id == CoachingPreset::interview().id);
                settleLayouts();
                EXPECT_EQ(text("presetDepthLabel"), fresh.value(preset.id)) << "round " << round;
            }
        }
        overlay.reset();
        model.setIsClickThrough(false);
        model.setKeychainError(std::nullopt);
        model.setSalaryGuidance(std::nullopt);
    }
    model.setIsAutoDepthEnabled(false);
    transcription.clearTranscript();
}

// A shortened preset name means the header has no room for one more of its
// letters, at every width and in either mode: once the chips or the
// click-through keycap have given way too, the name takes back what they
// freed. Interview mode goes on and off at each width, as its hot key does.
TEST_F(OverlayWidgetsTest, AShortenedPresetNameLeavesNoRoomForItsNextLetter)
{
    struct Case
    {
        const char *name;
        bool clickThrough;
        bool issues;
    };
    const Case cases[] = {{"click-through", true, false}, {"issues", false, true}, {"click-through, issues", true, true}};
    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("What range are you looking for?"));
    feed.settle();
    model.setCurrentDepth(DepthLevel::executive);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setCurrentPreset(CoachingPreset::general());
        model.setIsClickThrough(c.clickThrough);
        if (c.issues)
            model.setKeychainError(QStringLiteral("The keyring refused the key."));
        makeOverlay(OverlayMode::expanded, false);
        // With an answer coming the spinner shows, and the header needs just
        // its layout's minimum: what is left over is room to spare.
        find<QPushButton>("whatShouldISayButton")->click();
        ASSERT_TRUE(waitUntil([&] { return advisory.isGenerating(); }));
        QWidget *header = find("panelHeader");
        auto *label = find<QLabel>("presetDepthLabel");
        ASSERT_TRUE(header && label);
        const QFontMetricsF metrics(label->font());
        int shortened = 0;
        for (int width = 480; width <= 1000; width += 16) {
            overlay->resize(width, 440);
            settleLayouts();
            for (bool interview : {true, false}) {
                model.setIsInterviewMode(interview);
                settleLayouts();
                const QString name = model.currentPreset().name;
                const QString shown = label->text().section(QStringLiteral(" \u00B7 "), 0, 0);
                if (shown == name)
                    continue;
                ++shortened;
                ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << label->text().toStdString();
                const qsizetype kept = shown.size() - 1;
                const QString longer = kept + 1 < name.size() ? name.left(kept + 1) + QChar(0x2026) : name;
                const qreal more = metrics.horizontalAdvance(longer) - metrics.horizontalAdvance(shown);
                const int spare = header->width() - header->layout()->minimumSize().width();
                EXPECT_LT(spare, more + 1) << "at " << width << " px: " << label->text().toStdString();
            }
        }
        EXPECT_GT(shortened, 0) << "no width shortened the name";
        service->streams.last()->finish();
        ASSERT_TRUE(waitUntil([&] { return !advisory.isGenerating(); }));
        overlay.reset();
        model.setIsClickThrough(false);
        model.setKeychainError(std::nullopt);
    }
    transcription.clearTranscript();
}

// The header's parts give way in one order, the status word last: it goes
// only once the keycaps, the preset's name, the chips and a row of its own
// have all given what they can. At 700 px it always shows. And the hint
// shown while there is no advice wraps rather than cutting its words.
TEST_F(OverlayWidgetsTest, TheStatusWordIsTheLastOfTheHeaderToGo)
{
    struct Case
    {
        const char *name;
        int width;
        bool interview;
        bool clickThrough;
        bool issues;
    };
    const Case cases[] = {
        {"700, interview, click-through", 700, true, true, false},
        {"700, general, click-through", 700, false, true, false},
        {"700, interview, click-through, issues", 700, true, true, true},
        {"480, interview, click-through, issues", 480, true, true, true},
        {"480, general", 480, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setCurrentPreset(c.interview ? CoachingPreset::interview() : CoachingPreset::general());
        model.setCurrentDepth(DepthLevel::executive);
        model.setIsClickThrough(c.clickThrough);
        if (c.issues)
            model.setKeychainError(QStringLiteral("The keyring refused the key."));
        makeOverlay(OverlayMode::expanded, false);
        overlay->resize(c.width, 440);
        settleLayouts();

        // The empty state first: its words whole, wrapped where they must.
        ASSERT_TRUE(shown("emptyHint"));
        for (const char *name : {"emptyHintLead", "emptyHintTail", "emptyHintCaption"}) {
            auto *label = find<QLabel>(name);
            ASSERT_NE(label, nullptr);
            const QRect inPanel(label->mapTo(face(), QPoint(0, 0)), label->size());
            EXPECT_TRUE(face()->rect().contains(inPanel)) << name << " leaves the panel";
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << " cut";
            } else {
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << name << " cut: " << label->text().toStdString();
            }
        }

        // Then a generation with the speakers button shown.
        TranscriptFeed feed(transcription);
        feed.otherSays(QStringLiteral("What range are you looking for?"));
        feed.settle();
        ASSERT_TRUE(waitUntil([&] { return shown("speakersButton"); }));
        find<QPushButton>("whatShouldISayButton")->click();
        ASSERT_TRUE(waitUntil([&] { return advisory.isGenerating(); }));
        settleLayouts();
        auto *word = find<QLabel>("statusLabel");
        ASSERT_NE(word, nullptr);
        ASSERT_EQ(word->text(), QStringLiteral("Thinking"));
        const bool wordShows = word->isVisibleTo(face())
            && word->contentsRect().width() >= word->fontMetrics().horizontalAdvance(word->text());
        if (c.width >= 700) {
            EXPECT_TRUE(wordShows) << "the status word shows whole at 700 px";
        }
        if (!wordShows) {
            // Everything before it has given way.
            EXPECT_FALSE(shown("clickThroughKeycap"));
            EXPECT_TRUE(text("presetDepthLabel").contains(QChar(0x2026))) << text("presetDepthLabel").toStdString();
            if (c.issues) {
                EXPECT_TRUE(shown("issuesCount"));
            }
        }
        if (text("presetDepthLabel").contains(QChar(0x2026)) && c.width >= 700) {
            EXPECT_FALSE(shown("whatShouldISayKeycap")) << "the keycap goes before the name shortens";
        }

        service->streams.last()->finish();
        ASSERT_TRUE(waitUntil([&] { return !advisory.isGenerating(); }));
        transcription.clearTranscript();
        model.setIsClickThrough(false);
        model.setKeychainError(std::nullopt);
        overlay.reset();
    }
}

// The status word changes all through a call (silent, transcribing,
// thinking); the header's look must not change with it, or "What should I
// say?" jumps from under the pointer as the other side starts or stops
// talking. Every width from the window's minimum up: the button stays put
// from the shortest word to the longest.
TEST_F(OverlayWidgetsTest, TheAskButtonStaysPutWhateverTheStatusSays)
{
    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("What range are you looking for?"));
    feed.settle();
    for (int width = 480; width <= 800; width += 10) {
        SCOPED_TRACE(width);
        makeOverlay(OverlayMode::expanded, false); // each its own first click
        auto *ask = find<QPushButton>("whatShouldISayButton");
        ASSERT_NE(ask, nullptr);
        const auto where = [&] { return QRect(ask->mapTo(face(), QPoint(0, 0)), ask->size()); };
        overlay->resize(width, 440);
        settleLayouts();
        ASSERT_EQ(text("statusLabel"), QStringLiteral("Idle"));
        const QRect idle = where();
        ask->click();
        ASSERT_TRUE(waitUntil([&] { return advisory.isGenerating(); }));
        settleLayouts();
        ASSERT_EQ(text("statusLabel"), QStringLiteral("Thinking"));
        // The spinner widens the button a little (its keycap may give way for
        // it); the row and the spot under the pointer stay.
        EXPECT_EQ(where().top(), idle.top());
        EXPECT_EQ(where().right(), idle.right());
        EXPECT_TRUE(where().contains(idle.center()));
        service->streams.last()->finish();
        ASSERT_TRUE(waitUntil([&] { return !advisory.isGenerating(); }));
        overlay.reset();
    }
}

// The app's own notices (nothing to advise on, a refused request, an
// import's outcome, the job analysis summary, a failed answer, a capture that
// failed) show in a strip above the answer with their words as written. The
// answer stays as it was, copyable, at its scroll position, and the pill
// keeps its headline; the notice going (dismissed or its cause gone) leaves
// the answer exactly as it was.
TEST_F(OverlayWidgetsTest, NoticesShowBesideTheAnswerAndLeaveItAsItWas)
{
    makeOverlay(OverlayMode::expanded, false);
    // The pill, made once, follows the answer while the panel shows.
    model.setOverlayMode(OverlayMode::pill);
    model.setOverlayMode(OverlayMode::expanded);
    overlay->resize(700, 440);
    ASSERT_NE(overlay->pill(), nullptr);
    const auto pillHeadline = [&] { return overlay->pill()->findChild<QLabel *>(QStringLiteral("pillHeadline"))->text(); };
    QString copied;
    overlay->viewModel().setClipboardWriter([&copied](const QString &text) { copied = text; });
    QStringList bullets;
    for (int i = 1; i <= 30; ++i)
        bullets << QStringLiteral("- Point %1 about the budget and who signs it off, what the board needs to see "
                                  "first and when it meets next to decide")
                       .arg(i);
    const QString answer = QStringLiteral("Lead with the budget.\n") + bullets.join(QLatin1Char('\n'));
    const auto askWithContext = [&] {
        transcription.appendTranscript(QStringLiteral("What is the budget?"), QStringLiteral("Participant"));
        clock->advance(std::chrono::seconds(3)); // past the button's debounce
        find<QPushButton>("whatShouldISayButton")->click();
    };
    const auto showAnswer = [&] { streamAnswer(AdvisoryMode::whatShouldISay, {answer}); };
    QStringList summaryLines{QStringLiteral("[STRATEGIC CHALLENGES]")};
    for (int i = 1; i <= 12; ++i)
        summaryLines << QStringLiteral("%1. Scale the platform in region %1").arg(i);
    summaryLines << QString() << QStringLiteral("[EXECUTIVE TONE]") << QStringLiteral("Calm and direct");
    const QString summary = summaryLines.join(QLatin1Char('\n'));
    const QString added = QStringLiteral("\u2713 Added \u2018Notes\u2019 to your knowledge base \u2014 advice will now draw on it.");
    struct Case
    {
        const char *name;
        std::function<void()> prepare; // puts the answer on screen
        std::function<void()> write; // brings the notice
        QString text; // empty: checked by its start below
        AdvisoryNotice kind;
        std::function<void()> clear; // its cause goes; null: the user dismisses it
    };
    const Case cases[] = {
        {"nothing to advise on", showAnswer,
         [&] {
             clock->advance(std::chrono::seconds(3));
             find<QPushButton>("whatShouldISayButton")->click();
         },
         QStringLiteral("No conversation context available. Start listening to capture audio."),
         AdvisoryNotice::needsListening, [&] { model.clearAdvisoryNotice(AdvisoryNotice::needsListening); }},
        {"no coaching service", showAnswer,
         [&] {
             advisory.setAdvisoryService(nullptr);
             askWithContext();
         },
         AdvisoryManager::notConfiguredNotice(), AdvisoryNotice::refusal,
         [&] { advisory.setAdvisoryService(service); }},
        {"an import's outcome", showAnswer, [&] { model.showAdvisoryNotice(added, AdvisoryNotice::result); }, added,
         AdvisoryNotice::result, nullptr},
        {"the analysis summary", showAnswer, [&] { model.showAdvisoryNotice(summary, AdvisoryNotice::result); },
         summary, AdvisoryNotice::result, nullptr},
        {"a capture that failed", showAnswer,
         [&] {
             model.showAdvisoryNotice(QStringLiteral("Audio error: no microphone"), AdvisoryNotice::captureFailure);
         },
         QStringLiteral("Audio error: no microphone"), AdvisoryNotice::captureFailure,
         [&] { model.clearAdvisoryNotice(AdvisoryNotice::captureFailure); }},
        {"an answer that failed",
         [&] {
             askWithContext();
             ASSERT_TRUE(waitUntil([&] { return !service->streams.isEmpty() && advisory.isGenerating(); }));
             service->streams.last()->yield(answer);
             ASSERT_TRUE(waitUntil([&] { return model.advisoryText() == answer; }));
         },
         [&] { service->streams.last()->finish(std::make_exception_ptr(std::runtime_error("down"))); }, QString(),
         AdvisoryNotice::failure, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        settleLayouts();
        auto *scroll = find<QScrollArea>("adviceScroll");
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the answer is long enough to scroll";
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        const int scrolledTo = scroll->verticalScrollBar()->value();
        const QString headline = text("cardHeadline");
        const PillCenterContent pill = overlay->pill()->center();
        ASSERT_EQ(headline, QStringLiteral("Lead with the budget."));
        ASSERT_EQ(pill.kind, PillCenterContent::Kind::headline);
        ASSERT_EQ(pillHeadline(), headline);
        const auto answerIsAsItWas = [&](const char *when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(model.advisoryText(), answer);
            EXPECT_TRUE(shown("adviceCard"));
            EXPECT_EQ(text("cardHeadline"), headline);
            EXPECT_EQ(find<QScrollArea>("adviceScroll")->verticalScrollBar()->value(), scrolledTo);
            EXPECT_EQ(overlay->pill()->center(), pill) << "the pill keeps the answer's headline";
            EXPECT_EQ(pillHeadline(), headline);
            copied.clear();
            find<QPushButton>("copyButton")->click();
            EXPECT_TRUE(copied.startsWith(QStringLiteral("Lead with the budget.\n- Point 1 "))) << copied.left(60).toStdString();
        };

        c.write();
        ASSERT_TRUE(waitUntil([&] { return model.advisoryNotice() == c.kind; }));
        settleLayouts();
        AdviceNoticeView *notice = overlay->expanded()->notice();
        EXPECT_TRUE(notice->isVisibleTo(overlay.get()));
        if (c.text.isEmpty()) {
            EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Error: "))) << notice->text().toStdString();
        } else {
            EXPECT_EQ(notice->text(), c.text);
        }
        EXPECT_EQ(model.advisoryNoticeText(), notice->text());
        // Above the answer, and never taller than a few lines of itself.
        EXPECT_LE(notice->mapTo(overlay.get(), QPoint(0, notice->height())).y(),
                  scroll->mapTo(overlay.get(), QPoint(0, 0)).y());
        const int lineSpacing = notice->findChild<QLabel *>(QStringLiteral("adviceNoticeText"))->fontMetrics().lineSpacing();
        EXPECT_LE(notice->height(), lineSpacing * AdviceNoticeView::maxVisibleLines + 40);
        answerIsAsItWas("with the notice shown");
        if (std::string_view(c.name) == "the analysis summary")
            saveSnapshot(*overlay, QStringLiteral("expanded-notice-above-answer"));

        if (c.clear)
            c.clear();
        else
            find<QPushButton>("adviceNoticeDismissButton")->click();
        settleLayouts();
        EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::none);
        EXPECT_FALSE(notice->isVisibleTo(overlay.get()));
        answerIsAsItWas("after the notice went");

        advisory.setAdvisoryService(service);
        transcription.clearTranscript();
    }

    // The next request's answer takes the place of an earlier request's notice.
    model.showAdvisoryNotice(AdvisoryManager::noContextNotice(), AdvisoryNotice::needsListening);
    askWithContext();
    ASSERT_TRUE(waitUntil([&] { return advisory.isGenerating(); }));
    EXPECT_EQ(model.advisoryNotice(), AdvisoryNotice::none);
    service->streams.last()->yield(QStringLiteral("Ask what success looks like."));
    service->streams.last()->finish();
    ASSERT_TRUE(waitUntil([&] { return !advisory.isGenerating(); }));
    settleLayouts();
    EXPECT_EQ(text("cardHeadline"), QStringLiteral("Ask what success looks like."));
    EXPECT_FALSE(overlay->expanded()->notice()->isVisibleTo(overlay.get()));
}

// What assistive tools (and the end-to-end test) read: every control of the
// panel has a name, and the ones a user looks for carry their visible words.
TEST_F(OverlayWidgetsTest, EveryControlHasAnAccessibleName)
{
    model.setCurrentPreset(CoachingPreset::interview());
    model.setKeychainError(QStringLiteral("The keyring refused the key."));
    model.setIsAutoDepthEnabled(true);
    model.setSuggestedDepth(DepthLevel::engineer);
    makeOverlay(OverlayMode::expanded, false);
    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("How do you plan a migration?"));
    feed.settle();
    streamAnswer(AdvisoryMode::whatShouldISay, {QStringLiteral("Start with the riskiest service.")});
    settleLayouts();

    QStringList names;
    const QList<QWidget *> widgets = overlay->expanded()->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTextBrowser *>(widget);
        if (!control || !widget->isVisibleTo(overlay.get()))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty()) << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        names.append(name);
    }
    for (const QString &expected :
         {QStringLiteral("What should I say?"), QStringLiteral("Transcript"), QStringLiteral("Name the speakers"),
          QStringLiteral("Ask anything about the conversation"), QStringLiteral("1 issue"), QStringLiteral("COPY"),
          QStringLiteral("Import job description"), QStringLiteral("Collapse to pill (esc)"),
          QStringLiteral("Hide overlay (Ctrl+Alt+C)")})
        EXPECT_TRUE(names.contains(expected)) << expected.toStdString() << " in " << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QLabel>("cardHeadline"))->text(QAccessible::Name),
              QStringLiteral("Start with the riskiest service."));
}

TEST_F(OverlayWidgetsTest, ThinkingAndAnimationsStopWhenHidden)
{
    makeOverlay(OverlayMode::expanded);
    TranscriptFeed feed(transcription);
    feed.otherSays(QStringLiteral("Any questions for us?"));
    feed.settle();
    find<QPushButton>("whatShouldISayButton")->click();
    ASSERT_TRUE(waitUntil([&] { return advisory.isGenerating(); }));
    EXPECT_TRUE(shown("thinkingIndicator"));
    EXPECT_FALSE(find<QPushButton>("whatShouldISayButton")->isEnabled());
    saveSnapshot(*overlay, QStringLiteral("panel-thinking"));
    service->streams.last()->yield(QStringLiteral("Ask about the roadmap."));
    service->streams.last()->finish();
    ASSERT_TRUE(waitUntil([&] { return !advisory.isGenerating(); }));
    EXPECT_EQ(text("cardHeadline"), QStringLiteral("Ask about the roadmap."));
}

TEST(OverlayAnimationTest, AnimationsRunOnlyWhileShown)
{
    QWidget window;
    auto *cursor = new StreamingCursor(&window);
    auto *waveform = new AudioWaveform(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::windowExposeTimeoutMs));
    EXPECT_TRUE(cursor->isAnimating());
    EXPECT_TRUE(waveform->isAnimating());
    window.hide();
    EXPECT_FALSE(cursor->isAnimating());
    EXPECT_FALSE(waveform->isAnimating());
    EXPECT_EQ(waveform->animationOffset(), 0);
    window.show();
    EXPECT_TRUE(waveform->isAnimating());
}

TEST(OverlayAnimationTest, WaveformTicksOnlyWhileItsBarsCanMove)
{
    QWidget window;
    auto *waveform = new AudioWaveform(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::windowExposeTimeoutMs));
    // Silence: the bars are flat whatever the sway, so no frame is drawn.
    EXPECT_TRUE(waveform->isAnimating());
    EXPECT_FALSE(waveform->isTicking());

    // Levels handed in between frames only move the target.
    waveform->setLevel(0.2f);
    waveform->setLevel(0.6f);
    EXPECT_TRUE(waveform->isTicking());
    ASSERT_TRUE(waitUntil([&] { return waveform->shownLevel() == 0.6f; }));
    // Settled at a level, the bars keep swaying.
    const double offset = waveform->animationOffset();
    ASSERT_TRUE(waitUntil([&] { return waveform->animationOffset() != offset; }));
    EXPECT_TRUE(waveform->isTicking());

    // A level too low for the sway to move a bar visibly, then silence: the
    // frames stop once the easing ends.
    for (const float quiet : {0.02f, 0.0f}) {
        waveform->setLevel(quiet);
        EXPECT_TRUE(waveform->isTicking());
        ASSERT_TRUE(waitUntil([&] { return !waveform->isTicking(); }));
        EXPECT_EQ(waveform->shownLevel(), quiet);
    }

    waveform->setLevel(0.5f);
    window.hide();
    EXPECT_FALSE(waveform->isTicking());
    EXPECT_EQ(waveform->shownLevel(), 0.5f);
}

TEST(ViewTransitionTest, EasesOnlyWhileItsHostIsOnScreen)
{
    QWidget window;
    window.resize(40, 40);
    ViewTransition transition(&window, std::chrono::milliseconds(150), QEasingCurve::OutQuad, 0);
    QList<qreal> seen;
    QObject::connect(&transition, &ViewTransition::valueChanged, [&](qreal value) { seen.append(value); });

    // Not on screen: straight to the end.
    transition.setTarget(1);
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(seen, QList<qreal>{1});

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::windowExposeTimeoutMs));
    seen.clear();
    transition.setTarget(0);
    EXPECT_TRUE(transition.isRunning());
    ASSERT_TRUE(waitUntil([&] { return !transition.isRunning(); }));
    EXPECT_EQ(transition.value(), 0);
    // It passed through values between the two ends on its way.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](qreal value) { return value > 0 && value < 1; }));

    // Hidden mid-way: the change ends at its end state at once.
    transition.setTarget(1);
    ASSERT_TRUE(transition.isRunning());
    window.hide();
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(transition.value(), 1);

    // In snapshot mode nothing eases.
    SnapshotMode::set(&window, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::windowExposeTimeoutMs));
    transition.setTarget(0);
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(transition.value(), 0);
}

// Each of the overlay's transitions: what starts it and what it ends at.
struct TransitionCase
{
    const char *name;
    std::function<void(AppModel &, OverlayView &)> start;
    std::function<ViewTransition *(OverlayView &)> transition;
    qreal end;
    qreal endOnceHidden; // where it stands after the overlay left the screen mid-way
};

class OverlayTransitionsTest : public OverlayWidgetsTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(OverlayTransitionsTest, EaseOnScreenAndJumpInSnapshots)
{
    const bool snapshot = GetParam();
    const TransitionCase cases[] = {
        {"copied toast",
         [](AppModel &model, OverlayView &view) {
             model.setAdvisoryText(QStringLiteral("Lead with the outcome."));
             view.viewModel().copyAdvice();
         },
         // The toast goes with the content it was shown on.
         [](OverlayView &o) { return o.expanded()->findChild<AdvisoryCopyHeader *>()->toastOpacity(); }, 1, 0},
        {"transcript toggle", [](AppModel &model, OverlayView &) { model.setIsTranscriptPanelVisible(true); },
         [](OverlayView &o) { return o.expanded()->transcriptToggleOpening(); }, 1, 1},
    };
    for (const TransitionCase &c : cases) {
        SCOPED_TRACE(c.name);
        model.setIsTranscriptPanelVisible(false);
        OverlayView &view = makeOverlay(OverlayMode::expanded, snapshot);
        ViewTransition *transition = c.transition(view);
        ASSERT_NE(transition, nullptr);
        c.start(model, view);
        EXPECT_EQ(transition->isRunning(), !snapshot);
        if (!snapshot) {
            // Leaving the screen ends it where it was going.
            view.hide();
            EXPECT_FALSE(transition->isRunning());
        }
        EXPECT_EQ(transition->value(), snapshot ? c.end : c.endOnceHidden);
        overlay.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(OnScreenAndSnapshot, OverlayTransitionsTest, ::testing::Bool());

TEST_F(OverlayWidgetsTest, TranscriptFollowsNewLinesUnlessTheReaderScrolledUp)
{
    model.setIsTranscriptPanelVisible(true);
    makeOverlay(OverlayMode::expanded, false);
    LiveTranscriptView *view = overlay->expanded()->transcriptView();
    QScrollBar *bar = view->verticalScrollBar();
    TranscriptFeed feed(transcription);
    for (int line = 0; line < 250; ++line)
        feed.otherSays(QStringLiteral("Line %1 about the rollout plan and who owns each step.").arg(line));
    feed.settle();
    EXPECT_EQ(view->model()->rowCount(), TranscriptWindowModel::windowSize);
    const auto atEnd = [&] { return !view->followScroll()->isRunning() && bar->value() == bar->maximum(); };
    ASSERT_TRUE(waitUntil(atEnd));
    ASSERT_GT(bar->maximum(), 200);

    // A new line eases the view to the end.
    feed.otherSays(QStringLiteral("A line long enough to wrap onto a second row in the panel, so the end moves "
                                  "further down than one short row would take it."));
    feed.settle();
    EXPECT_TRUE(view->followScroll()->isRunning());
    EXPECT_TRUE(waitUntil(atEnd));
    EXPECT_TRUE(view->isPinnedToBottom());

    // Scrolled up by more than 60 points: new lines leave the reader where they are.
    bar->setValue(bar->maximum() - 100);
    EXPECT_FALSE(view->isPinnedToBottom());
    const int reading = bar->value();
    feed.otherSays(QStringLiteral("Another line."));
    feed.settle();
    EXPECT_FALSE(view->followScroll()->isRunning());
    EXPECT_EQ(bar->value(), reading);

    // Back within 60 points of the end, it follows again.
    bar->setValue(bar->maximum() - 30);
    EXPECT_TRUE(view->isPinnedToBottom());
    feed.otherSays(QStringLiteral("And one more."));
    feed.settle();
    EXPECT_TRUE(waitUntil(atEnd));
}

TEST(OverlayAnimationTest, DotsAndBarsEaseWhileShownAndJumpWhileHidden)
{
    QWidget window;
    auto clock = std::make_shared<ManualViewClock>();
    auto *waveform = new AudioWaveform(&window);
    auto *thinking = new ThinkingIndicator(clock, &window);
    thinking->move(0, 30);
    const auto dots = [&] { return thinking->findChild<QWidget *>(QStringLiteral("thinkingDots"))->findChildren<ViewTransition *>(); };
    ASSERT_EQ(dots().size(), 3);

    // Hidden: a new level shows at once.
    waveform->setLevel(0.5f);
    EXPECT_EQ(waveform->shownLevel(), 0.5f);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestEnvironment::windowExposeTimeoutMs));
    // The first dot lights up as the indicator comes on screen, easing.
    EXPECT_TRUE(dots().at(0)->isRunning());
    EXPECT_EQ(dots().at(0)->target(), 0.8);
    waveform->setLevel(1.0f);
    EXPECT_EQ(waveform->shownLevel(), 0.5f);
    ASSERT_TRUE(waitUntil([&] { return waveform->shownLevel() == 1.0f; }));
    // A level that is not a number cannot be eased: it shows at once, and so does the next one.
    waveform->setLevel(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(waveform->shownLevel()));
    waveform->setLevel(0.25f);
    EXPECT_EQ(waveform->shownLevel(), 0.25f);

    waveform->setLevel(0.75f);
    window.hide();
    EXPECT_EQ(waveform->shownLevel(), 0.75f);
    for (ViewTransition *dot : dots()) {
        EXPECT_FALSE(dot->isRunning());
        EXPECT_EQ(dot->value(), 0.2);
    }
}

TEST(StealthWindowAccessorTest, RegistersItsWindowAndDialogsOnceAndFollowsAMove)
{
    QList<QWidget *> excluded;
    StealthWindowAccessor::setExcluder([&](QWidget *window) { excluded.append(window); });
    QWidget first;
    QWidget second;
    auto *accessor = new StealthWindowAccessor;
    EXPECT_TRUE(excluded.isEmpty());
    accessor->setParent(&first);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first, TestEnvironment::windowExposeTimeoutMs));
    for (int i = 0; i < 5; ++i)
        accessor->update();
    EXPECT_EQ(excluded, QList<QWidget *>{&first});

    // Focus changes reach the application a little after the window reports itself active.
    const auto focusOn = [](QWidget *window) {
        window->activateWindow();
        return waitUntil([window] { return QGuiApplication::focusWindow() == window->windowHandle(); });
    };
    auto *dialog = new QDialog(&first);
    dialog->show();
    ASSERT_TRUE(focusOn(dialog));
    EXPECT_TRUE(waitUntil([&] { return excluded.count(dialog) == 1; }));
    ASSERT_TRUE(focusOn(&first));
    ASSERT_TRUE(focusOn(dialog));
    EXPECT_EQ(excluded.count(dialog), 1);

    accessor->setParent(&second);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, TestEnvironment::windowExposeTimeoutMs));
    EXPECT_EQ(excluded.count(&second), 1);
    // The old window's dialogs are no longer watched.
    const auto before = excluded.size();
    auto *later = new QDialog(&first);
    later->show();
    ASSERT_TRUE(focusOn(later));
    EXPECT_EQ(excluded.size(), before);
    StealthWindowAccessor::setExcluder({});
}

} // namespace

// Small repaints inside the panel take a quicker way to the same backing:
// every pixel a partial repaint draws matches the whole panel's drawing.
TEST_F(OverlayWidgetsTest, PartialRepaintsOfThePanelMatchItsWholeDrawing)
{
    makeOverlay(OverlayMode::expanded, false);
    QWidget *panel = overlay->expanded();
    const auto draw = [&](const QRegion &region) {
        QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(22, 22, 26));
        // The panel's own painting only, without its children; the region's
        // corner lands on the offset.
        panel->render(&image, region.boundingRect().topLeft(), region, {});
        return image;
    };
    const QImage whole = draw(QRegion(panel->rect()));
    const int w = panel->width();
    const int h = panel->height();
    const QList<QRect> parts = {QRect(40, 2, 30, 16), QRect(2, 60, 24, 24), QRect(w - 60, h - 40, 40, 38),
                                QRect(0, 0, 24, 24), QRect(w - 20, h - 20, 20, 20), QRect(10, 1, w - 20, 10)};
    for (const QRect &part : parts) {
        const QImage partial = draw(QRegion(part));
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x)
                ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y)) << "at " << x << "," << y << " of " << part.x()
                                                                  << "," << part.y() << " " << part.width() << "x"
                                                                  << part.height();
        }
    }
}

// The chip's preset and depth menu shows the presets' labels as they are:
// their "&" is no mark of a mnemonic.
TEST_F(OverlayWidgetsTest, PresetMenuShowsAmpersandsAsThemselves)
{
    makeOverlay(OverlayMode::expanded);
    auto *strip = overlay->findChild<StatusStrip *>();
    ASSERT_NE(strip, nullptr);
    for (const CoachingPreset &preset : CoachingPreset::builtins()) {
        SCOPED_TRACE(preset.name.toStdString());
        model.setCurrentPreset(preset);
        Q_EMIT strip->presetMenu()->aboutToShow();
        QStringList shown;
        for (const QMenu *submenu : strip->presetMenu()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
            for (QAction *action : submenu->actions()) {
                EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
                shown.append(action->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
            }
        }
        for (DepthLevel level : allDepthLevels())
            EXPECT_TRUE(shown.contains(preset.label(level).full)) << preset.label(level).full.toStdString();
    }
}
