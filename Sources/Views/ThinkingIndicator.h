#pragma once

#include "ViewClock.h"

#include <QWidget>

#include <memory>

class ThinkingDots;

// Three dots lighting up in turn and the word "Thinking", while a generation
// has produced nothing yet. The dots run only while it is on screen.
class ThinkingIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ThinkingIndicator(std::shared_ptr<ViewClock> clock = ViewClock::system(), QWidget *parent = nullptr);

    const ThinkingDots &dots() const { return *m_dots; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ThinkingDots *m_dots;
};
