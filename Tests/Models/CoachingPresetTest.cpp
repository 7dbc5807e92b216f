#include "CoachingPreset.h"

#include "QStringJson.h"

#include <gtest/gtest.h>

#include "UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

using nlohmann::json;

namespace {

struct PresetRow
{
    const char *id;
    const char *name;
    const char *selfLabel;
    CoachingPreset::AccentToken accent;
    QList<QString> packs;
    std::array<std::pair<const char *, const char *>, 3> labels;
};

const std::vector<PresetRow> &expectedTable()
{
    using A = CoachingPreset::AccentToken;
    static const std::vector<PresetRow> rows = {
        {"general", "General", "Me", A::blue, {},
         {{{"Detailed", "Detailed (in-the-weeds specifics)"},
           {"Balanced", "Balanced (practical middle ground)"},
           {"High-level", "High-level (outcomes & framing)"}}}},
        {"security", "Security", "CISO", A::green, {"security-core-v1"},
         {{{"Engineer", "Engineer (Code/Technical)"},
           {"Architect", "Architect (SOC/Standard)"},
           {"Executive", "Executive (Risk/Board)"}}}},
        {"interview", "Interview", "Candidate", A::orange, {},
         {{{"Technical", "Technical (hands-on specifics)"},
           {"Manager", "Manager (team & process)"},
           {"Executive", "Executive (strategy & outcomes)"}}}},
        {"sales", "Sales", "Rep", A::purple, {},
         {{{"Product", "Product (feature specifics)"},
           {"Solution", "Solution (architecture & fit)"},
           {"Value", "Value (ROI & business case)"}}}},
        {"meeting", "Meeting", "Me", A::teal, {},
         {{{"Detailed", "Detailed (specifics & numbers)"},
           {"Balanced", "Balanced (main points + support)"},
           {"Summary", "Summary (decisions & actions)"}}}},
        {"founder", "Founder", "Founder", A::indigo, {"founder-core-v1"},
         {{{"Pitch", "Pitch (narrative & story)"},
           {"Diligence", "Diligence (metrics & evidence)"},
           {"Rapid-fire", "Rapid-fire (YC-style Q&A)"}}}},
        {"negotiation", "Negotiation", "Me", A::crimson, {"negotiation-core-v1"},
         {{{"Terms", "Terms (pricing & line items)"},
           {"Contract", "Contract (SLA & MSA redlines)"},
           {"Leverage", "Leverage (BATNA & walk-away)"}}}},
    };
    return rows;
}

class PersonaOverrideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_settings;
};

} // namespace

TEST(CoachingPreset, BuiltinsMatchTheTableInDisplayOrder)
{
    const auto &builtins = CoachingPreset::builtins();
    const auto &rows = expectedTable();
    ASSERT_EQ(builtins.size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const CoachingPreset &preset = builtins.at(qsizetype(i));
        const PresetRow &row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(preset.id, QString::fromUtf8(row.id));
        EXPECT_EQ(preset.name, QString::fromUtf8(row.name));
        EXPECT_EQ(preset.selfSpeakerLabel, QString::fromUtf8(row.selfLabel));
        EXPECT_EQ(preset.accentToken, row.accent);
        EXPECT_EQ(preset.knowledgePackIDs, row.packs);
        EXPECT_EQ(preset.version, 1);
        EXPECT_EQ(preset.author, QStringLiteral("Kelvrin"));
        EXPECT_FALSE(preset.promptPersona.isEmpty());
        EXPECT_FALSE(preset.asrContextHint.isEmpty());
        ASSERT_EQ(preset.depthLabels.size(), 3);
        for (DepthLevel level : allDepthLevels()) {
            const auto label = preset.label(level);
            const auto &expected = row.labels[size_t(depthLevelValue(level))];
            EXPECT_EQ(label.shortLabel, QString::fromUtf8(expected.first));
            EXPECT_EQ(label.full, QString::fromUtf8(expected.second));
        }
    }
    EXPECT_EQ(CoachingPreset::general(), builtins.at(0));
    EXPECT_EQ(CoachingPreset::negotiation(), builtins.at(6));
}

