#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

// On-device speech recognition behind a small interface, so the transcription
// side and the stand-in services need not know the engine.
//
// Audio goes in as a stream of utterances. A feed opens an utterance when none
// is open; the recognizer ends it by itself when the speaker stops (the text is
// then final), or when the owner forces it. Every feed carries a tag chosen by
// the owner; an utterance takes the tag of its first feed and every result of
// it carries that tag, so the owner can tell stale results from current ones.
// A feed whose tag differs from the open utterance's drops that utterance
// without a final result and opens a new one.
//
// All calls come from the owner's thread and return at once; decoding runs on
// a thread the recognizer owns. Results arrive as signals emitted from that
// thread, so they reach receivers in other threads queued, in order.
class SpeechRecognizer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the engine; connect to the signals first. The first feed starts it
    // too. Calling it again does nothing.
    virtual void start() = 0;
    // 16 kHz mono, 16-bit.
    virtual void feed16k(std::vector<std::int16_t> samples, quint64 tag = 0) = 0;
    // 24 kHz mono float in -1...1 (clamped beyond); converted to 16 kHz.
    virtual void feed24k(std::vector<float> samples, quint64 tag = 0) = 0;
    // Ends the open utterance now; its text so far becomes final.
    virtual void endUtterance() = 0;
    // Drops the open utterance without a final result.
    virtual void cancelUtterance() = 0;

Q_SIGNALS:
    // The engine is loaded and decodes from now on.
    void ready();
    // The best guess so far for the open utterance (not final).
    void partialResult(quint64 tag, const QString &text);
    // The utterance ended; `text` may be empty when nothing was recognised.
    void finalResult(quint64 tag, const QString &text);
    // The engine cannot run; `reason` completes "...unavailable: ". Feeds are
    // ignored from then on.
    void failed(const QString &reason);
};
