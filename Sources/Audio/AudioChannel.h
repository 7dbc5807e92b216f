#pragma once

// The two capture channels.
enum class AudioChannel {
    Microphone,
    System,
};
