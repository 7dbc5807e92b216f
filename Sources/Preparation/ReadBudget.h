#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

// How far reading one outside document may go: a deadline, a cap on pages and
// on extracted text, and a stop flag that another thread may raise. Copies
// share the flag, so the thread that started a read can stop it while a
// worker thread reads. The text cap is the one limit of every way text comes
// in (files, pages, pastes, the knowledge base): text up to it goes into an
// editor in a fraction of a second, even as one unbroken word.
class ReadBudget
{
public:
    enum class Stop {
        none,
        // Stopped on purpose (a newer import, the sheet closed): no message.
        cancelled,
        timedOut,
        tooManyPages,
        tooMuchText,
        // An element with more attributes than MarkupAttributeLimit allows.
        tooManyAttributes,
        // Markup nested deeper than the parser follows.
        tooDeeplyNested,
    };

    static constexpr std::chrono::milliseconds defaultTimeout{10000};
    static constexpr int defaultMaxPages = 1000;
    static constexpr qsizetype defaultMaxTextChars = 50 * 1000;

    // The default limits; the deadline runs from now.
    ReadBudget();
    ReadBudget(std::chrono::milliseconds timeout, int maxPages, qsizetype maxTextChars);

    void cancel() const;
    bool isCancelled() const;
    bool hasExpired() const;
    // Cancelled or past the deadline.
    bool shouldStop() const;
    // cancelled, timedOut or none, as things stand.
    Stop stopReason() const;

    int maxPages() const { return m_maxPages; }
    qsizetype maxTextChars() const { return m_maxTextChars; }
    std::chrono::milliseconds remaining() const;

    // The line for the user when a read stops at a limit; empty for none and cancelled.
    static QString failureText(Stop stop, int maxPages, qsizetype maxTextChars);
    QString failureText(Stop stop) const { return failureText(stop, m_maxPages, m_maxTextChars); }

private:
    std::shared_ptr<std::atomic_bool> m_cancelled;
    QDeadlineTimer m_deadline;
    int m_maxPages;
    qsizetype m_maxTextChars;
};
