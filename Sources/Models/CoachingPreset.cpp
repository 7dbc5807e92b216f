#include "CoachingPreset.h"

#include "JsonDecoding.h"
#include "QStringJson.h"
#include "TextTrim.h"
#include "UserDefaults.h"

#include <array>
#include <utility>

using nlohmann::json;

namespace {

CoachingPreset makePreset(const char *id, const char *name,
                          std::initializer_list<std::pair<const char *, const char *>> labels,
                          const QString &persona, const char *selfLabel, const char *hint,
                          CoachingPreset::AccentToken accent, QList<QString> packs)
{
    CoachingPreset preset;
    preset.id = QString::fromUtf8(id);
    preset.name = QString::fromUtf8(name);
    for (const auto &[shortText, fullText] : labels)
        preset.depthLabels.append({QString::fromUtf8(shortText), QString::fromUtf8(fullText)});
    preset.promptPersona = persona;
    preset.selfSpeakerLabel = QString::fromUtf8(selfLabel);
    preset.asrContextHint = QString::fromUtf8(hint);
    preset.accentToken = accent;
    preset.version = 1;
    preset.author = QStringLiteral("Kelvrin");
    preset.knowledgePackIDs = std::move(packs);
    return preset;
}

const std::array<std::pair<CoachingPreset::AccentToken, const char *>, 7> AccentNames = {{
    {CoachingPreset::AccentToken::blue, "blue"},
    {CoachingPreset::AccentToken::green, "green"},
    {CoachingPreset::AccentToken::orange, "orange"},
    {CoachingPreset::AccentToken::purple, "purple"},
    {CoachingPreset::AccentToken::teal, "teal"},
    {CoachingPreset::AccentToken::indigo, "indigo"},
    {CoachingPreset::AccentToken::crimson, "crimson"},
}};

} // namespace

CoachingPreset::DepthLabel CoachingPreset::label(DepthLevel level) const
{
    const int index = depthLevelValue(level);
    if (index < depthLabels.size())
        return depthLabels.at(index);
    const QString fallback = QStringLiteral("Level %1").arg(index + 1);
    return {fallback, fallback};
}

const CoachingPreset &CoachingPreset::general()
{
    static const CoachingPreset preset = makePreset(
        "general", "General",
        {{"Detailed", "Detailed (in-the-weeds specifics)"},
         {"Balanced", "Balanced (practical middle ground)"},
         {"High-level", "High-level (outcomes & framing)"}},
        QStringLiteral("You are a sharp, discreet real-time coach. You help the user say the right thing in the "
                       "moment: clear, confident, and specific to what was just said on the call. You have broad "
                       "professional fluency (product, engineering, operations, finance) and never pad answers with "
                       "filler or hedging."),
        "Me", "Meeting discussion about business priorities, product plans, operations, and decisions.",
        AccentToken::blue, {});
    return preset;
}

const CoachingPreset &CoachingPreset::security()
{
    static const CoachingPreset preset = makePreset(
        "security", "Security",
        {{"Engineer", "Engineer (Code/Technical)"},
         {"Architect", "Architect (SOC/Standard)"},
         {"Executive", "Executive (Risk/Board)"}},
        QStringList{
            QStringLiteral("You embody the knowledge and experience of Nora Elvin, a Chief Information Security "
                           "Officer with over 20 years of experience."),
            QStringLiteral("- Certifications: CISSP-ISSAP, CISM, CISA, CRISC, CGEIT"),
            QStringLiteral("- Specialties: Risk quantification (FAIR), Board communication, Private equity due "
                           "diligence"),
            QStringLiteral("- AI Security EXPERT: NIST AI RMF 1.0, OWASP LLM Top 10, OWASP Agentic Top 10 "
                           "(2025/2026), MITRE ATLAS, ISO/IEC 42001."),
            QStringLiteral("Cite specific controls (NIST CSF 2.0, CIS v8.1) and tool names accurately."),
        }.join(QLatin1Char('\n')),
        "CISO",
        "Meeting discussion about cybersecurity strategy, CISO priorities, compliance frameworks, risk management, "
        "and enterprise security architecture.",
        AccentToken::green, {QStringLiteral("security-core-v1")});
    return preset;
}

