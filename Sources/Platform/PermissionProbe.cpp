#include "PermissionProbe.h"

#include "SystemPermissionProbe.h"

PermissionProbe::~PermissionProbe() = default;

void PermissionProbe::setChangeHandler(std::function<void()>)
{
}

std::unique_ptr<PermissionProbe> PermissionProbe::system(std::shared_ptr<AudioBackend> audio,
                                                         std::shared_ptr<ScreenGrabber> screen)
{
    return std::make_unique<SystemPermissionProbe>(std::move(audio), std::move(screen));
}
