#include "SpeakerDetector.h"
#include "SpeakerRegistry.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

const QSet<QString> kReserved{QStringLiteral("Me")};

} // namespace

TEST(SpeakerRegistryTest, NotesTheParticipantOnceAndAnswersItsCurrentLabel)
{
    SpeakerRegistry registry;
    QSignalSpy clustersChanged(&registry, &SpeakerRegistry::clustersChanged);
    EXPECT_EQ(registry.note(SpeakerCluster::participant()), QStringLiteral("Participant"));
    EXPECT_EQ(registry.note(SpeakerCluster::participant()), QStringLiteral("Participant"));
    EXPECT_EQ(registry.clusters().size(), 1);
    EXPECT_EQ(clustersChanged.count(), 1);

    const auto renamed = registry.rename(QStringLiteral("participant"), QStringLiteral("  Dana Smith \n"), kReserved);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, (SpeakerRegistry::Rename{QStringLiteral("Participant"), QStringLiteral("Dana Smith")}));
    EXPECT_EQ(registry.note(SpeakerCluster::participant()), QStringLiteral("Dana Smith"));

    const auto again = registry.rename(QStringLiteral("participant"), QStringLiteral("Dana"), kReserved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->oldLabel, QStringLiteral("Dana Smith"));

    registry.reset();
    EXPECT_TRUE(registry.clusters().isEmpty());
    EXPECT_TRUE(registry.names().isEmpty());
    EXPECT_EQ(registry.note(SpeakerCluster::participant()), QStringLiteral("Participant"));
}

TEST(SpeakerRegistryTest, RefusesUnusableRenames)
{
    SpeakerRegistry registry;
    registry.note(SpeakerCluster::participant());
    registry.rename(QStringLiteral("participant"), QStringLiteral("Dana"), kReserved);
    QSignalSpy namesChanged(&registry, &SpeakerRegistry::namesChanged);
    const struct {
        const char *id;
        const char *name;
    } refused[] = {
        {"participant", "   \t "},      // blank
        {"participant", "Me"},          // the user's own label
        {"participant", " Dana "},      // the current name
        {"someone", "Alex"},            // never noted
        {"participant", "Dana [CEO]"},  // brackets would break the speaker tag
        {"participant", "Dana]"},
        {"participant", "Dana\nSmith"}, // a line break inside the name
    };
    for (const auto &c : refused)
        EXPECT_FALSE(registry.rename(QString::fromUtf8(c.id), QString::fromUtf8(c.name), kReserved)) << c.name;
    EXPECT_EQ(namesChanged.count(), 0);
    EXPECT_EQ(registry.label(SpeakerCluster::participant()), QStringLiteral("Dana"));

    // Back to the default label is a rename like any other.
    EXPECT_TRUE(registry.rename(QStringLiteral("participant"), QStringLiteral("Participant"), kReserved));
    EXPECT_EQ(registry.names().value(QStringLiteral("participant")), QStringLiteral("Participant"));
}

