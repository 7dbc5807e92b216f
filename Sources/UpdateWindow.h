#pragma once

#include <QUrl>
#include "SecondaryWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The updater's one window: a newer release with its notes and a button that
// opens its download page, or the answer to a check the user asked for (up
// to date, or why the check failed). Every text from the feed is plain text.
class UpdateWindow : public SecondaryWindow
{
    Q_OBJECT

public:
    explicit UpdateWindow(QWidget *parent = nullptr);

    void showRelease(const QString &newVersion, const QString &currentVersion, const QString &notes,
                     const QUrl &downloadPage);
    void showUpToDate(const QString &currentVersion);
    void showFailure(const QString &description);

    // Shown in place of notes that an editor could not lay out quickly.
    static QString notesTooLongText();
    QString headline() const;
    QString message() const;
    QString notes() const;
    QUrl downloadPage() const { return m_downloadPage; }
    bool offersDownload() const;

Q_SIGNALS:
    void downloadRequested(const QUrl &page);

private:
    QLabel *m_headline;
    QLabel *m_message;
    QPlainTextEdit *m_notes;
    QPushButton *m_download;
    QPushButton *m_close;
    QUrl m_downloadPage;
};
