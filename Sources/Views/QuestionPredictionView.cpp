#include "QuestionPredictionView.h"

#include "FileDialogFolders.h"
#include "MarkdownFile.h"
#include "MenuText.h"
#include "OverlayStyle.h"
#include "PlatformColors.h"
#include "PrepExport.h"
#include "RowButton.h"
#include "StealthWindowAccessor.h"
#include "SymbolLabel.h"
#include "SymbolIcons.h"
#include "WindowCurtain.h"
#include "WrappingLabel.h"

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

// The sheet follows the desktop's palette: the design's white at an opacity
// is the window's text colour at that opacity, so it reads on light and dark
// themes alike; the named colours are the overlay's.
QColor ink(const QWidget *widget, qreal opacity)
{
    return PlatformColors::withOpacity(widget->palette().color(QPalette::WindowText), opacity);
}

QColor named(const QString &name)
{
    if (name == QLatin1String("blue"))
        return PlatformColors::blue();
    if (name == QLatin1String("purple"))
        return PlatformColors::purple();
    if (name == QLatin1String("green"))
        return PlatformColors::green();
    if (name == QLatin1String("orange"))
        return PlatformColors::orange();
    if (name == QLatin1String("red"))
        return PlatformColors::red();
    return PlatformColors::gray();
}

QLabel *textLabel(const QString &text, qreal pointSize, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    QLabel *label = OverlayStyle::plainLabel(text, pointSize, color, weight, parent);
    label->setWordWrap(true);
    return label;
}

// A text the model wrote: its emphasis and code show as such, never as marks.
WrappingLabel *modelText(const QString &text, qreal pointSize, QFont::Weight weight, const QColor &color,
                         QWidget *parent, bool italic = false)
{
    auto *label = new WrappingLabel(QString(), parent);
    QFont font = OverlayStyle::font(pointSize, weight);
    font.setItalic(italic);
    label->setFont(font);
    OverlayStyle::setLabelColor(label, color);
    label->setCodeBackground(ink(parent, 0.1));
    label->setMarkedText(text);
    return label;
}

// A section's title with its symbol, in the title's font and colour.
QWidget *sectionTitle(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor color = ink(parent, 0.9);
    QLabel *title = OverlayStyle::plainLabel(text, 14, color, QFont::DemiBold, row);
    const int size = QFontMetrics(title->font()).ascent();
    layout->addWidget(new SymbolLabel(symbol, size, color, row), 0, Qt::AlignVCenter);
    layout->addWidget(title);
    layout->addStretch();
    return row;
}

// A row of a symbol beside a wrapping text, both at the top.
QHBoxLayout *symbolRow(const QString &symbol, const QColor &symbolColor, QWidget *text, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    // The symbol sits on the text's first line.
    auto *symbolBox = new QWidget(parent);
    auto *box = new QVBoxLayout(symbolBox);
    box->setContentsMargins(0, 3, 0, 0);
    box->addWidget(new SymbolLabel(symbol, 10, symbolColor, symbolBox));
    row->addWidget(symbolBox, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

// A rounded box on the text colour at 5 %.
QFrame *box(const QString &name, int padding, int spacing, QWidget *parent, QVBoxLayout *&layout)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                             .arg(name, OverlayStyle::rgba(ink(parent, 0.05))));
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return frame;
}