// Lines as a call transcribes them: introductions name their speaker, and
// the common words, products, places and titles that the same patterns catch
// in everyday speech name nobody. A name is written with capitals and is a
// given name, unless the words around it leave no doubt.
TEST(SpeakerDetectorTest, FindsIntroductionsAndNotCommonWords)
{
    struct Case {
        QString line;
        QStringList otherNames;
        QString selfName;
    };
    const std::vector<Case> cases = {
        // Introductions.
        {"[3:00:00 PM] [Participant] Hi, I'm Sarah Chen from the board.", {"Sarah Chen"}, "Me"},
        {"[3:00:00 PM] [Me] Hello I am Alex Kim", {}, "Alex Kim"},
        {"[3:00:00 PM] [Participant] Hey, I'm Anna and I lead the platform team.", {"Anna"}, "Me"},
        {"[3:00:00 PM] [Participant] My name is Priya.", {"Priya"}, "Me"},
        {"[3:00:00 PM] [Participant] This is Raj speaking.", {"Raj"}, "Me"},
        {"[3:00:00 PM] [Participant] Good morning, Dana Lee speaking.", {"Dana Lee"}, "Me"},
        {"[3:00:00 PM] [Participant] Tom here, sorry I'm late.", {"Tom"}, "Me"},
        {"[3:00:00 PM] [Participant] Yes, Tom here.", {"Tom"}, "Me"},
        {"[3:00:00 PM] [Participant] You can call me Sam.", {"Sam"}, "Me"},
        {"[3:00:00 PM] [Me] Please call me Sam", {}, "Sam"},
        {"[3:00:00 PM] [Participant] Hi, I'm Zoë.", {"Zoë"}, "Me"},
        // Everyday speech that the patterns catch.
        {"[3:00:00 PM] [Me] OK here is my answer.", {}, "Me"},
        {"[3:00:00 PM] [Me] Okay, here's the plan.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Can you call me tomorrow?", {}, "Me"},
        {"[3:00:00 PM] [Participant] Call me Tomorrow if it suits.", {}, "Me"},
        {"[3:00:00 PM] [Participant] We are here to talk about the budget.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Hi, I'm just checking in", {}, "Me"},
        {"[3:00:00 PM] [Participant] Hello, I am not sure yet.", {}, "Me"},
        {"[3:00:00 PM] [Participant] So here we are again.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Everyone here agrees.", {}, "Me"},
        {"[3:00:00 PM] [Participant] I'm here.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Over here, on the second slide.", {}, "Me"},
        {"[3:00:00 PM] [Participant] my name is priya", {}, "Me"},
        {"[3:00:00 PM] [Participant] here", {}, "Me"},
        {"[3:00:00 PM] [Participant] x speaking", {}, "Me"},
        {"[3:00:00 PM] [Participant] Agent 47 speaking", {}, "Me"},
        // Introductions as people make them.
        {"[3:00:00 PM] [Participant] This is Maria.", {"Maria"}, "Me"},
        {"[3:00:00 PM] [Participant] Hi, I’m Dana", {"Dana"}, "Me"},
        {"[3:00:00 PM] [Participant] Hi everyone, I'm Connor O'Brien from the vendor side.", {"Connor O'Brien"}, "Me"},
        {"[3:00:00 PM] [Participant] Hello, I'm Mary-Jane.", {"Mary-Jane"}, "Me"},
        {"[3:00:00 PM] [Participant] Sorry about that. Dana here — can you hear me?", {"Dana"}, "Me"},
        {"[3:00:00 PM] [Me] Hi, my name's Luis and I run the team.", {}, "Luis"},
        // A capitalised word before a cue is no introduction: it starts a
        // sentence or names a thing.
        {"[3:00:00 PM] [Participant] Budget here is tight.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Security here is a shared job.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Monday here works for us.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Q3 here is the plan.", {}, "Me"},
        {"[3:00:00 PM] [Participant] We have Microsoft here today.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Pricing speaking as a whole is fine.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Budget here.", {}, "Me"},
        {"[3:00:00 PM] [Participant] This is Microsoft Teams.", {}, "Me"},
        {"[3:00:00 PM] [Participant] This is Tuesday's agenda.", {}, "Me"},
        {"[3:00:00 PM] [Participant] CEO here, quick question.", {}, "Me"},
        {"[3:00:00 PM] [Participant] I'm Happy to help.", {}, "Me"},
        // Products, places, nationalities, departments and titles after a
        // cue: only a given name, or a title with its surname, is a name.
        {"[3:00:00 PM] [Participant] This is Excel", {}, "Me"},
        {"[3:00:00 PM] [Participant] This is Figma.", {}, "Me"},
        {"[3:00:00 PM] [Participant] This is London calling.", {}, "Me"},
        {"[3:00:00 PM] [Participant] I'm Canadian.", {}, "Me"},
        {"[3:00:00 PM] [Participant] I'm British, by the way.", {}, "Me"},
        {"[3:00:00 PM] [Participant] I'm Late, sorry.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Procurement here.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Chicago here.", {}, "Me"},
        {"[3:00:00 PM] [Participant] Hello, this is Dr. Smith", {"Dr. Smith"}, "Me"},
        {"[3:00:00 PM] [Participant] This is Professor Okonkwo from the board.", {"Professor Okonkwo"}, "Me"},
        // A name no list holds, where nothing else could be meant.
        {"[3:00:00 PM] [Participant] My name is Oluwaseun.", {"Oluwaseun"}, "Me"},
        {"[3:00:00 PM] [Participant] Hi, this is Raj speaking.", {"Raj"}, "Me"},
        // The user's own introduction names the user, not the colleague they
        // present; presenting a colleague names nobody.
        {"[3:00:00 PM] [Me] Hi, I'm Dana, and this is Priya from design.", {}, "Dana"},
        {"[3:00:00 PM] [Me] Hi, I'm Dana, and this is Maria from design.", {}, "Dana"},
        {"[3:00:00 PM] [Me] Everyone, this is Maria from design.", {}, "Me"},
        {"[3:00:00 PM] [Me] Hi Maria, this is Dana.", {}, "Dana"},
        {"[3:00:00 PM] [Me] I'm Dana. I'm Anna.", {}, "Me"},
        // The other side's people all speak on its channel.
        {"[3:00:00 PM] [Participant] Hi, I'm Tom, and this is Maria from legal.", {"Tom", "Maria"}, "Me"},
    };
    for (const auto &c : cases) {
        const auto map = SpeakerDetector::detectSpeakers({c.line}, QStringLiteral("Me"));
        EXPECT_EQ(map.otherNames, c.otherNames) << c.line.toStdString();
        EXPECT_EQ(map.selfName, c.selfName) << c.line.toStdString();
    }

    // The minutes' transcript keeps the user's own label over a line that names nobody.
    const QStringList lines = {QStringLiteral("[3:00:00 PM] [Me] OK here is my answer."),
                               QStringLiteral("[3:00:05 PM] [Participant] Thanks, Omar speaking.")};
    const auto map = SpeakerDetector::detectSpeakers(lines, QStringLiteral("Me"));
    EXPECT_EQ(SpeakerDetector::applyNames(lines.join(QLatin1Char('\n')), map, QStringLiteral("Me")),
              QStringLiteral("[3:00:00 PM] [Me] OK here is my answer.\n[3:00:05 PM] [Omar] Thanks, Omar speaking."));
}

