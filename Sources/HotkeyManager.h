#pragma once

#include "GlobalHotkeyBackend.h"
#include "HotkeyRegistrar.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

// The eleven global hot keys of the table, bound through the desktop's
// backend. Each press runs its action later on the main thread, never inside
// the backend's event handling. A registration that leaves keys unbound can
// be retried by registering again; one that bound every key is final until
// the keys are unregistered. Main thread only.
class HotkeyManager final : public QObject, public HotkeyRegistrar
{
    Q_OBJECT

public:
    explicit HotkeyManager(std::unique_ptr<GlobalHotkeyBackend> backend, QObject *parent = nullptr);
    ~HotkeyManager() override;

    void registerHotkeys(const HotkeyActions &actions) override;
    QSet<int> registrationFailures() const override;
    void unregisterHotkeys() override;
    void setOnFailuresChanged(std::function<void()> handler) override;

    bool isRegistered() const { return m_isRegistered; }
    QSet<int> unsupportedIds() const override;
    bool isPending() const override { return m_isBinding && m_backend->isPending(); }

private:
    void finishRegistration();
    void handleHotkey(quint32 id);

    std::unique_ptr<GlobalHotkeyBackend> m_backend;
    QHash<quint32, std::function<void()>> m_callbacks;
    bool m_isRegistered = false;
    bool m_isBinding = false;
    GlobalHotkeyBackend::Failures m_failures;
    std::function<void()> m_onFailuresChanged;
};
