#include "AudioCaptureTexts.h"
#include "ManualViewClock.h"
#include "PlatformColors.h"
#include "SessionStatus.h"
#include "StatusStripModel.h"
#include "ThinkingDots.h"
#include "WaveformBars.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

TEST(StatusModelTest, SessionStatusLabelsColoursAndHelp)
{
    const QString appended = QStringLiteral(" \u2014 see Settings for what's recorded and how to manage saved history.");
    struct Case {
        bool generating, capturing, awaitingServer, transcribing, active, hearing;
        SessionStatus status;
        QString label;
        QColor colour;
        QString help;
    };
    const QString silentHelp = QStringLiteral(
        "Transcription session is running but no audio is arriving \u2014 check the selected input device.");
    const Case cases[] = {
        {true, false, false, false, false, false, SessionStatus::thinking, "Thinking", PlatformColors::blue(), "Thinking"},
        {true, true, false, true, true, true, SessionStatus::thinking, "Thinking", PlatformColors::blue(),
         "Thinking" + appended},
        {false, false, false, true, true, true, SessionStatus::idle, "Idle", PlatformColors::gray(), "Idle"},
        {false, true, false, false, false, false, SessionStatus::listening, "Listening", PlatformColors::red(),
         "Listening" + appended},
        {false, true, false, true, true, false, SessionStatus::transcribing, "Transcribing", PlatformColors::green(),
         "Transcribing" + appended},
        // Sound arrives, no words yet: the waveform moves, so not "Silent".
        {false, true, false, true, false, true, SessionStatus::transcribing, "Transcribing", PlatformColors::green(),
         "Transcribing" + appended},
        {false, true, false, true, false, false, SessionStatus::silent, "Silent", PlatformColors::yellow(),
         silentHelp + appended},
        // The audio server is away: that, not silence, is why nothing arrives.
        {false, true, true, true, false, false, SessionStatus::audioServerLost, "Audio lost",
         PlatformColors::orange(), AudioCaptureTexts::serverConnectionLost() + appended},
        {false, true, true, false, false, false, SessionStatus::audioServerLost, "Audio lost",
         PlatformColors::orange(), AudioCaptureTexts::serverConnectionLost() + appended},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const SessionStatus status = sessionStatus({c.generating, c.capturing, c.awaitingServer, c.transcribing, c.active,
                                                    c.hearing});
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(sessionStatusLabel(status), c.label);
        EXPECT_EQ(sessionStatusColor(status), c.colour);
        EXPECT_EQ(sessionStatusHelp(status, c.capturing), c.help);
    }
    // The waveform shows sound from the level where its tallest bar rises visibly.
    EXPECT_FALSE(WaveformBars::showsSound(0.0f));
    EXPECT_FALSE(WaveformBars::showsSound(0.02f));
    EXPECT_TRUE(WaveformBars::showsSound(0.03f));
}

TEST(StatusModelTest, ChipsAndMenuTexts)
{
    EXPECT_EQ(StatusStripModel::issuesText(1), QStringLiteral("1 issue"));
    EXPECT_EQ(StatusStripModel::issuesText(3), QStringLiteral("3 issues"));
    EXPECT_EQ(StatusStripModel::issuesHelp({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("a\nb\nc"));

    SalaryGuidance guidance;
    guidance.baseRange = QStringLiteral("$250K\u2013$320K");
    EXPECT_EQ(StatusStripModel::salaryChip(CoachingPreset::interview(), guidance), guidance.baseRange);
    EXPECT_EQ(StatusStripModel::salaryChip(CoachingPreset::security(), guidance), std::nullopt);
    EXPECT_EQ(StatusStripModel::salaryChip(CoachingPreset::interview(), std::nullopt), std::nullopt);

    EXPECT_EQ(StatusStripModel::depthSuggestion(true, DepthLevel::engineer, DepthLevel::executive), DepthLevel::engineer);
    EXPECT_EQ(StatusStripModel::depthSuggestion(true, DepthLevel::executive, DepthLevel::executive), std::nullopt);
    EXPECT_EQ(StatusStripModel::depthSuggestion(false, DepthLevel::engineer, DepthLevel::executive), std::nullopt);
    EXPECT_EQ(StatusStripModel::depthSuggestion(true, std::nullopt, DepthLevel::executive), std::nullopt);

    const CoachingPreset &preset = CoachingPreset::security();
    const auto label = preset.label(DepthLevel::architect);
    EXPECT_EQ(StatusStripModel::depthSuggestionText(preset, DepthLevel::architect), "Switch to " + label.shortLabel);
    EXPECT_EQ(StatusStripModel::presetDepthText(preset, DepthLevel::architect),
              preset.name + QStringLiteral(" \u00B7 ") + label.shortLabel);
    EXPECT_EQ(StatusStripModel::presetDepthHelp(preset, DepthLevel::architect),
              preset.name + QStringLiteral(" preset \u00B7 ") + label.full + QStringLiteral(" \u2014 click to switch"));
    EXPECT_EQ(StatusStripModel::presetForChoice(QStringLiteral("no-such-preset")).id, CoachingPreset::general().id);
    EXPECT_EQ(StatusStripModel::presetForChoice(CoachingPreset::sales().id).id, CoachingPreset::sales().id);
}

TEST(StatusModelTest, WaveformBarHeights)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int index = 0; index < WaveformBars::barCount; ++index) {
        for (double offset : {0.0, 0.3, 1.0}) {
            EXPECT_DOUBLE_EQ(WaveformBars::barHeight(0, index, offset), 4);
            const double full = WaveformBars::barHeight(1, index, offset);
            EXPECT_GE(full, 8.8 - 1e-9);
            EXPECT_LE(full, 16 + 1e-9);
            EXPECT_DOUBLE_EQ(WaveformBars::barHeight(2, index, offset), full);
            EXPECT_DOUBLE_EQ(WaveformBars::barHeight(nan, index, offset), full);
        }
    }
    // Bar 0 at rest: 4 + 12 × 0.7.
    EXPECT_DOUBLE_EQ(WaveformBars::barHeight(1, 0, 0), 4 + 12 * 0.7);
}

TEST(StatusModelTest, DotsCycleEveryOnePointTwoSecondsAndStopMidCycle)
{
    auto clock = std::make_shared<ManualViewClock>();
    ThinkingDots dots(clock);
    EXPECT_EQ(dots.dotCount(), 0);
    dots.start();
    QList<int> seen{dots.dotCount()};
    for (int step = 0; step < 4; ++step) {
        clock->advance(300ms);
        seen.append(dots.dotCount());
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 0, 1}));
    clock->advance(300ms);
    EXPECT_EQ(dots.dotCount(), 2);
    dots.stop();
    EXPECT_EQ(dots.dotCount(), 0);
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(2s);
    EXPECT_EQ(dots.dotCount(), 0);
    dots.start();
    EXPECT_EQ(dots.dotCount(), 1);
}

} // namespace