TEST(SpeakerDetectorTest, LooksOnlyAtTheLastTwoHundredLinesAndKeepsFirstNamesFirst)
{
    QStringList lines{QStringLiteral("[1] [Participant] My name is Old Timer")};
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("[1] [Participant] nothing to see"));
    EXPECT_TRUE(SpeakerDetector::detectSpeakers(lines, QStringLiteral("Me")).otherNames.isEmpty());

    lines.append(QStringLiteral("[1] [Participant] My name is Ann"));
    lines.append(QStringLiteral("[1] [Participant] my name is ann"));
    lines.append(QStringLiteral("[1] [Participant] Bo speaking"));
    EXPECT_EQ(SpeakerDetector::detectSpeakers(lines, QStringLiteral("Me")).otherNames,
              (QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}));
    EXPECT_EQ(SpeakerDetector::detectSpeakers({}, QStringLiteral("Me")),
              (SpeakerDetector::SpeakerMap{{}, QStringLiteral("Me")}));
}

TEST(SpeakerDetectorTest, AppliesTheDetectedNames)
{
    const QString text = QStringLiteral("[1] [Me] Hi I'm Sam\n[2] [Participant] Hello\n[3] [Participant] Bye");
    EXPECT_EQ(SpeakerDetector::applyNames(text, {{}, QStringLiteral("Me")}, QStringLiteral("Me")), text);
    EXPECT_EQ(SpeakerDetector::applyNames(text, {{QStringLiteral("Kim"), QStringLiteral("Lee")}, QStringLiteral("Sam")},
                                          QStringLiteral("Me")),
              QStringLiteral("[1] [Sam] Hi I'm Sam\n[2] [Participant] Hello\n[3] [Participant] Bye"));
    EXPECT_EQ(SpeakerDetector::applyNames(text, {{QStringLiteral("Kim")}, QStringLiteral("Me")}, QStringLiteral("Me")),
              QStringLiteral("[1] [Me] Hi I'm Sam\n[2] [Kim] Hello\n[3] [Kim] Bye"));
}

// A call's other side, where a capitalised topic was once taken for a name:
// with one person introduced there their lines carry that name; with two,
// whose line is whose is unknown and the lines keep their label.
TEST(SpeakerDetectorTest, TheOtherSidesLinesCarryANameOnlyWhenOnePersonIntroducedThemselves)
{
    const QString me = QStringLiteral("Me");
    QStringList lines = {QStringLiteral("[1] [Participant] Budget here is tight this quarter."),
                         QStringLiteral("[2] [Me] Understood."),
                         QStringLiteral("[3] [Participant] Hi, I\u2019m Dana, I run procurement."),
                         QStringLiteral("[4] [Participant] Monday here works.")};
    SpeakerDetector::SpeakerMap map = SpeakerDetector::detectSpeakers(lines, me);
    EXPECT_EQ(map.otherNames, QStringList{QStringLiteral("Dana")});
    EXPECT_EQ(SpeakerDetector::applyNames(lines.join(QLatin1Char('\n')), map, me),
              QStringLiteral("[1] [Dana] Budget here is tight this quarter.\n[2] [Me] Understood.\n"
                             "[3] [Dana] Hi, I\u2019m Dana, I run procurement.\n[4] [Dana] Monday here works."));

    lines.append(QStringLiteral("[5] [Participant] And this is Maria from legal."));
    map = SpeakerDetector::detectSpeakers(lines, me);
    EXPECT_EQ(map.otherNames, (QStringList{QStringLiteral("Dana"), QStringLiteral("Maria")}));
    EXPECT_EQ(SpeakerDetector::applyNames(lines.join(QLatin1Char('\n')), map, me), lines.join(QLatin1Char('\n')));
}
