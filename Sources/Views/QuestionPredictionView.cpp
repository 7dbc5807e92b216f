#include "QuestionPredictionView.h"

#include "FileDialogFolders.h"
#include "MarkdownFile.h"
#include "MenuText.h"
#include "PrepExport.h"
#include "StealthWindowAccessor.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent, int pointSize, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

QuestionPredictionView::QuestionPredictionView(QList<InterviewQuestion> questions,
                                               std::optional<SalaryGuidance> salaryGuidance,
                                               QList<ResumeMatch> resumeMatches, QWidget *parent)
    : SecondaryWindow(QStringLiteral("interviewPreparation"), QSize(550, 500), QSize(420, 320), parent)
    , m_questions(std::move(questions))
    , m_salaryGuidance(std::move(salaryGuidance))
    , m_resumeMatches(std::move(resumeMatches))
{
    setWindowTitle(QStringLiteral("Interview Preparation"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    QLabel *title = plainLabel(QStringLiteral("Interview Preparation"), header, 13, true);
    // One line: a wrapping label beside a stretch gets only its narrowest width.
    title->setWordWrap(false);
    headerRow->addWidget(title);
    headerRow->addStretch();
    auto *exportButton = new QPushButton(QStringLiteral("Export"), header);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), header);
    headerRow->addWidget(exportButton);
    headerRow->addWidget(closeButton);
    root->addWidget(header);
    connect(exportButton, &QPushButton::clicked, this, &QuestionPredictionView::exportInterviewPrep);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(20);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    if (!m_questions.isEmpty()) {
        column->addWidget(plainLabel(QStringLiteral("Predicted Interview Questions"), content, 14, true));
        for (const InterviewQuestion &question : m_questions) {
            auto *card = new QWidget(content);
            auto *cardColumn = new QVBoxLayout(card);
            cardColumn->setSpacing(8);
            auto *badge = plainLabel(question.category(), card, 10, true);
            badge->setStyleSheet(QStringLiteral("color: white; background: %1; padding: 2px 6px; border-radius: 4px;")
                                     .arg(PrepExport::categoryColorName(question.category())));
            auto *top = new QHBoxLayout;
            top->addWidget(badge, 0, Qt::AlignTop);
            top->addWidget(plainLabel(question.question(), card, 13, true), 1);
            cardColumn->addLayout(top);
            cardColumn->addWidget(plainLabel(question.reasoning(), card, 11));
            cardColumn->addWidget(plainLabel(question.starApproach(), card, 11));
            if (const auto match = PrepExport::matchFor(question, m_resumeMatches)) {
                cardColumn->addWidget(plainLabel(
                    QStringLiteral("YOUR EXPERIENCE MATCH (%1%)").arg(PrepExport::matchPercentage(match->relevanceScore)),
                    card, 9, true));
                cardColumn->addWidget(plainLabel(match->suggestedResponse, card, 11));
            }
            column->addWidget(card);
        }
    }
    if (m_salaryGuidance) {
        const SalaryGuidance &guidance = *m_salaryGuidance;
        column->addWidget(plainLabel(QStringLiteral("Salary Guidance"), content, 14, true));
        column->addWidget(plainLabel(guidance.roleLevel, content, 12));
        column->addWidget(plainLabel(guidance.baseRange, content, 18, true));
        column->addWidget(plainLabel(guidance.experienceRange, content, 11));
        column->addWidget(plainLabel(guidance.equityGuidance, content, 11));
        column->addWidget(plainLabel(QStringLiteral("NEGOTIATION TIPS"), content, 10, true));
        for (const QString &tip : guidance.negotiationTips)
            column->addWidget(plainLabel(QStringLiteral("✓ ") + tip, content, 11));
        column->addWidget(plainLabel(QStringLiteral("RESEARCH SOURCES"), content, 10, true));
        for (const ResearchLink &link : guidance.researchLinks) {
            auto *button = new QPushButton(MenuText::literal(link.platform + QStringLiteral(" - ") + link.description), content);
            const QString address = link.url;
            connect(button, &QPushButton::clicked, this, [address] {
                const QUrl url(address, QUrl::StrictMode);
                if (url.isValid() && url.scheme() == QLatin1String("https"))
                    QDesktopServices::openUrl(url);
            });
            column->addWidget(button);
        }
    }
    column->addStretch();
    new StealthWindowAccessor(this);
}

QString QuestionPredictionView::exportText() const
{
    return PrepExport::interviewPrepMarkdown(m_questions, m_salaryGuidance, m_resumeMatches,
                                             QDateTime::currentDateTime());
}

void QuestionPredictionView::exportInterviewPrep()
{
    if (m_exportDialog.bringForward())
        return;
    auto *dialog = new QFileDialog(this, QStringLiteral("Export"), QString(),
                                   QStringLiteral("Markdown (*.md);;Text (*.txt)"));
    m_exportDialog.hold(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    FileDialogFolders::prepare(dialog, FileDialogFolders::Purpose::Save, PrepExport::interviewPrepFileName());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        // Reported rather than dropped: the user would otherwise believe the file is there.
        if (const std::optional<QString> reason = MarkdownFile::writeAtomically(path, exportText())) {
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export"),
                                        QStringLiteral("Export failed: ") + *reason, QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("exportFailedAlert"));
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    });
    dialog->open();
}
