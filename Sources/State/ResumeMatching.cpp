#include "ResumeMatching.h"

namespace {

std::shared_ptr<ResumeMatching> &installedMatching()
{
    static std::shared_ptr<ResumeMatching> matching;
    return matching;
}

} // namespace

ResumeMatching *ResumeMatching::installed()
{
    return installedMatching().get();
}

std::shared_ptr<ResumeMatching> ResumeMatching::installedShared()
{
    return installedMatching();
}

void ResumeMatching::install(std::shared_ptr<ResumeMatching> matching)
{
    installedMatching() = std::move(matching);
}
