#pragma once

#include "SecretBackend.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>

#include <memory>
#include <optional>

// A secret backend for tests: it keeps items in memory, or passes calls on to
// another backend (the real Secret Service), and fails the operations it was
// told to refuse, the way a locked or broken keyring would.
class ScriptedSecretBackend final : public SecretBackend
{
public:
    enum class Operation {
        Lookup,
        Update,
        Add,
        Remove,
    };

    // With no inner backend the items live in memory.
    explicit ScriptedSecretBackend(std::shared_ptr<SecretBackend> inner = nullptr);

    // Fails every later call of the operation with the message. An empty
    // service or account matches any.
    void refuse(Operation operation, const QString &message, const QString &service = {}, const QString &account = {});
    void clearRefusals();
    // How often the operation was called for the service (empty: any service).
    int callCount(Operation operation, const QString &service = {}) const;

    Result lookup(const QString &service, const QString &account) override;
    Result update(const QString &service, const QString &account, const QByteArray &value) override;
    Result add(const QString &service, const QString &account, const QByteArray &value) override;
    Result remove(const QString &service, const QString &account) override;

private:
    struct Refusal
    {
        Operation operation;
        QString message;
        QString service;
        QString account;
    };
    struct Call
    {
        Operation operation;
        QString service;
    };
    using Key = QPair<QString, QString>;

    // Records the call; returns the refusal message when it must fail.
    std::optional<QString> enter(Operation operation, const QString &service, const QString &account);

    std::shared_ptr<SecretBackend> m_inner;
    mutable QMutex m_mutex;
    QList<Refusal> m_refusals;
    QList<Call> m_calls;
    QHash<Key, QByteArray> m_items;
};