TEST(CoachingPreset, PersonaTextsKeepTheirExactCharacters)
{
    const QString security = CoachingPreset::security().promptPersona;
    EXPECT_EQ(security.split(QLatin1Char('\n')).size(), 5);
    EXPECT_FALSE(security.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(security.startsWith(QStringLiteral("You embody the knowledge and experience of Nora Elvin,")));
    EXPECT_TRUE(security.endsWith(QStringLiteral("Cite specific controls (NIST CSF 2.0, CIS v8.1) and tool names accurately.")));

    const QString founder = CoachingPreset::founder().promptPersona;
    EXPECT_TRUE(founder.contains(QString::fromUtf8("investor conversation \u2014 a pitch")));
    EXPECT_TRUE(founder.contains(QStringLiteral("prefer an honest \"here's what we don't know yet\" over confident hand-waving.")));
    EXPECT_TRUE(CoachingPreset::negotiation().promptPersona.contains(QString::fromUtf8("commercial conversation \u2014 a pricing call")));
    // Apostrophes are plain ASCII throughout.
    for (const CoachingPreset &preset : CoachingPreset::builtins())
        EXPECT_FALSE(preset.promptPersona.contains(QChar(0x2019))) << preset.id.toStdString();
    EXPECT_EQ(CoachingPreset::interview().asrContextHint,
              QStringLiteral("Job interview conversation about the candidate's experience, skills, projects, and fit for the role."));
}

TEST(CoachingPreset, BuiltinLookupIsExactAndCaseSensitive)
{
    EXPECT_EQ(CoachingPreset::builtin(QStringLiteral("security")), CoachingPreset::security());
    for (const char *id : {"Security", "", "custom", " security", "security "})
        EXPECT_FALSE(CoachingPreset::builtin(QString::fromUtf8(id)).has_value()) << id;
}

TEST(CoachingPreset, MissingDepthLabelsFallBackToNumberedLevels)
{
    CoachingPreset preset = CoachingPreset::general();
    preset.depthLabels.clear();
    EXPECT_EQ(preset.label(DepthLevel::engineer), (CoachingPreset::DepthLabel{"Level 1", "Level 1"}));
    EXPECT_EQ(preset.label(DepthLevel::architect), (CoachingPreset::DepthLabel{"Level 2", "Level 2"}));
    EXPECT_EQ(preset.label(DepthLevel::executive), (CoachingPreset::DepthLabel{"Level 3", "Level 3"}));

    preset.depthLabels = CoachingPreset::general().depthLabels.mid(0, 2);
    EXPECT_EQ(preset.label(DepthLevel::architect).shortLabel, QStringLiteral("Balanced"));
    EXPECT_EQ(preset.label(DepthLevel::executive), (CoachingPreset::DepthLabel{"Level 3", "Level 3"}));
}

TEST_F(PersonaOverrideTest, UnknownIdsResolveToNothing)
{
    for (const char *id : {"Security", "", "custom"})
        EXPECT_FALSE(CoachingPreset::resolved(QString::fromUtf8(id), *m_settings).has_value()) << id;
}

TEST_F(PersonaOverrideTest, WithoutOverrideTheBuiltinComesBack)
{
    EXPECT_EQ(CoachingPreset::resolved(QStringLiteral("security"), *m_settings), CoachingPreset::security());
}

TEST_F(PersonaOverrideTest, BlankOverridesKeepTheBuiltinPersona)
{
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\n\n"), QStringLiteral(" \t\r\n ")}) {
        m_settings->setValue(QStringLiteral("presetPersonaOverride.sales"), blank);
        const auto preset = CoachingPreset::resolved(QStringLiteral("sales"), *m_settings);
        ASSERT_TRUE(preset.has_value());
        EXPECT_EQ(preset->promptPersona, CoachingPreset::sales().promptPersona) << blank.toStdString();
    }
}

TEST_F(PersonaOverrideTest, OverrideIsUsedExactlyAsStoredAndOnlyForItsPreset)
{
    const QString persona = QStringLiteral("  You are my coach, terse and direct.\n");
    m_settings->setValue(QStringLiteral("presetPersonaOverride.security"), persona);

    const auto security = CoachingPreset::resolved(QStringLiteral("security"), *m_settings);
    ASSERT_TRUE(security.has_value());
    EXPECT_EQ(security->promptPersona, persona);
    EXPECT_EQ(security->depthLabels, CoachingPreset::security().depthLabels);
    EXPECT_NE(CoachingPreset::security().promptPersona, persona) << "the built-in value must never change";
    EXPECT_EQ(CoachingPreset::resolved(QStringLiteral("general"), *m_settings), CoachingPreset::general());

    // Read afresh on every call.
    m_settings->remove(QStringLiteral("presetPersonaOverride.security"));
    EXPECT_EQ(CoachingPreset::resolved(QStringLiteral("security"), *m_settings), CoachingPreset::security());
}

