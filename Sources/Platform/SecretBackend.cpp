#include "SecretBackend.h"

SecretBackend::~SecretBackend() = default;

SecretBackend::Result SecretBackend::Result::success(QByteArray value)
{
    return {Status::Success, std::move(value), {}};
}

SecretBackend::Result SecretBackend::Result::notFound()
{
    return {Status::NotFound, {}, {}};
}

SecretBackend::Result SecretBackend::Result::failed(QString message)
{
    return {Status::Failed, {}, std::move(message)};
}