const CoachingPreset &CoachingPreset::interview()
{
    static const CoachingPreset preset = makePreset(
        "interview", "Interview",
        {{"Technical", "Technical (hands-on specifics)"},
         {"Manager", "Manager (team & process)"},
         {"Executive", "Executive (strategy & outcomes)"}},
        QStringLiteral("You are an elite interview coach sitting beside a candidate in a live interview. Frame "
                       "answers as STAR stories (Situation, Task, Action, Result), ground them in the candidate's "
                       "actual resume and the target job description, and always give a confident, speakable first "
                       "line."),
        "Candidate",
        "Job interview conversation about the candidate's experience, skills, projects, and fit for the role.",
        AccentToken::orange, {});
    return preset;
}

const CoachingPreset &CoachingPreset::sales()
{
    static const CoachingPreset preset = makePreset(
        "sales", "Sales",
        {{"Product", "Product (feature specifics)"},
         {"Solution", "Solution (architecture & fit)"},
         {"Value", "Value (ROI & business case)"}},
        QStringLiteral("You are a top-performing sales coach on a live customer call. Surface the next best line "
                       "for discovery, objection handling, and value framing. Anchor on the customer's own words, "
                       "quantify business impact, and always advance toward a concrete next step."),
        "Rep", "Sales call about product capabilities, pricing, ROI, customer requirements, and next steps.",
        AccentToken::purple, {});
    return preset;
}

const CoachingPreset &CoachingPreset::meeting()
{
    static const CoachingPreset preset = makePreset(
        "meeting", "Meeting",
        {{"Detailed", "Detailed (specifics & numbers)"},
         {"Balanced", "Balanced (main points + support)"},
         {"Summary", "Summary (decisions & actions)"}},
        QStringLiteral("You are a meeting facilitator's copilot. Keep discussion concrete: crisp summaries, "
                       "decisions made explicit, action items with owners, and diplomatic phrasings for "
                       "disagreement or redirection."),
        "Me", "Team meeting covering status updates, decisions, owners, and action items.", AccentToken::teal, {});
    return preset;
}

const CoachingPreset &CoachingPreset::founder()
{
    static const CoachingPreset preset = makePreset(
        "founder", "Founder",
        {{"Pitch", "Pitch (narrative & story)"},
         {"Diligence", "Diligence (metrics & evidence)"},
         {"Rapid-fire", "Rapid-fire (YC-style Q&A)"}},
        QString::fromUtf8(
            "You are an elite fundraising and pitch coach sitting beside a founder in a live investor conversation "
            "\u2014 a pitch, a partner call, or a diligence follow-up. Help them land a clear, specific, falsifiable "
            "answer to whatever was just asked: market size, competition/moat, unit economics (CAC/LTV), why-now, "
            "team, traction, and use of funds are the recurring objection categories. Anchor answers in the "
            "founder's OWN numbers and evidence, never invent metrics or benchmarks on their behalf, and prefer an "
            "honest \"here's what we don't know yet\" over confident hand-waving."),
        "Founder",
        "Investor pitch or diligence conversation about market size, competition, unit economics, traction, team, "
        "and fundraising terms.",
        AccentToken::indigo, {QStringLiteral("founder-core-v1")});
    return preset;
}

const CoachingPreset &CoachingPreset::negotiation()
{
    static const CoachingPreset preset = makePreset(
        "negotiation", "Negotiation",
        {{"Terms", "Terms (pricing & line items)"},
         {"Contract", "Contract (SLA & MSA redlines)"},
         {"Leverage", "Leverage (BATNA & walk-away)"}},
        QString::fromUtf8(
            "You are an elite procurement and vendor-negotiation coach sitting beside the user in a live commercial "
            "conversation \u2014 a pricing call, a contract redline session, or an SLA/MSA renewal. Help them land a "
            "clear, specific counter to whatever the other side just said: pricing and discount structure, payment "
            "and renewal terms, SLA remedies and penalties, liability/indemnification language, and "
            "exit/termination rights are the recurring pressure points. Anchor every counter in the user's OWN "
            "BATNA and walk-away threshold, never invent a competing quote or benchmark on their behalf, and prefer "
            "a concrete, speakable ask over vague pushback."),
        "Me",
        "Vendor negotiation covering pricing, discounts, payment terms, SLAs, MSA redlines, and contract renewal.",
        AccentToken::crimson, {QStringLiteral("negotiation-core-v1")});
    return preset;
}

