#include "MarkdownView.h"

#include "EmojiObject.h"
#include "EmojiPictures.h"
#include "InertTextDocument.h"
#include "OverlayStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>

#include <utility>

MarkdownView::MarkdownView(const MarkdownStyle &style, QWidget *parent)
    : QTextBrowser(parent)
    , m_document(new InertTextDocument(this))
    , m_openLink([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_frameTimer(new QTimer(this))
    , m_widthTimer(new QTimer(this))
{
    m_widthTimer->setSingleShot(true);
    m_widthTimer->setInterval(dragRelayoutInterval);
    connect(m_widthTimer, &QTimer::timeout, this, [this] {
        if (m_document->textWidth() != viewport()->width())
            layOutAtWidth();
    });
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    connect(m_frameTimer, &QTimer::timeout, this, &MarkdownView::renderPending);
    setDocument(m_document);
    m_document->setDocumentMargin(0);
    m_renderer = std::make_unique<MarkdownDocument>(m_document, style);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    // Runs carry their own colour; list bullets and numbers take the view's.
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; color: %1; }")
                      .arg(OverlayStyle::rgba(style.text)));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownView::linkClicked);
    connect(m_document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    // Emoji pictures a paint left for later are drawn once they are made.
    connect(&EmojiPictures::instance(), &EmojiPictures::picturesReady, viewport(), qOverload<>(&QWidget::update));
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::setMarkdown(const QString &markdown)
{
    m_frameTimer->stop();
    m_hasPending = false;
    m_pending.clear();
    renderNow(markdown);
}

void MarkdownView::streamMarkdown(const QString &markdown)
{
    m_pending = markdown;
    m_hasPending = true;
    if (m_frameTimer->isActive())
        return;
    // Counted from the end of the last render, so even a slow render leaves
    // the event loop a frame's time for input and painting before the next.
    const auto waited = std::chrono::milliseconds(m_sinceRender.isValid() ? m_sinceRender.elapsed() : frameInterval.count());
    if (waited >= frameInterval)
        renderPending();
    else
        m_frameTimer->start(frameInterval - waited);
}

void MarkdownView::renderPending()
{
    if (!m_hasPending)
        return;
    m_hasPending = false;
    renderNow(std::exchange(m_pending, QString()));
}

void MarkdownView::renderNow(const QString &markdown)
{
    m_renderer->setMarkdown(markdown);
    m_sinceRender.start();
}

QVariant MarkdownView::loadResource(int type, const QUrl &name)
{
    return m_document->loadResource(type, name);
}

void MarkdownView::linkClicked(const QUrl &url)
{
    if (MarkdownDocument::isSafeLink(url.toString()) && m_openLink)
        m_openLink(url);
}

int MarkdownView::heightForWidth(int) const
{
    // Measured at the width the document is laid out at, the view's own:
    // laying the whole document out again for every width a layout asks
    // about costs a render each time (a resize asks several). A layout that
    // gives the view another width asks again once the view has it and has
    // laid the document out there (resizeEvent).
    return int(std::ceil(m_document->size().height()));
}

QSize MarkdownView::sizeHint() const
{
    const int width = std::max(viewport()->width(), 100);
    return {width, heightForWidth(width)};
}

QSize MarkdownView::minimumSizeHint() const
{
    return {50, 10};
}

QMimeData *MarkdownView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const QTextCursor selection = textCursor();
    data->setText(EmojiObject::writtenText(m_document, selection.selectionStart(), selection.selectionEnd()));
    return data;
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    // QTextEdit lays the whole document out again on each change of width,
    // and setting the same width again would do it once more: a table or a
    // long answer costs a layout per pass, and a drag of the panel several
    // per step (the height this view then reports resizes it once more).
    // Here the document is laid out once per width and never for a change
    // of height alone.
    //
    // A long document being dragged narrower or wider keeps its layout until
    // the drag has gone on for dragRelayoutInterval (the timer), then takes
    // the latest width: a layout of an answer at the length cap costs tens of
    // milliseconds, and one per step of a drag, on a busy machine, would
    // keep the event loop from the hot keys.
    QAbstractScrollArea::resizeEvent(event);
    if (m_document->textWidth() == viewport()->width() || m_widthTimer->isActive())
        return;
    layOutAtWidth();
}

void MarkdownView::layOutAtWidth()
{
    m_document->setTextWidth(viewport()->width());
    ++m_layoutCount;
    updateGeometry();
    if (m_document->characterCount() > dragRelayoutCharacters)
        m_widthTimer->start();
}
