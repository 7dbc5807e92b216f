#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// Plain descriptions of what the audio server reports and delivers. They carry no
// server handles, so the capture code above the backend never sees the client API.

enum class AudioSampleEncoding {
    Float32, // native-endian 32-bit float
    Int16,   // native-endian signed 16-bit
};

struct AudioSampleFormat
{
    AudioSampleEncoding encoding = AudioSampleEncoding::Float32;
    int sampleRate = 0;
    int channels = 0; // interleaved

    bool isValid() const { return sampleRate > 0 && channels > 0; }
    std::size_t bytesPerFrame() const
    {
        return static_cast<std::size_t>(channels) * (encoding == AudioSampleEncoding::Float32 ? 4 : 2);
    }
    bool operator==(const AudioSampleFormat &) const = default;
};

// One block of captured audio as the server hands it over. `data` is only valid
// during the callback that receives it.
struct AudioChunk
{
    const void *data = nullptr;
    std::size_t frames = 0;
    AudioSampleFormat format;
    // Steady (monotonic) clock, seconds: when the first frame of the block was captured.
    double timestampSeconds = 0;
};

struct AudioSourceDescription
{
    quint32 index = 0;
    QString name;        // the server's persistent name: what the settings store
    QString description; // display name
    bool isMonitor = false;

    bool operator==(const AudioSourceDescription &) const = default;
};

enum class AudioPortType {
    Unknown,
    Speaker,
    Headphones,
    Headset,
    Bluetooth,
    Other,
};

struct AudioSinkDescription
{
    quint32 index = 0;
    QString name;
    QString description;
    QString monitorSourceName; // empty when the sink has no monitor
    QString bus;               // "device.bus": "pci", "usb", "bluetooth", ...
    QString api;               // "device.api": "alsa", "bluez5", ...
    QString formFactor;        // "device.form_factor": "speaker", "headphone", ...
    QString activePortName;
    AudioPortType activePortType = AudioPortType::Unknown;
    // The server's stand-in for a missing output ("Dummy Output"), which it
    // puts in place of the last one that goes: nothing a call plays reaches it.
    bool isPlaceholder = false;

    bool operator==(const AudioSinkDescription &) const = default;
};
