#pragma once

#include "DepthLevel.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

class UserDefaults;

// A coaching persona: the words for the three detail levels, the persona
// paragraph that opens every coaching prompt, the user's own transcript label,
// a context hint for speech recognition, the overlay's accent and the
// knowledge packs retrieval may draw on. Seven are built in; the only per-user
// change is a replacement persona text per built-in preset.
struct CoachingPreset
{
    // The words for one detail level: a short one for compact places and a
    // full one with its explanation.
    struct DepthLabel
    {
        QString shortLabel; // JSON "short"
        QString full;       // JSON "full"

        bool operator==(const DepthLabel &) const = default;
    };

    // Coded as the case name. The colour behind each token is the views' choice.
    enum class AccentToken {
        blue,
        green,
        orange,
        purple,
        teal,
        indigo,
        crimson,
    };

    QString id;
    QString name;
    QList<DepthLabel> depthLabels;
    QString promptPersona;
    QString selfSpeakerLabel;
    QString asrContextHint;
    AccentToken accentToken = AccentToken::blue;
    int version = 1;
    QString author = QStringLiteral("Kelvrin");
    QList<QString> knowledgePackIDs;

    bool operator==(const CoachingPreset &) const = default;

    // The label at the level's integer value; a preset with fewer labels gives
    // "Level N" (N = value + 1) as both texts.
    DepthLabel label(DepthLevel level) const;

    // The built-in presets, created once per process and never changed.
    static const CoachingPreset &general();
    static const CoachingPreset &security();
    static const CoachingPreset &interview();
    static const CoachingPreset &sales();
    static const CoachingPreset &meeting();
    static const CoachingPreset &founder();
    static const CoachingPreset &negotiation();
    // All seven in display order.
    static const QList<CoachingPreset> &builtins();

    // The built-in preset with exactly this id (case-sensitive), or none.
    static std::optional<CoachingPreset> builtin(const QString &id);

    // The built-in preset with this id, its persona replaced by the user's
    // override "presetPersonaOverride.<id>" from the user defaults when that
    // text is not blank (it is used exactly as stored). None for an id that
    // names no built-in preset. The override is read on every call. This is
    // the lookup that turns every stored or chosen id into a preset.
    static std::optional<CoachingPreset> resolved(const QString &id);
    static std::optional<CoachingPreset> resolved(const QString &id, const UserDefaults &userDefaults);

    // Key prefix of the persona overrides in user defaults.
    static QString personaOverrideKey(const QString &id);
};

QString accentTokenRawValue(CoachingPreset::AccentToken token);
std::optional<CoachingPreset::AccentToken> accentTokenFromRawValue(const QString &raw);

// JSON: keys "id", "name", "depthLabels", "promptPersona", "selfSpeakerLabel",
// "asrContextHint", "accentToken", "version", "author", "knowledgePackIDs".
// Decoding requires the first seven; "version", "author" and
// "knowledgePackIDs" default to 1, "Kelvrin" and an empty list when absent or
// null. Encoding writes all ten. Failures throw nlohmann::json::exception.
void to_json(nlohmann::json &j, const CoachingPreset &preset);
void from_json(const nlohmann::json &j, CoachingPreset &preset);
void to_json(nlohmann::json &j, const CoachingPreset::DepthLabel &label);
void from_json(const nlohmann::json &j, CoachingPreset::DepthLabel &label);
void to_json(nlohmann::json &j, CoachingPreset::AccentToken token);
void from_json(const nlohmann::json &j, CoachingPreset::AccentToken &token);
