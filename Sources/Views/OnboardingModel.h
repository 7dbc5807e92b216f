#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class PermissionProbe;
class ViewClock;

// The first-run window's content, free of widgets: the tray hint, the two
// capture checks read from a PermissionProbe, the hot-key list and the data
// notice. The checks are read when the model is made, every 1.5 s while the
// window is shown, when the app becomes active, on "Re-check permissions" and
// when the probe says a check it runs in the background came back changed.
// What it says of the hot keys (their names, where they work) is the app's
// HotkeyReach's; keysChanged() follows it. Main thread only.
class OnboardingModel : public QObject
{
    Q_OBJECT

public:
    struct PermissionRow
    {
        QString symbol; // system symbol name of the row's icon
        QString title;
        QString detail;
        bool granted = false;
    };

    struct ShortcutRow
    {
        QString keys;
        QString description;
        // Where the keys work when not in every window ("only in Kelvrin's
        // windows"); empty otherwise.
        QString where;
    };

    static constexpr int pollIntervalMs = 1500;

    // `trayAvailable`: the desktop hosts a system tray, so the app's icon is there.
    OnboardingModel(PermissionProbe &probe, bool trayAvailable, std::shared_ptr<ViewClock> clock,
                    QObject *parent = nullptr);
    ~OnboardingModel() override;

    QString title() const;
    QString subtitle() const;
    QString trayTitle() const;
    QString trayDetail() const;
    PermissionRow microphoneRow() const;
    PermissionRow screenRow() const;
    QList<ShortcutRow> shortcuts() const;
    // What the panic hide throws away, and how listening comes back.
    QString panicNote() const;
    QString consentHeading() const;
    QString consentNotice() const;

    // Reads both checks again.
    void refreshStatus();
    // Polls while the window is shown.
    void setShown(bool shown);
    bool isPolling() const;

Q_SIGNALS:
    void statusChanged();
    // The hot keys' names or where they work changed.
    void keysChanged();

private:
    void schedulePoll();

    PermissionProbe &m_probe;
    bool m_trayAvailable;
    std::shared_ptr<ViewClock> m_clock;
    bool m_micGranted = false;
    bool m_screenGranted = false;
    bool m_shown = false;
    struct Poll;
    std::unique_ptr<Poll> m_poll;
};
