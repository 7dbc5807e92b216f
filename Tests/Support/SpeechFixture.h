#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Spoken test audio made on the spot: espeak-ng says the text (US English, as
// the on-device model expects) and sox turns it
// into 24 kHz mono float, the format of the capture buffers. Nothing is
// downloaded; a missing tool fails the test that asked.
namespace SpeechFixture {

// The samples of `text` spoken; empty (with a test failure) when a tool failed.
std::vector<float> speak24k(const QString &text);
// `text` spoken, converted to 16 kHz 16-bit.
std::vector<std::int16_t> speak16k(const QString &text);

// `seconds` of silence at 24 kHz.
std::vector<float> silence24k(double seconds);

// How many of "one" ... "ten" occur as words in `text` (case-insensitive).
int digitWordCount(const QString &text);

} // namespace SpeechFixture
