#include "SecondaryWindow.h"

#include "DisabledTextContrast.h"
#include "FocusedWheelFilter.h"
#include "WindowCurtain.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

UserDefaults &sizeStore()
{
    return UserDefaults::standard();
}

// A window that the window manager frames as it frames this one: a window
// or dialog with its title bar. Not the tray's icon, a frameless top-level
// widget that the tray embeds (its "frame" is where it sits in the panel),
// nor the frameless overlay or a pop-up.
bool isFramedLikeThis(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog)
        && !(window->windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint));
}

// The frame that the window manager is likely to draw around a new window:
// that of another framed window of the app, else none (the window is moved
// once its real frame is known).
QMargins likelyFrame(const QWidget *self)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == self || !window->isVisible() || !window->windowHandle() || !isFramedLikeThis(window))
            continue;
        const QMargins frame = window->windowHandle()->frameMargins();
        if (!frame.isNull())
            return frame;
    }
    return {};
}

} // namespace

SecondaryWindow::SecondaryWindow(const QString &sizeName, QSize preferred, QSize minimum, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_sizeName(sizeName)
    , m_preferred(preferred)
{
    setMinimumSize(minimum);
    setPalette(DisabledTextContrast::readable(palette()));
    m_fittedSize = openingSize();
    resize(m_fittedSize);
    FocusedWheelFilter::ensureInstalled();
    WindowCurtain::prepare(this);
}

QString SecondaryWindow::sizeKey() const
{
    return m_sizeName + QStringLiteral("WindowSize");
}

QSize SecondaryWindow::openingSize() const
{
    const QSize remembered = sizeStore().object(sizeKey()).toSize();
    if (!remembered.isValid() || remembered.isEmpty())
        return m_preferred;
    return remembered.expandedTo(minimumSize());
}

QPushButton *SecondaryWindow::defaultButton() const
{
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // Buttons of a window opened from this one are that window's.
        if (button->window() == this && button->isDefault() && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void SecondaryWindow::keyPressEvent(QKeyEvent *event)
{
    // Only keys that the focus widget left unused arrive here.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *button = focused && focused->isEnabled() && focused->isVisible() ? focused : defaultButton();
        if (button) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

QRect SecondaryWindow::placement(QSize size, QSize minimum, const QMargins &frame, const QRect &freeArea, QPoint centre)
{
    const QSize room = freeArea.size().shrunkBy(frame);
    // The minimum yields only where the free area itself is smaller.
    const QSize fitted = size.boundedTo(room).expandedTo(minimum.boundedTo(room)).expandedTo(QSize(1, 1));
    QRect outer(QPoint(0, 0), fitted.grownBy(frame));
    outer.moveCenter(centre);
    outer.moveLeft(std::clamp(outer.left(), freeArea.left(), std::max(freeArea.left(), freeArea.right() + 1 - outer.width())));
    outer.moveTop(std::clamp(outer.top(), freeArea.top(), std::max(freeArea.top(), freeArea.bottom() + 1 - outer.height())));
    return outer.marginsRemoved(frame);
}

QRect SecondaryWindow::freeArea(QPoint near) const
{
    QScreen *screen = QGuiApplication::screenAt(near);
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void SecondaryWindow::place()
{
    // The size fits the free area of the screen the user works on; where the
    // window goes is the window manager's choice, as for any other program's
    // window (it may cascade or avoid the app's other windows). Once the
    // frame is known, a window that sticks out of the free area is brought
    // inside it (fitFrame).
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const bool overOwner = owner && owner->isVisible();
    const QRect area = freeArea(overOwner ? owner->frameGeometry().center() : QCursor::pos());
    if (area.isEmpty())
        return;
    const QMargins frame = likelyFrame(this);
    const QRect client = placement(openingSize(), minimumSize(), frame, area, area.center());
    m_fittedSize = client.size();
    resize(client.size());
}

void SecondaryWindow::setVisible(bool visible)
{
    if (visible && !isVisible() && isWindow()) {
        if (!m_placed) {
            m_placed = true;
            place();
        }
        m_fitFramePending = true;
    }
    const bool opening = visible && !isVisible() && isWindow();
    QWidget::setVisible(visible);
    if (visible)
        fitFrame();
    if (opening) {
        QWidget *first = firstControl();
        QWidget *focused = focusWidget();
        if (first && first->isVisibleTo(this) && (!focused || !focused->isVisibleTo(this)))
            first->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *SecondaryWindow::firstControl() const
{
    return m_firstControl;
}

void SecondaryWindow::fitFrame()
{
    if (!m_fitFramePending || !isVisible() || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return; // not framed yet, or never (no window manager): the client rectangle was placed
    m_fitFramePending = false;
    const QRect outer = frameGeometry();
    const QRect area = freeArea(outer.center());
    if (area.isEmpty() || area.contains(outer))
        return;
    const QRect client = placement(size(), minimumSize(), frame, area, outer.center());
    m_fittedSize = client.size();
    resize(client.size());
    move(client.topLeft() - QPoint(frame.left(), frame.top()));
}

void SecondaryWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    fitFrame();
}

void SecondaryWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the user's resizing (through the window manager) is remembered:
    // a size fitted to a small screen must not follow the user to a larger one.
    if (event->spontaneous() && isVisible() && isWindow() && event->size() != m_fittedSize)
        sizeStore().setValue(sizeKey(), event->size());
    fitFrame();
}
