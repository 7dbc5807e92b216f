#include "PasteLimitedTextEdit.h"

#include "EditorTextShape.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A text this long is weighed (EditorTextShape, plainForm) on a worker: its
// check then costs the main thread more than a few milliseconds.
constexpr qsizetype kWeighOnWorkerFrom = 200 * 1000;
// A text within one piece that replaces one within one piece goes in at
// once, as setPlainText() puts it, inside the turn that gave it. Longer texts
// go in (and out) a piece at a time: 16,000 characters of short lines take
// a few milliseconds, so a turn ends soon after its share.
constexpr qsizetype kPieceChars = 16 * 1000;
// The share of a turn of the main loop a fill takes before it lets the loop
// turn, so that the panic key and the hot keys are heard within their 100 ms
// even while a paragraph on screen is laid out in the same turn.
constexpr qint64 kTurnShareMs = 20;
// Shown read-only, a paragraph is laid out as a whole once it is on screen,
// in one turn of the loop: a paragraph that costs more than this (in the
// units of EditorTextShape: 10,000 characters of words, about 17 ms by
// Prep/EditorReadOnlySet's 500,000 in 874 ms) shows in lines of that cost,
// broken at a space near the end where there is one.
constexpr qint64 kReadOnlyLineCost = 10 * 1000 * EditorTextShape::simpleWeight;

bool isParagraphEnd(QChar c)
{
    return c == QLatin1Char('\n');
}

// The read-only form: paragraphs that cost more than kReadOnlyLineCost to lay
// out broken into lines of that cost, at the last space of the line when it
// has one (the space gives way to the line end), else where the cost runs
// out (a line end comes in). Notes each such break.
QString readOnlyForm(const QString &text, QList<PasteLimitedTextEdit::LineBreak> &breaks)
{
    QString form;
    form.reserve(text.size() + text.size() / 1000);
    qint64 cost = 0;
    qsizetype lineStart = 0; // in form
    qsizetype lastSpace = -1; // in form, within the current line
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        form.append(c);
        if (isParagraphEnd(c)) {
            cost = 0;
            lineStart = form.size();
            lastSpace = -1;
            continue;
        }
        if (c == QLatin1Char(' '))
            lastSpace = form.size() - 1;
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
            form.append(text.at(++i));
        }
        cost += EditorTextShape::weightOf(codePoint);
        if (cost <= kReadOnlyLineCost)
            continue;
        if (lastSpace > lineStart) {
            form[lastSpace] = QLatin1Char('\n');
            breaks.append({lastSpace, true});
            lineStart = lastSpace + 1;
        } else {
            breaks.append({form.size(), false});
            form.append(QLatin1Char('\n'));
            lineStart = form.size();
        }
        lastSpace = -1;
        cost = 0;
        for (qsizetype j = lineStart; j < form.size(); ++j)
            cost += EditorTextShape::weightOf(form.at(j).unicode());
    }
    return form;
}

} // namespace

struct PasteLimitedTextEdit::Shape
{
    bool oversize = false;
    // Of the text, the units that show while oversize.
    qsizetype shownLength = 0;
    // What goes into the document, and the line ends it has that the text has not.
    QString form;
    QList<LineBreak> breaks;
};

PasteLimitedTextEdit::PasteLimitedTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, &PasteLimitedTextEdit::followEdit);
}

PasteLimitedTextEdit::~PasteLimitedTextEdit() = default;

