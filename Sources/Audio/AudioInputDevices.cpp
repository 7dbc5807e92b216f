#include "AudioInputDevices.h"

#include "AudioBackend.h"

QList<AudioInputDevices::Device> AudioInputDevices::available(AudioBackend &backend)
{
    QList<Device> devices;
    for (const AudioSourceDescription &source : backend.sources()) {
        if (source.isMonitor || source.name.isEmpty())
            continue;
        devices.append({source.index, source.name, source.description});
    }
    return devices;
}

std::optional<AudioInputDevices::Device> AudioInputDevices::device(AudioBackend &backend, const QString &uid)
{
    for (const Device &device : available(backend)) {
        if (device.uid == uid)
            return device;
    }
    return std::nullopt;
}

std::optional<QString> AudioInputDevices::applySelected(AudioBackend &backend, const QString &storedUid)
{
    if (storedUid.isEmpty())
        return std::nullopt;
    if (const auto found = device(backend, storedUid))
        return found->uid;
    return std::nullopt;
}

std::optional<QString> AudioInputDevices::defaultInput(AudioBackend &backend)
{
    const QString name = backend.defaultSourceName();
    if (name.isEmpty())
        return std::nullopt;
    if (device(backend, name))
        return name;
    return std::nullopt;
}
