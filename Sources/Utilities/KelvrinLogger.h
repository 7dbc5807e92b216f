#pragma once

#include <QLoggingCategory>

// The process's log categories, all under the subsystem "com.kelvrin.app":
// the category "audio" is logged as "com.kelvrin.app.audio". They log info
// and above by default; QT_LOGGING_RULES="com.kelvrin.app.*.debug=true" turns
// debug lines on. Errors go out as warnings, faults as critical messages.
// Info is for what a user reading the terminal needs (a login session that
// expired, an update, a quit on request); routine progress (connecting,
// streaming, devices opened, lines heard) is debug.
// Nothing the user said, typed or was advised (transcripts, prompts, advice,
// documents, addresses, tokens) is logged above debug.
// Use them as qCInfo(KelvrinLogger::app) << ...
class KelvrinLogger
{
public:
    static const char *subsystem(); // "com.kelvrin.app"

    static const QLoggingCategory &audio();
    static const QLoggingCategory &transcription();
    static const QLoggingCategory &advisory();
    static const QLoggingCategory &knowledge();
    static const QLoggingCategory &app();
    static const QLoggingCategory &diagnostics();
    static const QLoggingCategory &database();       // "Database", the local store
    static const QLoggingCategory &systemAudioTap(); // "SystemAudioTap", system-audio capture
};
