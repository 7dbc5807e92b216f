#pragma once

#include <QList>

#include <optional>

// The detail level of advice. Its integer value is what settings and interview
// logs store, and indexes a preset's depth labels. The application state
// refers to it as AppModel::DepthLevel.
enum class DepthLevel {
    engineer = 0,
    architect = 1,
    executive = 2,
};

// The stored integer of a level.
int depthLevelValue(DepthLevel level);
// The level for a stored integer; none for any other value.
std::optional<DepthLevel> depthLevelFromValue(int value);
// All levels, engineer first.
QList<DepthLevel> allDepthLevels();
