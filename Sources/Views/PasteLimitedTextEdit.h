#pragma once

#include "ReadBudget.h"

#include <QPlainTextEdit>

// A plain-text editor that takes only plain text from a paste or a drop,
// whatever other formats the source offers, and refuses one that would make
// its text longer than a limit or give it a paragraph or an unbroken run
// longer than an editor lays out quickly (EditorTextShape), and says so:
// laying out such text holds the main thread for as long as it takes, and
// every edit of these editors is also stored.
//
// Text put in with showText() that an editor could not take at once (saved
// under older limits) is never refused: it shows read-only, wrapped
// anywhere, whole or, past what even that sets quickly, its beginning.
//
// The main loop keeps turning whatever the length of the text: a long text
// is weighed on a worker and goes in piece by piece, a share of a turn each
// (isFilling; the editor is read-only meanwhile), and the editor keeps its
// text as toPlainText() gives it edit by edit, so neither a keystroke nor a
// reader of text() copies or scans the whole of it.
class PasteLimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PasteLimitedTextEdit(QWidget *parent = nullptr);
    ~PasteLimitedTextEdit() override;

    // In UTF-16 units; negative: no limit.
    void setMaxLength(qsizetype maxLength) { m_maxLength = maxLength; }
    qsizetype maxLength() const { return m_maxLength; }

    // Shows the text: editable when an editor takes it, otherwise read-only
    // (isOversize). Leaves the editor alone when it already shows this text
    // or is filling with it.
    void showText(const QString &text);
    // What the editor holds, as toPlainText() gives it; while filling or
    // read-only, the text given to showText().
    QString text() const { return m_text; }
    // Showing, read-only, a text too costly to edit here.
    bool isOversize() const { return m_oversize; }
    // Showing only the beginning of that text.
    bool isShowingPart() const { return m_oversize && m_shownLength < m_text.size(); }
    // A text given to showText() is still going in.
    bool isFilling() const { return m_filling; }

    // What the document makes of a text put in whole: its line ends (CR LF,
    // CR, the Unicode separators) become line feeds and no-break spaces
    // spaces, as toPlainText() gives them back.
    static QString plainForm(const QString &text);

    // A line end that a read-only text shows and does not have: a paragraph
    // too costly to lay out at once shows in lines of a bounded cost.
    struct LineBreak
    {
        qsizetype at; // in the document
        bool replacesSpace; // else it comes in between two characters
    };

Q_SIGNALS:
    // A paste or drop was refused for the limit it passed; the text is as it was.
    void pasteRefused(ReadBudget::Stop why);
    void oversizeChanged();
    // The user changed the text (typed, pasted, undid), or the editor holds a
    // text it was given in its own form (plainForm) that differs from it:
    // text() is what it holds. Never while filling or read-only.
    void textEdited();
    // A text given to showText() is all in.
    void fillFinished();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    struct Shape;
    static Shape shapeOf(const QString &text, qsizetype limit);
    void startFill(const QString &text);
    void beginFilling(quint64 generation, const Shape &shape);
    void fillSome(quint64 generation);
    void setWrapFor(bool oversize);
    void finishFill();
    void followEdit(int from, int removed, int added);

    qsizetype m_maxLength = -1;
    bool m_oversize = false;
    // The whole text; while oversize, only its first m_shownLength units show.
    QString m_text;
    qsizetype m_shownLength = 0;
    QList<LineBreak> m_lineBreaks;

    // The fill under way, and its turn: a newer text stops an older fill.
    bool m_filling = false;
    quint64 m_fillGeneration = 0;
    bool m_clearing = false;
    // The text last given, and whether the editor still shows it (in its form).
    QString m_fillText;
    bool m_showsGiven = false;
    QString m_fillForm;
    QList<LineBreak> m_fillBreaks;
    bool m_fillOversize = false;
    qsizetype m_fillShownLength = 0;
    qsizetype m_fillNext = 0;
};
