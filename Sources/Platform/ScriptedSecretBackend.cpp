#include "ScriptedSecretBackend.h"

#include <QMutexLocker>

ScriptedSecretBackend::ScriptedSecretBackend(std::shared_ptr<SecretBackend> inner)
    : m_inner(std::move(inner))
{
}

void ScriptedSecretBackend::refuse(Operation operation, const QString &message, const QString &service, const QString &account)
{
    QMutexLocker locker(&m_mutex);
    m_refusals.append({operation, message, service, account});
}

void ScriptedSecretBackend::clearRefusals()
{
    QMutexLocker locker(&m_mutex);
    m_refusals.clear();
}

int ScriptedSecretBackend::callCount(Operation operation, const QString &service) const
{
    QMutexLocker locker(&m_mutex);
    int count = 0;
    for (const Call &call : m_calls) {
        if (call.operation == operation && (service.isEmpty() || call.service == service))
            ++count;
    }
    return count;
}

std::optional<QString> ScriptedSecretBackend::enter(Operation operation, const QString &service, const QString &account)
{
    QMutexLocker locker(&m_mutex);
    m_calls.append({operation, service});
    for (const Refusal &refusal : std::as_const(m_refusals)) {
        if (refusal.operation == operation && (refusal.service.isEmpty() || refusal.service == service)
            && (refusal.account.isEmpty() || refusal.account == account))
            return refusal.message;
    }
    return std::nullopt;
}

SecretBackend::Result ScriptedSecretBackend::lookup(const QString &service, const QString &account)
{
    if (auto refusal = enter(Operation::Lookup, service, account))
        return Result::failed(*refusal);
    if (m_inner)
        return m_inner->lookup(service, account);
    QMutexLocker locker(&m_mutex);
    const auto found = m_items.constFind({service, account});
    return found == m_items.cend() ? Result::notFound() : Result::success(*found);
}

SecretBackend::Result ScriptedSecretBackend::update(const QString &service, const QString &account, const QByteArray &value)
{
    if (auto refusal = enter(Operation::Update, service, account))
        return Result::failed(*refusal);
    if (m_inner)
        return m_inner->update(service, account, value);
    QMutexLocker locker(&m_mutex);
    const auto found = m_items.find({service, account});
    if (found == m_items.end())
        return Result::notFound();
    *found = value;
    return Result::success();
}

SecretBackend::Result ScriptedSecretBackend::add(const QString &service, const QString &account, const QByteArray &value)
{
    if (auto refusal = enter(Operation::Add, service, account))
        return Result::failed(*refusal);
    if (m_inner)
        return m_inner->add(service, account, value);
    QMutexLocker locker(&m_mutex);
    m_items.insert({service, account}, value);
    return Result::success();
}

SecretBackend::Result ScriptedSecretBackend::remove(const QString &service, const QString &account)
{
    if (auto refusal = enter(Operation::Remove, service, account))
        return Result::failed(*refusal);
    if (m_inner)
        return m_inner->remove(service, account);
    QMutexLocker locker(&m_mutex);
    return m_items.remove({service, account}) ? Result::success() : Result::notFound();
}
