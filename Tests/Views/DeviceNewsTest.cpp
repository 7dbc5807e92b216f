// The Settings microphone list and the welcome window's microphone row, open
// while devices come and go on a real audio server: both follow the server's
// news at once, with no "Refresh" pressed and no poll of the welcome window.
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "ManualViewClock.h"
#include "OnboardingModel.h"
#include "OverlaySettings.h"
#include "PermissionProbe.h"
#include "PulseAudioBackend.h"
#include "ScreenGrabber.h"
#include "SettingsModel.h"
#include "TestAudioServer.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

class NoScreen final : public ScreenGrabber
{
public:
    Result grabMainDisplay() override { return {}; }
    bool canCapture() const override { return false; }
};

TEST(DeviceNews, TheSettingsListAndTheWelcomeRowFollowTheAudioServer)
{
    TestAudioServer server;
    ASSERT_TRUE(server.start());
    auto backend = std::make_shared<PulseAudioBackend>(server.serverString());
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
    OverlaySettings settings(&defaults);
    AppModel model;
    model.setPersistsChanges(false);
    TranscriptionManager transcription;
    AdvisoryManager advisory;
    AudioCaptureManager audio(backend, &defaults);
    SettingsModel page(model, audio, transcription, advisory, settings, false);
    const std::unique_ptr<PermissionProbe> probe = PermissionProbe::system(backend, std::make_shared<NoScreen>());
    // Never shown here: its poll does not run.
    OnboardingModel welcome(*probe, true, std::make_shared<ManualViewClock>());
    page.refreshDevices(); // the page came on screen
    const auto titles = [&] {
        QStringList list;
        for (const SettingsModel::DeviceChoice &choice : page.deviceChoices())
            list << choice.title;
        return list;
    };
    // The server is reached in the background: both show it once it answers.
    ASSERT_TRUE(waitUntil([&] {
        return titles() == QStringList{QStringLiteral("System Default (TestMicrophone)"), QStringLiteral("TestMicrophone")};
    })) << titles().join(", ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return welcome.microphoneRow().granted; }));

    // A headset is plugged in, chosen, then unplugged.
    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=usb_in")}));
    const std::optional<QString> headset =
        server.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("master=usb_in.monitor"),
                      QStringLiteral("source_name=usb_mic"), QStringLiteral("source_properties=device.description=UsbHeadset")});
    ASSERT_TRUE(headset);
    ASSERT_TRUE(waitUntil([&] { return titles().contains(QStringLiteral("UsbHeadset")); })) << titles().join(", ").toStdString();
    page.selectDevice(QStringLiteral("usb_mic"));
    EXPECT_EQ(page.microphoneNote(), QString());
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), headset->trimmed()}));
    ASSERT_TRUE(waitUntil([&] { return titles().last() == QStringLiteral("UsbHeadset (not connected)"); }))
        << titles().join(", ").toStdString();
    EXPECT_EQ(page.selectedDeviceUID(), QStringLiteral("usb_mic"));
    EXPECT_EQ(page.microphoneNote(), QStringLiteral("\u201cUsbHeadset\u201d is not connected, so Kelvrin records from the "
                                                    "default input, \u201cTestMicrophone\u201d."));

    // The last input goes: the welcome window says there is no microphone.
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    ASSERT_TRUE(waitUntil([&] { return !welcome.microphoneRow().granted; }));
    // Each hears the news on its own: the list may follow a turn later.
    const QStringList none{QStringLiteral("System Default"), QStringLiteral("UsbHeadset (not connected)")};
    EXPECT_TRUE(waitUntil([&] { return titles() == none; })) << titles().join(", ").toStdString();
}

} // namespace
