#pragma once

#include "MarkdownDocument.h"

#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTimer>

#include <chrono>

#include <functional>
#include <memory>

class InertTextDocument;

// Shows model Markdown at its full height (its host scrolls), read-only and
// selectable. Nothing is loaded for it; a click on a link opens it in the
// browser only when it is http or https, and links never navigate the view.
class MarkdownView : public QTextBrowser
{
    Q_OBJECT

public:
    using LinkOpener = std::function<void(const QUrl &)>;

    explicit MarkdownView(const MarkdownStyle &style, QWidget *parent = nullptr);
    ~MarkdownView() override;

    // Updates the document incrementally (see MarkdownDocument), at once.
    void setMarkdown(const QString &markdown);
    // For a text that grows token by token: renders at most once per frame.
    // The latest text waits for the next frame (texts in between are never
    // rendered); setMarkdown renders at once and drops what waits.
    void streamMarkdown(const QString &markdown);
    // How long a streamed text may wait after the last render.
    static constexpr std::chrono::milliseconds frameInterval{16};
    const MarkdownDocument &renderer() const { return *m_renderer; }
    // How many times a new width had the document laid out again.
    int widthLayoutCount() const { return m_layoutCount; }
    // While the view's width keeps changing (a panel being dragged), a long
    // document is laid out again at most once in this time, at the latest
    // width; in between it keeps its layout, clipped or narrower.
    static constexpr std::chrono::milliseconds dragRelayoutInterval{100};
    // The documents that take that pause: longer ones than this, in characters.
    static constexpr int dragRelayoutCharacters = 3000;

    // How a clicked link is opened (the desktop's browser by default).
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

    QVariant loadResource(int type, const QUrl &name) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // The height at the width the view has: a layout that gives it another
    // width is asked again once the view has laid its text out there.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A copy gives the text as written: emoji as their characters, without
    // the zero-width spaces that break long runs.
    QMimeData *createMimeDataFromSelection() const override;

private:
    void linkClicked(const QUrl &url);
    void renderNow(const QString &markdown);
    void renderPending();
    void layOutAtWidth();

    InertTextDocument *m_document;
    std::unique_ptr<MarkdownDocument> m_renderer;
    LinkOpener m_openLink;
    QTimer *m_frameTimer;
    QTimer *m_widthTimer;
    QElapsedTimer m_sinceRender;
    QString m_pending;
    bool m_hasPending = false;
    int m_layoutCount = 0;
};
