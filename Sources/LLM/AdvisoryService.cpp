#include "AdvisoryService.h"

#include "AdvisoryRequestError.h"

AdvisoryService::~AdvisoryService() = default;

namespace {

QCoro::Task<void> wrapWholeAnswer(AdvisoryService *service, AdvisoryContext context,
                                  std::shared_ptr<AdvisoryStream> stream)
{
    try {
        const QString answer = co_await service->generateAdvisory(std::move(context));
        if (stream->isTerminated())
            co_return;
        stream->yield(answer);
        stream->finish();
    } catch (...) {
        stream->finish(std::current_exception());
    }
}

} // namespace

std::shared_ptr<AdvisoryStream> AdvisoryService::generateAdvisoryStream(const AdvisoryContext &context)
{
    auto stream = AdvisoryStream::create();
    wrapWholeAnswer(this, context, stream);
    return stream;
}
