#pragma once

#include <QPlainTextEdit>

// A plain-text editor that refuses a paste or a drop that would make its text
// longer than a limit, and says so: laying out an unbounded text holds the
// main thread for as long as it takes, and every edit of these editors is
// also stored.
class PasteLimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PasteLimitedTextEdit(QWidget *parent = nullptr);

    // In UTF-16 units; negative: no limit.
    void setMaxLength(qsizetype maxLength) { m_maxLength = maxLength; }
    qsizetype maxLength() const { return m_maxLength; }

Q_SIGNALS:
    // A paste or drop was refused; the text is as it was.
    void pasteRefused();

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    qsizetype m_maxLength = -1;
};
