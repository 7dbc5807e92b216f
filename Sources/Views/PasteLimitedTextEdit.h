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
class PasteLimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PasteLimitedTextEdit(QWidget *parent = nullptr);

    // In UTF-16 units; negative: no limit.
    void setMaxLength(qsizetype maxLength) { m_maxLength = maxLength; }
    qsizetype maxLength() const { return m_maxLength; }

    // Shows the text: editable when an editor takes it, otherwise read-only
    // (isOversize). Leaves the editor alone when it already shows this text.
    void showText(const QString &text);
    // Showing, read-only, a text too costly to edit here.
    bool isOversize() const { return m_oversize; }
    // Showing only the beginning of that text.
    bool isShowingPart() const { return m_oversize && m_shownLength < m_source.size(); }

Q_SIGNALS:
    // A paste or drop was refused for the limit it passed; the text is as it was.
    void pasteRefused(ReadBudget::Stop why);
    void oversizeChanged();

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    qsizetype m_maxLength = -1;
    bool m_oversize = false;
    // While oversize: the whole text, and how much of it shows.
    QString m_source;
    qsizetype m_shownLength = 0;
};
