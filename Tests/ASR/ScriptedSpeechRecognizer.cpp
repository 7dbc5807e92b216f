#include "ScriptedSpeechRecognizer.h"

#include "PocketSphinxRecognizer.h"

void ScriptedSpeechRecognizer::feed24k(std::vector<float> samples, quint64 tag)
{
    feed16k(PocketSphinxRecognizer::convert24kTo16k(samples), tag);
}

qsizetype ScriptedSpeechRecognizer::fedSamples() const
{
    qsizetype total = 0;
    for (const Feed &feed : feeds)
        total += qsizetype(feed.samples.size());
    return total;
}