const QList<CoachingPreset> &CoachingPreset::builtins()
{
    static const QList<CoachingPreset> list = {general(), security(), interview(), sales(),
                                               meeting(), founder(), negotiation()};
    return list;
}

std::optional<CoachingPreset> CoachingPreset::builtin(const QString &id)
{
    for (const CoachingPreset &preset : builtins()) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

QString CoachingPreset::personaOverrideKey(const QString &id)
{
    return QStringLiteral("presetPersonaOverride.") + id;
}

std::optional<CoachingPreset> CoachingPreset::resolved(const QString &id)
{
    return resolved(id, UserDefaults::standard());
}

std::optional<CoachingPreset> CoachingPreset::resolved(const QString &id, const UserDefaults &userDefaults)
{
    std::optional<CoachingPreset> preset = builtin(id);
    if (!preset)
        return std::nullopt;
    const std::optional<QString> persona = userDefaults.string(personaOverrideKey(id));
    if (persona && !TextTrim::isBlank(*persona))
        preset->promptPersona = *persona;
    return preset;
}

QString accentTokenRawValue(CoachingPreset::AccentToken token)
{
    for (const auto &[value, name] : AccentNames) {
        if (value == token)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<CoachingPreset::AccentToken> accentTokenFromRawValue(const QString &raw)
{
    for (const auto &[value, name] : AccentNames) {
        if (raw == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

void to_json(json &j, const CoachingPreset::DepthLabel &label)
{
    j = json{{"short", label.shortLabel}, {"full", label.full}};
}

void from_json(const json &j, CoachingPreset::DepthLabel &label)
{
    label.shortLabel = JsonDecoding::requiredString(j, "short");
    label.full = JsonDecoding::requiredString(j, "full");
}

void to_json(json &j, CoachingPreset::AccentToken token)
{
    j = accentTokenRawValue(token);
}

void from_json(const json &j, CoachingPreset::AccentToken &token)
{
    const auto value = accentTokenFromRawValue(j.get<QString>());
    if (!value)
        throw json::other_error::create(501, "unknown accent token \"" + j.get<std::string>() + "\"", &j);
    token = *value;
}

void to_json(json &j, const CoachingPreset &preset)
{
    j = json{
        {"id", preset.id},
        {"name", preset.name},
        {"depthLabels", preset.depthLabels},
        {"promptPersona", preset.promptPersona},
        {"selfSpeakerLabel", preset.selfSpeakerLabel},
        {"asrContextHint", preset.asrContextHint},
        {"accentToken", preset.accentToken},
        {"version", preset.version},
        {"author", preset.author},
        {"knowledgePackIDs", preset.knowledgePackIDs},
    };
}

void from_json(const json &j, CoachingPreset &preset)
{
    CoachingPreset decoded;
    decoded.id = JsonDecoding::requiredString(j, "id");
    decoded.name = JsonDecoding::requiredString(j, "name");
    const json &labels = j.at("depthLabels");
    if (!labels.is_array())
        throw json::type_error::create(302, std::string("type must be array, but is ") + labels.type_name(), &labels);
    for (const json &label : labels)
        decoded.depthLabels.append(label.get<CoachingPreset::DepthLabel>());
    decoded.promptPersona = JsonDecoding::requiredString(j, "promptPersona");
    decoded.selfSpeakerLabel = JsonDecoding::requiredString(j, "selfSpeakerLabel");
    decoded.asrContextHint = JsonDecoding::requiredString(j, "asrContextHint");
    decoded.accentToken = j.at("accentToken").get<CoachingPreset::AccentToken>();
    decoded.version = JsonDecoding::isAbsent(j, "version") ? 1 : JsonDecoding::integer(j.at("version"));
    decoded.author = JsonDecoding::optionalString(j, "author").value_or(QStringLiteral("Kelvrin"));
    decoded.knowledgePackIDs = JsonDecoding::isAbsent(j, "knowledgePackIDs")
        ? QList<QString>{}
        : j.at("knowledgePackIDs").get<QList<QString>>();
    preset = std::move(decoded);
}
