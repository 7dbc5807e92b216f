#pragma once

#include "MarkdownDocument.h"

#include <QTextBrowser>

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

    // Updates the document incrementally (see MarkdownDocument).
    void setMarkdown(const QString &markdown);
    const MarkdownDocument &renderer() const { return *m_renderer; }

    // How a clicked link is opened (the desktop's browser by default).
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

    QVariant loadResource(int type, const QUrl &name) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void linkClicked(const QUrl &url);

    InertTextDocument *m_document;
    std::unique_ptr<MarkdownDocument> m_renderer;
    LinkOpener m_openLink;
};