QString PasteLimitedTextEdit::plainForm(const QString &text)
{
    const auto special = [](QChar c) {
        switch (c.unicode()) {
        case u'\r':
        case 0x00A0: // no-break space
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
        case 0xFDD0: // the document's frame marks
        case 0xFDD1:
            return true;
        default:
            return false;
        }
    };
    const auto first = std::find_if(text.cbegin(), text.cend(), special);
    if (first == text.cend())
        return text; // shared, not copied
    QString form;
    form.reserve(text.size());
    form.append(QStringView(text.cbegin(), first));
    for (auto it = first; it != text.cend(); ++it) {
        switch (it->unicode()) {
        case u'\r':
            // CR LF is one line end.
            if (it + 1 != text.cend() && *(it + 1) == QLatin1Char('\n'))
                ++it;
            form.append(QLatin1Char('\n'));
            break;
        case 0x00A0:
            form.append(QLatin1Char(' '));
            break;
        case 0x2028:
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1:
            form.append(QLatin1Char('\n'));
            break;
        default:
            form.append(*it);
        }
    }
    return form;
}

PasteLimitedTextEdit::Shape PasteLimitedTextEdit::shapeOf(const QString &text, qsizetype limit)
{
    Shape shape;
    if (EditorTextShape::check(text, limit) == ReadBudget::Stop::none) {
        shape.shownLength = text.size();
        shape.form = plainForm(text);
        return shape;
    }
    shape.oversize = true;
    shape.shownLength = EditorTextShape::readOnlyLength(text);
    shape.form = readOnlyForm(plainForm(text.left(shape.shownLength)), shape.breaks);
    return shape;
}

void PasteLimitedTextEdit::showText(const QString &text)
{
    // The user's own edit coming back, or the text going in already.
    if (m_filling ? text == m_fillText : (text == m_text || (m_showsGiven && text == m_fillText)))
        return;
    startFill(text);
}

void PasteLimitedTextEdit::startFill(const QString &text)
{
    const quint64 generation = ++m_fillGeneration;
    m_fillText = text;
    const qsizetype limit = m_maxLength >= 0 ? m_maxLength : ReadBudget::defaultMaxTextChars;
    if (text.size() < kWeighOnWorkerFrom) {
        beginFilling(generation, shapeOf(text, limit));
        return;
    }
    // Read-only and marked as filling from now on: what the editor shows is
    // no longer what the user may type into.
    m_filling = true;
    m_text = text;
    setReadOnly(true);
    auto *watcher = new QFutureWatcher<Shape>(this);
    connect(watcher, &QFutureWatcher<Shape>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_fillGeneration)
            beginFilling(generation, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([text, limit] { return shapeOf(text, limit); }));
}

void PasteLimitedTextEdit::beginFilling(quint64 generation, const Shape &shape)
{
    // From here on the document's changes are the fill's, not the user's.
    m_filling = true;
    m_fillForm = shape.form;
    m_fillBreaks = shape.breaks;
    m_fillOversize = shape.oversize;
    m_fillShownLength = shape.shownLength;
    m_fillNext = 0;
    if (document()->characterCount() <= kPieceChars && m_fillForm.size() <= kPieceChars) {
        // Short enough to go in within this turn, as it always did.
        setWrapFor(shape.oversize);
        setPlainText(m_fillForm);
        m_fillNext = m_fillForm.size();
        finishFill();
        return;
    }
    m_text = m_fillText;
    setReadOnly(true);
    // Nothing of the fill is undone piece by piece; the history ends here, as
    // with setPlainText().
    document()->setUndoRedoEnabled(false);
    m_clearing = true;
    fillSome(generation);
}

