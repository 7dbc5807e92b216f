#include "PasteLimitedTextEdit.h"

#include <QMimeData>
#include <QTextDocument>

PasteLimitedTextEdit::PasteLimitedTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

void PasteLimitedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (m_maxLength >= 0 && source && source->hasText()) {
        // The document counts its closing paragraph mark; the selection is replaced.
        const qsizetype kept = document()->characterCount() - 1 - textCursor().selectedText().size();
        if (kept + source->text().size() > m_maxLength) {
            Q_EMIT pasteRefused();
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}
