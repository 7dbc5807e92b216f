#include "AudioOutputRoute.h"

#include <gtest/gtest.h>

namespace {

AudioSinkDescription sink(const char *bus, const char *api, const char *port, AudioPortType type)
{
    AudioSinkDescription d;
    d.name = QStringLiteral("out");
    d.bus = QString::fromLatin1(bus);
    d.api = QString::fromLatin1(api);
    d.activePortName = QString::fromLatin1(port);
    d.activePortType = type;
    return d;
}

} // namespace

TEST(AudioOutputRoute, OnlyBluetoothAndBuiltInHeadphonesAreNotSpeakers)
{
    struct Case
    {
        const char *name;
        std::optional<AudioSinkDescription> sink;
        bool speakers;
    };
    const Case cases[] = {
        {"no default output", std::nullopt, true},
        {"Bluetooth bus", sink("bluetooth", "bluez5", "headset-output", AudioPortType::Headset), false},
        {"Bluetooth by its API alone", sink("", "bluez5", "", AudioPortType::Unknown), false},
        {"Bluetooth port type", sink("", "", "", AudioPortType::Bluetooth), false},
        {"built-in speakers", sink("pci", "alsa", "analog-output-speaker", AudioPortType::Speaker), true},
        {"built-in headphones", sink("pci", "alsa", "analog-output-headphones", AudioPortType::Headphones), false},
        {"built-in headset", sink("pci", "alsa", "analog-output-headset", AudioPortType::Headset), false},
        {"built-in headphones, untyped port", sink("pci", "alsa", "analog-output-headphones", AudioPortType::Unknown),
         false},
        {"built-in output without ports", sink("pci", "alsa", "", AudioPortType::Unknown), true},
        {"USB headset still counts as speakers", sink("usb", "alsa", "analog-output", AudioPortType::Headset), true},
        {"HDMI", sink("pci", "alsa", "hdmi-output-0", AudioPortType::Other), true},
        {"virtual output", sink("", "", "", AudioPortType::Unknown), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioOutputRoute::classify(c.sink), c.speakers) << c.name;
}