void PasteLimitedTextEdit::setWrapFor(bool oversize)
{
    // Read-only, a run without a break costs what its characters do when
    // broken anywhere.
    setWordWrapMode(oversize ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void PasteLimitedTextEdit::fillSome(quint64 generation)
{
    if (generation != m_fillGeneration)
        return;
    QElapsedTimer turn;
    turn.start();
    QTextCursor cursor(document());
    do {
        const int present = document()->characterCount() - 1;
        if (m_clearing) {
            // From the end, a piece at a time: a whole long text would be
            // taken apart in one turn.
            if (present == 0) {
                m_clearing = false;
                // Changed on an empty document: nothing to lay out again.
                setWrapFor(m_fillOversize);
                continue;
            }
            cursor.beginEditBlock();
            cursor.setPosition(present);
            cursor.setPosition(std::max(0, present - int(kPieceChars)), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.endEditBlock();
            continue;
        }
        if (m_fillNext >= m_fillForm.size()) {
            finishFill();
            return;
        }
        // Each piece after the first begins with a line end, so that the
        // document only marks the paragraphs it adds for a later layout
        // instead of laying out the one it appends to.
        qsizetype end = std::min(m_fillNext + kPieceChars, m_fillForm.size());
        if (end < m_fillForm.size()) {
            const qsizetype lineEnd = m_fillForm.indexOf(QLatin1Char('\n'), end);
            end = lineEnd < 0 ? m_fillForm.size() : lineEnd;
        }
        // Moved and written within an edit block, the cursor leaves its place
        // on the line to be found when asked for, instead of laying out at
        // once the paragraph it lands in, which may never come into sight.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_fillForm.mid(m_fillNext, end - m_fillNext));
        cursor.endEditBlock();
        // The editor's own cursor, at the start of the empty document, went
        // along with the first piece: back to the start, where the text
        // begins to show, and where later pieces leave it.
        if (m_fillNext == 0)
            moveCursor(QTextCursor::Start);
        m_fillNext = end;
    } while (turn.elapsed() < kTurnShareMs);
    QTimer::singleShot(0, this, [this, generation] { fillSome(generation); });
}

void PasteLimitedTextEdit::finishFill()
{
    const bool was = m_oversize;
    m_filling = false;
    m_clearing = false;
    m_oversize = m_fillOversize;
    m_shownLength = m_fillShownLength;
    m_showsGiven = true;
    const QString given = m_fillText;
    m_text = m_oversize ? given : m_fillForm;
    m_lineBreaks = m_fillBreaks;
    m_fillForm.clear();
    m_fillBreaks.clear();
    document()->setUndoRedoEnabled(true);
    setReadOnly(m_oversize);
    if (was != m_oversize || m_oversize)
        Q_EMIT oversizeChanged();
    // The holder of the text learns the form the editor keeps.
    if (!m_oversize && m_text != given)
        Q_EMIT textEdited();
    Q_EMIT fillFinished();
}

void PasteLimitedTextEdit::followEdit(int from, int removed, int added)
{
    if (m_filling || m_oversize)
        return;
    // An edit of the user's: the text given last is no longer what shows.
    m_showsGiven = false;
    m_fillText.clear();
    const qsizetype length = document()->characterCount() - 1;
    // The document counts its closing paragraph mark in a change that
    // replaces everything: held to what the text has.
    const qsizetype start = std::clamp<qsizetype>(from, 0, m_text.size());
    const qsizetype gone = std::clamp<qsizetype>(removed, 0, m_text.size() - start);
    const qsizetype come = std::clamp<qsizetype>(added, 0, length - start);
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + come), QTextCursor::KeepAnchor);
    m_text.replace(start, gone, plainForm(cursor.selectedText()));
    // Any other count: read it whole rather than keep a wrong text.
    if (m_text.size() != length)
        m_text = toPlainText();
    Q_EMIT textEdited();
}

QMimeData *PasteLimitedTextEdit::createMimeDataFromSelection() const
{
    if (m_lineBreaks.isEmpty())
        return QPlainTextEdit::createMimeDataFromSelection();
    // Copied as the text is: without the line ends that only break it up on screen.
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    QString text = plainForm(cursor.selectedText());
    for (auto it = m_lineBreaks.crbegin(); it != m_lineBreaks.crend(); ++it) {
        const qsizetype at = it->at - start;
        if (at < 0 || at >= text.size())
            continue;
        if (it->replacesSpace)
            text[at] = QLatin1Char(' ');
        else
            text.remove(at, 1);
    }
    auto *data = new QMimeData;
    data->setText(text);
    return data;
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