// A flat button that shows its text in blue.
QPushButton *blueButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 4px; }")
                              .arg(OverlayStyle::rgba(PlatformColors::blue())));
    return button;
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
    header->setObjectName(QStringLiteral("prepHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#prepHeader { background: %1; }").arg(OverlayStyle::rgba(ink(this, 0.05))));
    auto *headerRow = new QHBoxLayout(header);
    QLabel *title = new QLabel(QStringLiteral("Interview Preparation"), header);
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    headerRow->addWidget(title);
    headerRow->addStretch();
    QPushButton *exportButton = blueButton(QStringLiteral("Export"), header);
    exportButton->setIcon(SymbolIcons::icon(QStringLiteral("square.and.arrow.up"), 14, PlatformColors::blue()));
    QPushButton *closeButton = blueButton(QStringLiteral("Close"), header);
    headerRow->addWidget(exportButton);
    headerRow->addWidget(closeButton);
    root->addWidget(header);
    connect(exportButton, &QPushButton::clicked, this, &QuestionPredictionView::exportInterviewPrep);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(20);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    // What the window is for is reading: it opens on the questions and the
    // guidance, which the keys scroll, not on "Export".
    scroll->setObjectName(QStringLiteral("preparationScroll"));
    scroll->setAccessibleName(QStringLiteral("Predicted questions and salary guidance"));
    setFirstControl(scroll);

    if (!m_questions.isEmpty()) {
        auto *section = new QVBoxLayout;
        section->setSpacing(12);
        section->addWidget(sectionTitle(QStringLiteral("questionmark.bubble"),
                                        QStringLiteral("Predicted Interview Questions"), content));
        for (const InterviewQuestion &question : m_questions) {
            QVBoxLayout *cardColumn = nullptr;
            QFrame *card = box(QStringLiteral("questionCard"), 10, 8, content, cardColumn);

            auto *top = new QHBoxLayout;
            QLabel *badge = OverlayStyle::plainLabel(question.category(), 10, Qt::white, QFont::Bold, card);
            badge->setStyleSheet(QStringLiteral("color: white; background: %1; padding: 2px 6px; border-radius: 4px;")
                                     .arg(OverlayStyle::rgba(named(PrepExport::categoryColorName(question.category())))));
            badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            top->addWidget(badge, 0, Qt::AlignTop);
            WrappingLabel *asked = modelText(question.question(), 13, QFont::Medium, ink(card, 0.95), card);
            asked->setObjectName(QStringLiteral("predictedQuestion"));
            top->addWidget(asked, 1);
            cardColumn->addLayout(top);

            cardColumn->addLayout(symbolRow(QStringLiteral("lightbulb"), PlatformColors::withOpacity(PlatformColors::yellow(), 0.8),
                                            modelText(question.reasoning(), 11, QFont::Normal, ink(card, 0.6), card), card));
            cardColumn->addLayout(symbolRow(QStringLiteral("star"), PlatformColors::withOpacity(PlatformColors::orange(), 0.8),
                                            modelText(question.starApproach(), 11, QFont::Normal, ink(card, 0.7), card, true),
                                            card));

            if (const auto match = PrepExport::matchFor(question, m_resumeMatches)) {
                auto *matchColumn = new QVBoxLayout;
                matchColumn->setContentsMargins(0, 4, 0, 0);
                matchColumn->setSpacing(4);
                auto *label = new QHBoxLayout;
                label->setSpacing(4);
                const QColor green = PlatformColors::green();
                label->addWidget(new SymbolLabel(QStringLiteral("person.text.rectangle"), 10,
                                                 PlatformColors::withOpacity(green, 0.8), card),
                                 0, Qt::AlignVCenter);
                label->addWidget(OverlayStyle::plainLabel(QStringLiteral("YOUR EXPERIENCE MATCH"), 9,
                                                          PlatformColors::withOpacity(green, 0.7), QFont::Bold, card),
                                 0, Qt::AlignVCenter);
                QLabel *percentage = OverlayStyle::plainLabel(
                    QStringLiteral("(%1%)").arg(PrepExport::matchPercentage(match->relevanceScore)), 9,
                    PlatformColors::withOpacity(green, 0.5), QFont::Normal, card);
                percentage->setObjectName(QStringLiteral("matchPercentage"));
                label->addWidget(percentage, 0, Qt::AlignVCenter);
                label->addStretch();
                matchColumn->addLayout(label);
                WrappingLabel *response = modelText(match->suggestedResponse, 11, QFont::Normal, ink(card, 0.7), card);
                response->setObjectName(QStringLiteral("suggestedResponse"));
                matchColumn->addWidget(response);
                cardColumn->addLayout(matchColumn);
            }
            section->addWidget(card);
        }
        column->addLayout(section);
    }
    if (m_salaryGuidance) {
        const SalaryGuidance &guidance = *m_salaryGuidance;
        auto *section = new QVBoxLayout;
        section->setSpacing(12);
        section->addWidget(sectionTitle(QStringLiteral("dollarsign.circle"), QStringLiteral("Salary Guidance"), content));

        QVBoxLayout *boxColumn = nullptr;
        QFrame *salary = box(QStringLiteral("salaryBox"), 12, 8, content, boxColumn);
        auto *row = new QHBoxLayout;
        auto *figures = new QVBoxLayout;
        figures->setSpacing(2);
        figures->addWidget(textLabel(guidance.roleLevel, 12, QFont::Medium, ink(salary, 0.7), salary));
        QLabel *base = textLabel(guidance.baseRange, 18, QFont::Bold, PlatformColors::green(), salary);
        base->setObjectName(QStringLiteral("baseRange"));
        figures->addWidget(base);
        row->addLayout(figures, 1);
        QLabel *chip = OverlayStyle::plainLabel(guidance.experienceRange, 11, ink(salary, 0.5), QFont::Normal, salary);
        chip->setObjectName(QStringLiteral("experienceChip"));
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; padding: 4px 8px; border-radius: 4px;")
                                .arg(OverlayStyle::rgba(ink(salary, 0.5)), OverlayStyle::rgba(ink(salary, 0.1))));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(chip, 0, Qt::AlignVCenter);
        boxColumn->addLayout(row);
        boxColumn->addWidget(textLabel(guidance.equityGuidance, 11, QFont::Normal, ink(salary, 0.6), salary));
        section->addWidget(salary);

        auto *tips = new QVBoxLayout;
        tips->setSpacing(6);
        tips->addWidget(OverlayStyle::plainLabel(QStringLiteral("NEGOTIATION TIPS"), 10, ink(content, 0.5), QFont::Bold, content));
        for (const QString &tip : guidance.negotiationTips) {
            QHBoxLayout *tipRow = symbolRow(QStringLiteral("checkmark.circle.fill"),
                                            PlatformColors::withOpacity(PlatformColors::green(), 0.7),
                                            textLabel(tip, 11, QFont::Normal, ink(content, 0.7), content), content);
            tipRow->setSpacing(6);
            tips->addLayout(tipRow);
        }
        section->addLayout(tips);

        auto *sources = new QVBoxLayout;
        sources->setSpacing(6);
        sources->addWidget(OverlayStyle::plainLabel(QStringLiteral("RESEARCH SOURCES"), 10, ink(content, 0.5), QFont::Bold, content));
        const QColor blue = PlatformColors::blue();
        for (const ResearchLink &link : guidance.researchLinks) {
            auto *button = new RowButton(content);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setObjectName(QStringLiteral("researchLink"));
            button->setAccessibleName(MenuText::literal(link.platform + QStringLiteral(" - ") + link.description));
            button->setStyleSheet(QStringLiteral("#researchLink { background: transparent; border: none; padding: 0; }"));
            auto *label = new QHBoxLayout(button);
            label->setContentsMargins(0, 2, 0, 2);
            label->setSpacing(4);
            label->addWidget(new SymbolLabel(QStringLiteral("link"), 10, blue, button), 0, Qt::AlignVCenter);
            QLabel *platform = OverlayStyle::plainLabel(link.platform, 11, blue, QFont::Medium, button);
            platform->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->addWidget(platform, 0, Qt::AlignVCenter);
            QLabel *description = OverlayStyle::plainLabel(QStringLiteral("- ") + link.description, 10, ink(content, 0.5),
                                                           QFont::Normal, button);
            description->setAttribute(Qt::WA_TransparentForMouseEvents);
            description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            description->setMinimumWidth(0);
            label->addWidget(description, 1, Qt::AlignVCenter);
            label->addWidget(new SymbolLabel(QStringLiteral("arrow.up.right"), 9, blue, button), 0, Qt::AlignVCenter);
            const QString address = link.url;
            connect(button, &QPushButton::clicked, this, [address] {
                const QUrl url(address, QUrl::StrictMode);
                if (url.isValid() && url.scheme() == QLatin1String("https"))
                    QDesktopServices::openUrl(url);
            });
            sources->addWidget(button);
        }
        section->addLayout(sources);
        column->addLayout(section);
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
            WindowCurtain::prepare(box);
            box->setObjectName(QStringLiteral("exportFailedAlert"));
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    });
    dialog->open();
}
