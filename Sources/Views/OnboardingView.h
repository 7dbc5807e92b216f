#pragma once

#include "SecondaryWindow.h"

#include <QList>

#include <functional>
#include <memory>

class OnboardingModel;
class QLayout;
class PermissionProbe;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ViewClock;

// The first-run window (520 x 720 at first): welcome, where the app lives, the
// microphone and screen-capture checks, the main hot keys, the data notice and
// "Get Started". It binds to an OnboardingModel; "Get Started" runs `onDone`
// and its host closes it then. Escape closes it without finishing, so it
// comes back at the next start.
class OnboardingView : public SecondaryWindow
{
    Q_OBJECT

public:
    OnboardingView(std::unique_ptr<PermissionProbe> probe, bool trayAvailable, std::function<void()> onDone,
                   std::shared_ptr<ViewClock> clock = {}, QWidget *parent = nullptr);
    ~OnboardingView() override;

    OnboardingModel &model() const { return *m_model; }
    // A section the app adds after the shortcut list (what works on this desktop).
    void addSection(QWidget *section);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Row
    {
        QLabel *icon = nullptr;
        QLabel *status = nullptr;
        QLabel *detail = nullptr;
    };

    QWidget *buildPermissionRow(Row &row, const QString &name);
    void sync();
    // The texts that name hot keys, as the layout types them and where they work.
    void syncKeys();
    void syncRow(Row &row, bool granted, const QString &symbol, const QString &detail);

    std::unique_ptr<PermissionProbe> m_probe;
    OnboardingModel *m_model;
    std::function<void()> m_onDone;
    Row m_micRow;
    Row m_screenRow;
    QLabel *m_trayDetail = nullptr;
    QList<QLabel *> m_shortcutKeys;
    QList<QLabel *> m_shortcutTexts;
    // The page that scrolls, ending in a stretch.
    QVBoxLayout *m_page = nullptr;
};
