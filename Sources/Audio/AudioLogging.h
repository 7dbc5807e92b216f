#pragma once

#include <QLoggingCategory>

// The capture path's log category.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