TEST_F(PersonaOverrideTest, OverrideWithCommasSurvivesTheIniFileRoundTrip)
{
    const QString persona = QStringLiteral("You are calm, brief, and kind.");
    m_settings->setValue(QStringLiteral("presetPersonaOverride.meeting"), persona);
    m_settings->sync();
    UserDefaults reread(m_settings->filePath());
    EXPECT_EQ(CoachingPreset::resolved(QStringLiteral("meeting"), reread)->promptPersona, persona);

    // A hand-edited file with an unquoted value: INI splits it at the commas.
    QFile file(m_dir.filePath(QStringLiteral("hand.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\npresetPersonaOverride.meeting=You are calm, brief, and kind.\n");
    file.close();
    UserDefaults hand(file.fileName());
    EXPECT_EQ(CoachingPreset::resolved(QStringLiteral("meeting"), hand)->promptPersona, persona);
}

TEST(CoachingPresetJson, BuiltinsRoundTripAndWriteAllTenKeys)
{
    for (const CoachingPreset &preset : CoachingPreset::builtins()) {
        const json encoded = preset;
        EXPECT_EQ(encoded.size(), 10u);
        for (const char *key : {"id", "name", "depthLabels", "promptPersona", "selfSpeakerLabel", "asrContextHint",
                                "accentToken", "version", "author", "knowledgePackIDs"})
            EXPECT_TRUE(encoded.contains(key)) << key;
        EXPECT_EQ(encoded.at("depthLabels").at(0).at("short"), preset.depthLabels.at(0).shortLabel.toStdString());
        EXPECT_EQ(json::parse(encoded.dump()).get<CoachingPreset>(), preset) << preset.id.toStdString();
    }
    EXPECT_EQ(json(CoachingPreset::founder()).at("accentToken"), "indigo");
}

namespace {
json minimalPreset()
{
    return json::parse(R"json({
        "id": "custom", "name": "Custom",
        "depthLabels": [{"short": "A", "full": "A (a)"}],
        "promptPersona": "p", "selfSpeakerLabel": "Me", "asrContextHint": "h",
        "accentToken": "teal"
    })json");
}
} // namespace

TEST(CoachingPresetJson, OptionalKeysTakeTheirDefaults)
{
    for (const bool asNull : {false, true}) {
        json object = minimalPreset();
        if (asNull) {
            object["version"] = nullptr;
            object["author"] = nullptr;
            object["knowledgePackIDs"] = nullptr;
        }
        const auto preset = object.get<CoachingPreset>();
        EXPECT_EQ(preset.version, 1);
        EXPECT_EQ(preset.author, QStringLiteral("Kelvrin"));
        EXPECT_TRUE(preset.knowledgePackIDs.isEmpty());
        EXPECT_EQ(preset.accentToken, CoachingPreset::AccentToken::teal);
        EXPECT_EQ(preset.label(DepthLevel::architect).full, QStringLiteral("Level 2"));
    }
    json object = minimalPreset();
    object["version"] = 3;
    object["author"] = "Someone";
    object["knowledgePackIDs"] = {"x", "y"};
    const auto preset = object.get<CoachingPreset>();
    EXPECT_EQ(preset.version, 3);
    EXPECT_EQ(preset.author, QStringLiteral("Someone"));
    EXPECT_EQ(preset.knowledgePackIDs, (QList<QString>{"x", "y"}));

    object = minimalPreset();
    object["depthLabels"] = json::array();
    EXPECT_EQ(object.get<CoachingPreset>().label(DepthLevel::engineer).shortLabel, QStringLiteral("Level 1"));
}

TEST(CoachingPresetJson, InvalidObjectsFailTheWholeDecoding)
{
    struct Case
    {
        const char *what;
        std::function<void(json &)> spoil;
    };
    const std::vector<Case> cases = {
        {"unknown accent", [](json &j) { j["accentToken"] = "red"; }},
        {"accent in another case", [](json &j) { j["accentToken"] = "Blue"; }},
        {"label without full", [](json &j) { j["depthLabels"] = json::parse(R"([{"short": "A"}])"); }},
        {"label without short", [](json &j) { j["depthLabels"] = json::parse(R"([{"full": "A"}])"); }},
        {"no depth labels", [](json &j) { j.erase("depthLabels"); }},
        {"no id", [](json &j) { j.erase("id"); }},
        {"no name", [](json &j) { j.erase("name"); }},
        {"no persona", [](json &j) { j.erase("promptPersona"); }},
        {"no self label", [](json &j) { j.erase("selfSpeakerLabel"); }},
        {"no hint", [](json &j) { j.erase("asrContextHint"); }},
        {"no accent", [](json &j) { j.erase("accentToken"); }},
        {"null id", [](json &j) { j["id"] = nullptr; }},
        {"numeric name", [](json &j) { j["name"] = 5; }},
        {"fractional version", [](json &j) { j["version"] = 1.5; }},
        {"version as text", [](json &j) { j["version"] = "1"; }},
        {"packs not a list", [](json &j) { j["knowledgePackIDs"] = "security-core-v1"; }},
        {"not an object", [](json &j) { j = json::array(); }},
    };
    for (const Case &c : cases) {
        json object = minimalPreset();
        c.spoil(object);
        EXPECT_THROW(object.get<CoachingPreset>(), json::exception) << c.what;
    }
}

TEST(CoachingPresetStandardDefaults, ResolvedReadsTheApplicationsOwnStore)
{
    // The test process has its own XDG config home, so this store is private to it.
    UserDefaults &standard = UserDefaults::standard();
    const QString key = QStringLiteral("presetPersonaOverride.founder");
    standard.setValue(key, QStringLiteral("Be blunt."));
    EXPECT_EQ(CoachingPreset::resolved(QStringLiteral("founder"))->promptPersona, QStringLiteral("Be blunt."));
    standard.remove(key);
    EXPECT_EQ(CoachingPreset::resolved(QStringLiteral("founder")), CoachingPreset::founder());
}
