#include "UpdateWindow.h"

#include "EditorTextShape.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

UpdateWindow::UpdateWindow(QWidget *parent)
    : SecondaryWindow(QStringLiteral("softwareUpdate"), QSize(460, 320), QSize(360, 220), parent)
    , m_headline(new QLabel(this))
    , m_message(new QLabel(this))
    , m_notes(new QPlainTextEdit(this))
    , m_download(new QPushButton(QStringLiteral("Open Download Page"), this))
    , m_close(new QPushButton(QStringLiteral("Later"), this))
{
    setWindowTitle(QStringLiteral("Software Update"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_headline->setTextFormat(Qt::PlainText);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_notes->setReadOnly(true);
    m_notes->setMinimumHeight(140);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_download);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_headline);
    layout->addWidget(m_message);
    // The notes take the room when there are any; without them the texts
    // stay together at the top.
    layout->addWidget(m_notes, 1);
    layout->addStretch(0);
    layout->addLayout(buttons);

    connect(m_download, &QPushButton::clicked, this, [this] {
        Q_EMIT downloadRequested(m_downloadPage);
        close();
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

void UpdateWindow::showRelease(const QString &newVersion, const QString &currentVersion, const QString &notes,
                               const QUrl &downloadPage)
{
    m_downloadPage = downloadPage;
    m_headline->setText(QStringLiteral("A new version of Kelvrin is available!"));
    m_message->setText(QStringLiteral("Kelvrin %1 is now available — you have %2. Open the download page to get it.")
                           .arg(newVersion, currentVersion));
    // The notes come from the feed: shown only when an editor lays them out
    // at once, else the user is told where to read them.
    if (EditorTextShape::check(notes, ReadBudget::defaultMaxTextChars) == ReadBudget::Stop::none)
        m_notes->setPlainText(notes);
    else
        m_notes->setPlainText(notesTooLongText());
    m_notes->setVisible(!notes.trimmed().isEmpty());
    m_download->setVisible(true);
    m_download->setDefault(true);
    m_close->setDefault(false);
    m_close->setText(QStringLiteral("Later"));
}

void UpdateWindow::showUpToDate(const QString &currentVersion)
{
    m_downloadPage.clear();
    m_headline->setText(QStringLiteral("You're up to date!"));
    m_message->setText(QStringLiteral("Kelvrin %1 is currently the newest version available.").arg(currentVersion));
    m_notes->clear();
    m_notes->setVisible(false);
    m_download->setVisible(false);
    m_download->setDefault(false);
    m_close->setDefault(true);
    m_close->setText(QStringLiteral("OK"));
}

void UpdateWindow::showFailure(const QString &description)
{
    m_downloadPage.clear();
    m_headline->setText(QStringLiteral("Update Error!"));
    m_message->setText(QStringLiteral("Kelvrin couldn't check for updates. ") + description);
    m_notes->clear();
    m_notes->setVisible(false);
    m_download->setVisible(false);
    m_download->setDefault(false);
    m_close->setDefault(true);
    m_close->setText(QStringLiteral("OK"));
}

QString UpdateWindow::notesTooLongText()
{
    return QStringLiteral("The release notes are too long to show here. Open the download page to read them.");
}

QString UpdateWindow::headline() const
{
    return m_headline->text();
}

QString UpdateWindow::message() const
{
    return m_message->text();
}

QString UpdateWindow::notes() const
{
    return m_notes->toPlainText();
}

bool UpdateWindow::offersDownload() const
{
    return !m_download->isHidden();
}
