#include "WindowCurtain.h"

#include "DisplaySession.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr char preparedProperty[] = "kelvrinSeeThrough";

// What a drawn window had of its own backgrounds, to give back.
struct Covered
{
    QPointer<QWidget> window;
    QList<QPointer<QWidget>> filled;
    QList<QPointer<QWidget>> styled;
};

class Curtain : public QObject
{
public:
    bool drawn = false;
    QList<Covered> covered;

    static Curtain &instance()
    {
        static Curtain *curtain = [] {
            auto *made = new Curtain;
            made->setParent(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *curtain;
    }

    static bool isPrepared(const QWidget *window)
    {
        return window->isWindow() && window->property(preparedProperty).toBool() && window->windowHandle()
            && window->windowHandle()->format().hasAlpha();
    }

    bool isCovered(const QWidget *window) const
    {
        for (const Covered &entry : covered) {
            if (entry.window == window)
                return true;
        }
        return false;
    }

    void cover(QWidget *window)
    {
        if (isCovered(window))
            return;
        // A widget's own background is painted before its paint event, which
        // is held back: those it fills itself are left unfilled meanwhile.
        Covered entry{window, {}, {}};
        const QList<QWidget *> inside = window->findChildren<QWidget *>();
        for (QWidget *widget : inside) {
            if (widget->isWindow())
                continue;
            if (widget->autoFillBackground()) {
                entry.filled.append(widget);
                widget->setAutoFillBackground(false);
            }
            if (widget->testAttribute(Qt::WA_StyledBackground)) {
                entry.styled.append(widget);
                widget->setAttribute(Qt::WA_StyledBackground, false);
            }
        }
        covered.append(entry);
        if (window->isVisible())
            window->repaint();
    }

    void uncoverAll()
    {
        const QList<Covered> entries = std::exchange(covered, {});
        for (const Covered &entry : entries) {
            for (const QPointer<QWidget> &widget : entry.filled) {
                if (widget)
                    widget->setAutoFillBackground(true);
            }
            for (const QPointer<QWidget> &widget : entry.styled) {
                if (widget)
                    widget->setAttribute(Qt::WA_StyledBackground, true);
            }
            if (entry.window)
                entry.window->update();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Paint: {
            QWidget *window = widget->window();
            if (!window->property(preparedProperty).toBool())
                return false;
            // Drawn as nothing: the window's alpha channel stays clear.
            if (drawn && isCovered(window))
                return true;
            // The window's own background, which Qt leaves to a window with an alpha channel.
            if (widget == window) {
                QPainter painter(window);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), window->palette().window());
            }
            return false;
        }
        case QEvent::Show:
            // Shown while a picture is taken: it stays out of it.
            if (drawn && isPrepared(widget))
                cover(widget);
            return false;
        default:
            return false;
        }
    }
};

} // namespace

void WindowCurtain::prepare(QWidget *window)
{
    if (!window || window->testAttribute(Qt::WA_WState_Created) || !qobject_cast<QApplication *>(QCoreApplication::instance())
        || !DisplaySession::isWaylandSession())
        return;
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setProperty(preparedProperty, true);
    Curtain::instance();
}

QList<QWindow *> WindowCurtain::draw()
{
    QList<QWindow *> drawn;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return drawn;
    Curtain &curtain = Curtain::instance();
    curtain.drawn = true;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !Curtain::isPrepared(window))
            continue;
        curtain.cover(window);
        drawn.append(window->windowHandle());
    }
    return drawn;
}

void WindowCurtain::lift()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    Curtain &curtain = Curtain::instance();
    curtain.drawn = false;
    curtain.uncoverAll();
}

bool WindowCurtain::isDrawn()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && Curtain::instance().drawn;
}
