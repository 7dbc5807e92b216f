#pragma once

#include <QList>
#include <QString>

#include <optional>

class AudioBackend;

// The inputs that can serve as the microphone, and the user's choice among them.
// The choice is stored under "selectedInputDeviceUID" as the source's server name;
// empty means the server's default input. No state: every call asks the server.
class AudioInputDevices
{
public:
    static constexpr const char *kSelectedDeviceKey = "selectedInputDeviceUID";

    struct Device
    {
        quint32 id = 0; // the server's index (valid while the source exists)
        QString uid;    // the source's name, stable across restarts
        QString name;   // display name

        bool operator==(const Device &) const = default;
    };

    // Every source that records (monitors of outputs are left out), in the server's order.
    static QList<Device> available(AudioBackend &backend);
    static std::optional<Device> device(AudioBackend &backend, const QString &uid);

    // The source to record the microphone from for a stored choice: the chosen
    // device when it exists, none otherwise (empty choice, or the device is gone:
    // then the default input is used, without any message).
    static std::optional<QString> applySelected(AudioBackend &backend, const QString &storedUid);

    // The default input, unless the server has none or it is an output's monitor.
    static std::optional<QString> defaultInput(AudioBackend &backend);
};
