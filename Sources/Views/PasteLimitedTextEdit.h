#pragma once

#include "ReadBudget.h"

#include <QPlainTextEdit>

// A plain-text editor that takes only plain text from a paste or a drop,
// whatever other formats the source offers, and refuses one that would make
// its text longer than a limit or give it a paragraph or an unbroken run
// longer than an editor lays out quickly (EditorTextShape), and says so:
// laying out such text holds the main thread for as long as it takes, and
// every edit of these editors is also stored.
class PasteLimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PasteLimitedTextEdit(QWidget *parent = nullptr);

    // In UTF-16 units; negative: no limit.
    void setMaxLength(qsizetype maxLength) { m_maxLength = maxLength; }
    qsizetype maxLength() const { return m_maxLength; }

Q_SIGNALS:
    // A paste or drop was refused for the limit it passed; the text is as it was.
    void pasteRefused(ReadBudget::Stop why);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    qsizetype m_maxLength = -1;
};
