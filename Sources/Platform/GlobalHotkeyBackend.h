#pragma once

#include "HotkeyTable.h"

#include <QList>
#include <QMap>
#include <QObject>

#include <memory>

// The desktop's way of binding system-wide keys, behind one small interface:
// bind a set of keys, hear their presses, learn which keys could not be bound.
// Used on the main thread only.
class GlobalHotkeyBackend : public QObject
{
    Q_OBJECT

public:
    // Why a key is not bound.
    enum class Failure {
        // Another program holds the key.
        Taken,
        // The desktop offers no global shortcuts, or refused this one.
        Unsupported,
    };
    using Failures = QMap<quint32, Failure>;

    explicit GlobalHotkeyBackend(QObject *parent = nullptr);
    ~GlobalHotkeyBackend() override;

    // Binds these keys in place of whatever was bound before. The keys that
    // cannot be bound are in failures() when this returns, unless the desktop
    // answers later (isPending()); then failuresChanged() follows.
    virtual void bind(const QList<HotkeyBinding> &bindings) = 0;
    // Releases every key; no press is reported afterwards.
    virtual void unbindAll() = 0;
    // The keys of the last bind() that are not bound, by id.
    virtual Failures failures() const = 0;
    // True while the desktop has not yet answered the last bind().
    virtual bool isPending() const { return false; }

    // X11 grabs in an X session, the desktop's shortcut portal in a Wayland one.
    static std::unique_ptr<GlobalHotkeyBackend> forCurrentSession();

Q_SIGNALS:
    // A bound key was pressed; a key held down is reported once. Always
    // emitted from the event loop, never from inside bind().
    void activated(quint32 id);
    // failures() or isPending() changed after bind() had returned.
    void failuresChanged();
};
