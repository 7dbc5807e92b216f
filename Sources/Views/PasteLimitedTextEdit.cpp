#include "PasteLimitedTextEdit.h"

#include "EditorTextShape.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

PasteLimitedTextEdit::PasteLimitedTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

void PasteLimitedTextEdit::showText(const QString &text)
{
    // The user's own edit coming back: nothing to check or set.
    if (!m_oversize && toPlainText() == text)
        return;
    const qsizetype limit = m_maxLength >= 0 ? m_maxLength : ReadBudget::defaultMaxTextChars;
    if (EditorTextShape::check(text, limit) == ReadBudget::Stop::none) {
        const bool was = m_oversize;
        // Cleared before the text changes: whoever hears of the change reads an editable text.
        m_oversize = false;
        m_source.clear();
        if (was) {
            setReadOnly(false);
            setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        }
        if (was || toPlainText() != text)
            setPlainText(text);
        if (was)
            Q_EMIT oversizeChanged();
        return;
    }
    if (m_oversize && m_source == text)
        return;
    m_oversize = true;
    m_source = text;
    m_shownLength = EditorTextShape::readOnlyLength(text);
    setReadOnly(true);
    // Broken anywhere, a run without a break costs what its characters do.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setPlainText(text.left(m_shownLength));
    Q_EMIT oversizeChanged();
}

bool PasteLimitedTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void PasteLimitedTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Plain text only: the editor would otherwise convert Markdown or HTML
    // that the source offers first, past every check below.
    if (!source || !source->hasText())
        return;
    const QString text = source->text();
    if (m_maxLength >= 0) {
        // The pasted text joins the paragraph around the selection it replaces.
        const QTextCursor cursor = textCursor();
        const QTextBlock first = document()->findBlock(cursor.selectionStart());
        const QTextBlock last = document()->findBlock(cursor.selectionEnd());
        const QString before = first.text().left(cursor.selectionStart() - first.position());
        const QString after = last.text().mid(cursor.selectionEnd() - last.position());
        // The document counts its closing paragraph mark.
        const qsizetype kept = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
        const qsizetype room = m_maxLength - (kept - before.size() - after.size());
        const ReadBudget::Stop why = EditorTextShape::check(before + text + after, std::max<qsizetype>(room, 0));
        if (why != ReadBudget::Stop::none) {
            Q_EMIT pasteRefused(why);
            return;
        }
    }
    QMimeData plain;
    plain.setText(text);
    QPlainTextEdit::insertFromMimeData(&plain);
}
