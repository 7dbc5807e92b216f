#include "KelvrinLogger.h"

// Each category is created once, on first use (thread-safe static init); the
// names are string literals because QLoggingCategory keeps the pointer.
// Debug lines (which may carry live text) are off unless QT_LOGGING_RULES
// turns them on: a desktop session sends stderr to the journal.
#define KELVRIN_CATEGORY(function, name)                                            \
    const QLoggingCategory &KelvrinLogger::function()                               \
    {                                                                               \
        static const QLoggingCategory category("com.kelvrin.app." name, QtInfoMsg); \
        return category;                                                            \
    }

const char *KelvrinLogger::subsystem()
{
    return "com.kelvrin.app";
}

KELVRIN_CATEGORY(audio, "audio")
KELVRIN_CATEGORY(transcription, "transcription")
KELVRIN_CATEGORY(advisory, "advisory")
KELVRIN_CATEGORY(knowledge, "knowledge")
KELVRIN_CATEGORY(app, "app")
KELVRIN_CATEGORY(diagnostics, "diagnostics")
KELVRIN_CATEGORY(database, "Database")
KELVRIN_CATEGORY(systemAudioTap, "SystemAudioTap")

#undef KELVRIN_CATEGORY
