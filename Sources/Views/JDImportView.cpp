#include "JDImportView.h"

#include "AppModel.h"
#include "FileDialogFolders.h"
#include "JDHistoryView.h"
#include "JDImportController.h"
#include "PasteLimitedTextEdit.h"
#include "QuestionPredictionView.h"
#include "StealthWindowAccessor.h"
#include "TextPrefix.h"
#include "WrappingLabel.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <optional>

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

// A text the model wrote: its emphasis and code show as such, never as marks.
WrappingLabel *modelLabel(const QString &text, QWidget *parent, int pointSize)
{
    auto *label = new WrappingLabel(QString(), parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    QColor code = label->palette().color(QPalette::WindowText);
    code.setAlphaF(0.1f);
    label->setCodeBackground(code);
    label->setMarkedText(text);
    return label;
}

// A text box that prefers its minimum height: the sheet's spare room, not
// an editor's default size hint, decides how tall it grows.
class GrowingTextEdit : public PasteLimitedTextEdit
{
public:
    using PasteLimitedTextEdit::PasteLimitedTextEdit;

    QSize sizeHint() const override { return {PasteLimitedTextEdit::sizeHint().width(), minimumHeight()}; }
};

// At least `height` tall, and taller as the sheet grows.
PasteLimitedTextEdit *editor(const QString &placeholder, int height, QWidget *parent)
{
    auto *edit = new GrowingTextEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(height);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return edit;
}

// Writes the editor's text only when it differs, so programmatic updates
// do not move the cursor of the one the user types in; a text too costly to
// edit shows read-only.
void showText(PasteLimitedTextEdit *edit, const QString &text)
{
    edit->showText(text);
}

// What the user typed: none while the editor shows a text read-only, so
// that a text shown in part never replaces the whole one, and while a text
// is still going in. The editor keeps its text edit by edit: no keystroke
// copies the whole of it.
std::optional<QString> typedText(const PasteLimitedTextEdit *edit)
{
    if (edit->isOversize() || edit->isFilling())
        return std::nullopt;
    return edit->text();
}

const QString kImportTypes = QStringLiteral("Documents (*.txt *.pdf *.rtf *.docx);;All files (*)");

} // namespace

JDImportView::JDImportView(JDImportController *controller, QWidget *parent)
    : SecondaryWindow(QStringLiteral("jobDescriptionImport"), QSize(500, 520), QSize(420, 380), parent)
    , m_controller(controller)
{
    setWindowTitle(QStringLiteral("Import Job Description"));
    build();
    if (m_controller)
        m_controller->beginPresentation();
    bind();
}

JDImportView::~JDImportView()
{
    if (m_controller)
        m_controller->endPresentation();
}

void JDImportView::closeEvent(QCloseEvent *event)
{
    if (m_controller)
        m_controller->endPresentation();
    if (m_questionsSheet)
        m_questionsSheet->close();
    if (m_historySheet)
        m_historySheet->close();
    SecondaryWindow::closeEvent(event);
}

bool JDImportView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitImportRow();
    return SecondaryWindow::eventFilter(watched, event);
}

void JDImportView::fitImportRow()
{
    if (!m_scroll || !m_scroll->widget())
        return;
    int needed = 0;
    int shown = 0;
    for (QPushButton *button : std::as_const(m_importButtons)) {
        if (button->isHidden())
            continue;
        needed += button->sizeHint().width();
        ++shown;
    }
    needed += std::max(shown - 1, 0) * std::max(m_importRow->spacing(), 0);
    const QMargins margins = m_scroll->widget()->layout()->contentsMargins();
    const int available = m_scroll->viewport()->width() - margins.left() - margins.right();
    const bool ownLine = needed > available;
    QHBoxLayout *from = ownLine ? m_importRow : m_analysisRow;
    if (from->indexOf(m_analyzeButton) < 0)
        return; // already where they belong
    QHBoxLayout *to = ownLine ? m_analysisRow : m_importRow;
    for (QPushButton *button : {m_analyzeButton, m_viewQuestionsButton}) {
        from->removeWidget(button);
        to->addWidget(button);
    }
}

void JDImportView::build()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    QLabel *title = plainLabel(QStringLiteral("Import Job Description"), header, 13, true);
    title->setWordWrap(false);
    headerRow->addWidget(title);
    headerRow->addStretch();
    auto *historyButton = new QPushButton(QStringLiteral("History"), header);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), header);
    headerRow->addWidget(historyButton);
    headerRow->addWidget(closeButton);
    root->addWidget(header);
    connect(historyButton, &QPushButton::clicked, this, &JDImportView::openHistory);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the sheet's width; nothing in it scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    // `growth`: its share of the room that a larger sheet gives its text boxes.
    const auto section = [&](const QString &caption, int growth = 0) {
        auto *box = new QVBoxLayout;
        box->setSpacing(5);
        box->addWidget(plainLabel(caption, content, 10, true));
        column->addLayout(box, growth);
        return box;
    };

    QVBoxLayout *jd = section(QStringLiteral("JOB DESCRIPTION"), 3);
    m_jdEditor = editor(QStringLiteral("Paste requirements here..."), 150, content);
    m_jdEditor->setAccessibleName(QStringLiteral("Job description"));
    jd->addWidget(m_jdEditor);
    m_importRow = new QHBoxLayout;
    auto *importFile = new QPushButton(QStringLiteral("Import File"), content);
    auto *fromEmail = new QPushButton(QStringLiteral("From Email"), content);
    auto *fromUrl = new QPushButton(QStringLiteral("Import from URL"), content);
    m_analyzeButton = new QPushButton(QStringLiteral("Analyze with AI"), content);
    m_viewQuestionsButton = new QPushButton(QStringLiteral("View Questions"), content);
    m_importRow->addWidget(importFile);
    m_importRow->addStretch();
    m_importRow->addWidget(fromEmail);
    m_importRow->addStretch();
    m_importRow->addWidget(fromUrl);
    m_importRow->addStretch();
    m_importRow->addWidget(m_analyzeButton);
    m_importRow->addWidget(m_viewQuestionsButton);
    jd->addLayout(m_importRow);
    m_importButtons = {importFile, fromEmail, fromUrl, m_analyzeButton, m_viewQuestionsButton};
    m_analysisRow = new QHBoxLayout;
    m_analysisRow->addStretch();
    jd->addLayout(m_analysisRow);
    m_busyLabel = plainLabel(QString(), content, 10);
    jd->addWidget(m_busyLabel);
    m_oversizeNote = plainLabel(QString(), content, 10);
    m_oversizeNote->setObjectName(QStringLiteral("oversizeNote"));
    m_oversizeNote->hide();
    jd->addWidget(m_oversizeNote);

    QVBoxLayout *company = section(QStringLiteral("COMPANY NAME (OPTIONAL FOR INTEL)"));
    auto *companyRow = new QHBoxLayout;
    m_companyField = new QLineEdit(content);
    m_companyField->setAccessibleName(QStringLiteral("Company name"));
    m_companyField->setPlaceholderText(QStringLiteral("Company name (e.g., Acme Corp)"));
    m_fetchButton = new QPushButton(QStringLiteral("Fetch Intel"), content);
    companyRow->addWidget(m_companyField, 1);
    companyRow->addWidget(m_fetchButton);
    company->addLayout(companyRow);

    QVBoxLayout *intel = section(QStringLiteral("COMPANY INTEL (CULTURE/NEWS/FUNDING)"), 2);
    m_companyIntelEditor = editor(QString(), 80, content);
    m_companyIntelEditor->setAccessibleName(QStringLiteral("Company intel"));
    intel->addWidget(m_companyIntelEditor);

    QVBoxLayout *pay = section(QStringLiteral("COMPENSATION / NEGOTIATION TARGETS"), 1);
    m_compensationEditor = editor(QString(), 60, content);
    m_compensationEditor->setAccessibleName(QStringLiteral("Compensation and negotiation targets"));
    pay->addWidget(m_compensationEditor);

    QVBoxLayout *resume = section(QStringLiteral("RESUME / EXPERIENCE SUMMARY"), 2);
    m_resumeEditor = editor(QStringLiteral("Paste resume or key experience points..."), 80, content);
    m_resumeEditor->setAccessibleName(QStringLiteral("Resume or experience summary"));
    resume->addWidget(m_resumeEditor);
    auto *resumeRow = new QHBoxLayout;
    auto *importResume = new QPushButton(QStringLiteral("Import Resume"), content);
    m_resumeLength = plainLabel(QString(), content, 10);
    m_resumeBusyLabel = plainLabel(QStringLiteral("Reading the resume…"), content, 10);
    m_resumeBusyLabel->setWordWrap(false);
    m_resumeBusyLabel->hide();
    resumeRow->addWidget(importResume);
    resumeRow->addWidget(m_resumeBusyLabel);
    resumeRow->addStretch();
    resumeRow->addWidget(m_resumeLength);
    resume->addLayout(resumeRow);

    m_analysisBox = new QWidget(content);
    m_analysisLayout = new QVBoxLayout(m_analysisBox);
    m_analysisLayout->setSpacing(8);
    column->addWidget(m_analysisBox);

    m_errorLabel = plainLabel(QString(), content, 11);
    m_errorLabel->setStyleSheet(QStringLiteral("color: rgba(255, 59, 48, 230);"));
    // No stretch below: the room a larger sheet gives goes to its text boxes.
    column->addWidget(m_errorLabel);

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    auto *clearAll = new QPushButton(QStringLiteral("Clear All"), footer);
    m_activateButton = new QPushButton(QStringLiteral("Activate S-Tier Prep"), footer);
    m_activateButton->setDefault(true);
    footerRow->addWidget(clearAll);
    footerRow->addStretch();
    footerRow->addWidget(m_activateButton);
    root->addWidget(footer);

    new StealthWindowAccessor(this);

    connect(importFile, &QPushButton::clicked, this, [this] { chooseFile(false); });
    connect(importResume, &QPushButton::clicked, this, [this] { chooseFile(true); });
    connect(fromUrl, &QPushButton::clicked, this, &JDImportView::askForUrl);
    connect(m_viewQuestionsButton, &QPushButton::clicked, this, &JDImportView::openQuestions);
    connect(fromEmail, &QPushButton::clicked, this, [this] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        std::optional<QString> text;
        if (data && data->hasText())
            text = data->text();
        if (m_controller)
            m_controller->importEmail(text);
    });
    connect(m_analyzeButton, &QPushButton::clicked, this, [this] {
        if (m_controller && m_controller->canAnalyze())
            m_controller->analyzeJD();
    });
    connect(m_fetchButton, &QPushButton::clicked, this, [this] {
        if (m_controller && m_controller->canFetchIntel())
            m_controller->fetchCompanyIntel();
    });
    connect(clearAll, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->clearAll();
    });
    connect(m_activateButton, &QPushButton::clicked, this, [this] {
        if (m_controller && m_controller->canActivate())
            m_controller->activate();
    });
}

void JDImportView::bind()
{
    JDImportController *controller = m_controller;
    if (!controller)
        return;
    AppModel *model = controller->model();

    // Pastes are held to the limit of every import.
    for (PasteLimitedTextEdit *edit : {m_jdEditor, m_companyIntelEditor, m_compensationEditor, m_resumeEditor}) {
        edit->setMaxLength(controller->maxTextChars());
        connect(edit, &PasteLimitedTextEdit::pasteRefused, controller, &JDImportController::reportTextRefused);
        connect(edit, &PasteLimitedTextEdit::oversizeChanged, this, &JDImportView::refreshOversizeNote);
    }

    connect(m_jdEditor, &PasteLimitedTextEdit::textEdited, this, [this] {
        if (const std::optional<QString> typed = typedText(m_jdEditor); typed && m_controller)
            m_controller->setJdText(*typed);
    });
    m_companyField->setText(controller->companyName());
    connect(m_companyField, &QLineEdit::textChanged, controller, &JDImportController::setCompanyName);
    connect(controller, &JDImportController::jdTextChanged, this, &JDImportView::refreshJdText);
    connect(controller, &JDImportController::companyNameChanged, this, [this] {
        if (m_controller && m_companyField->text() != m_controller->companyName())
            m_companyField->setText(m_controller->companyName());
    });
    connect(controller, &JDImportController::importErrorChanged, this, &JDImportView::refreshError);
    for (const auto signal : {&JDImportController::isAnalyzingChanged, &JDImportController::isFetchingIntelChanged,
                              &JDImportController::isImportingUrlChanged, &JDImportController::isImportingFileChanged,
                              &JDImportController::jdTextChanged,
                              &JDImportController::companyNameChanged})
        connect(controller, signal, this, &JDImportView::refreshButtons);
    connect(controller, &JDImportController::closeRequested, this, &QWidget::close);

    if (model) {
        connect(m_companyIntelEditor, &PasteLimitedTextEdit::textEdited, model, [this, model] {
            if (const std::optional<QString> typed = typedText(m_companyIntelEditor))
                model->setCompanyIntel(*typed);
        });
        connect(m_compensationEditor, &PasteLimitedTextEdit::textEdited, model, [this, model] {
            if (const std::optional<QString> typed = typedText(m_compensationEditor))
                model->setCompensationIntel(*typed);
        });
        connect(m_resumeEditor, &PasteLimitedTextEdit::textEdited, model, [this, model] {
            if (const std::optional<QString> typed = typedText(m_resumeEditor))
                model->setResumeContent(*typed);
        });
        connect(model, &AppModel::companyIntelChanged, this,
                [this, model] { showText(m_companyIntelEditor, model->companyIntel()); });
        connect(model, &AppModel::compensationIntelChanged, this,
                [this, model] { showText(m_compensationEditor, model->compensationIntel()); });
        connect(model, &AppModel::resumeContentChanged, this, [this, model] {
            showText(m_resumeEditor, model->resumeContent());
            refreshResumeLength();
        });
        connect(model, &AppModel::jdAnalysisChanged, this, &JDImportView::refreshAnalysis);
        showText(m_companyIntelEditor, model->companyIntel());
        showText(m_compensationEditor, model->compensationIntel());
        showText(m_resumeEditor, model->resumeContent());
    }
    refreshJdText();
    refreshButtons();
    refreshError();
    refreshAnalysis();
    refreshResumeLength();
}

void JDImportView::refreshJdText()
{
    if (m_controller)
        showText(m_jdEditor, m_controller->jdText());
}

QString JDImportView::oversizeNoteText(const QStringList &readOnly, const QStringList &inPart)
{
    if (readOnly.isEmpty())
        return QString();
    QString note = QStringLiteral("Too long to edit here, so shown read-only: %1. Clear All or an import replaces it.")
                       .arg(readOnly.join(QStringLiteral(", ")));
    if (!inPart.isEmpty())
        note += QStringLiteral(" Only the beginning shows of: %1; Export in History writes the whole text.")
                    .arg(inPart.join(QStringLiteral(", ")));
    return note;
}

void JDImportView::refreshOversizeNote()
{
    QStringList readOnly;
    QStringList inPart;
    const QList<QPair<PasteLimitedTextEdit *, QString>> editors = {
        {m_jdEditor, QStringLiteral("the job description")},
        {m_companyIntelEditor, QStringLiteral("the company intel")},
        {m_compensationEditor, QStringLiteral("the compensation notes")},
        {m_resumeEditor, QStringLiteral("the resume")}};
    for (const auto &[edit, name] : editors) {
        if (edit->isOversize())
            readOnly << name;
        if (edit->isShowingPart())
            inPart << name;
    }
    m_oversizeNote->setText(oversizeNoteText(readOnly, inPart));
    m_oversizeNote->setVisible(!readOnly.isEmpty());
}

void JDImportView::refreshButtons()
{
    if (!m_controller)
        return;
    m_analyzeButton->setEnabled(m_controller->canAnalyze());
    m_analyzeButton->setText(m_controller->isAnalyzing() ? QStringLiteral("Analyzing…") : QStringLiteral("Analyze with AI"));
    m_fetchButton->setEnabled(m_controller->canFetchIntel());
    m_fetchButton->setText(m_controller->isFetchingIntel() ? QStringLiteral("Fetching…") : QStringLiteral("Fetch Intel"));
    m_activateButton->setEnabled(m_controller->canActivate());
    // Reads of the job description (file or page) and of the resume show apart.
    QStringList busy;
    if (m_controller->isImportingJdFile())
        busy << QStringLiteral("Reading the file…");
    if (m_controller->isImportingUrl())
        busy << QStringLiteral("Importing from URL…");
    m_busyLabel->setText(busy.join(QLatin1Char(' ')));
    m_busyLabel->setVisible(!busy.isEmpty());
    m_resumeBusyLabel->setVisible(m_controller->isImportingResumeFile());
}

void JDImportView::refreshError()
{
    const std::optional<QString> error = m_controller ? m_controller->importError() : std::nullopt;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    // The line sits below every section: a failed import or fetch started at
    // the top of the sheet would otherwise end out of sight. Queued, so the
    // column has laid the line out first.
    if (error && m_scroll) {
        QMetaObject::invokeMethod(
            this, [this] { m_scroll->ensureWidgetVisible(m_errorLabel, 0, 12); }, Qt::QueuedConnection);
    }
}

void JDImportView::refreshResumeLength()
{
    const AppModel *model = m_controller ? m_controller->model() : nullptr;
    const QString resume = model ? model->resumeContent() : QString();
    ++m_resumeCountRun;
    if (resume.isEmpty()) {
        m_resumeLength->clear();
        return;
    }
    // Counted on a worker: counting characters as the reader sees them takes
    // the whole text, which would cost every keystroke in a long resume. One
    // count at a time; keystrokes meanwhile ask for one more, of the latest
    // text, after a pause as long as the count took, so that typing in a
    // long resume keeps a worker busy half the time at most.
    if (m_resumeCounting)
        return;
    m_resumeCounting = true;
    const quint64 run = m_resumeCountRun;
    auto *watcher = new QFutureWatcher<int>(this);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(watcher, &QFutureWatcher<int>::finished, this, [this, watcher, run, clock] {
        watcher->deleteLater();
        if (run != m_resumeCountRun) {
            QTimer::singleShot(clock->elapsed(), this, [this] {
                m_resumeCounting = false;
                refreshResumeLength();
            });
            return;
        }
        m_resumeCounting = false;
        // Characters as the reader sees them: an emoji with its skin tone is one.
        m_resumeLength->setText(QStringLiteral("%1 chars").arg(watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run([resume] { return TextPrefix::characterCount(resume); }));
}

void JDImportView::refreshAnalysis()
{
    while (QLayoutItem *item = m_analysisLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AppModel *model = m_controller ? m_controller->model() : nullptr;
    const std::optional<JDAnalysis> analysis = model ? model->jdAnalysis() : std::nullopt;
    m_analysisBox->setVisible(analysis.has_value());
    m_viewQuestionsButton->setVisible(analysis.has_value());
    fitImportRow();
    if (!analysis)
        return;
    m_analysisLayout->addWidget(plainLabel(QStringLiteral("ANALYSIS RESULTS"), m_analysisBox, 10, true));
    if (!analysis->strategicChallenges.isEmpty()) {
        m_analysisLayout->addWidget(plainLabel(QStringLiteral("Strategic Challenges"), m_analysisBox, 11, true));
        for (qsizetype i = 0; i < analysis->strategicChallenges.size(); ++i)
            m_analysisLayout->addWidget(
                modelLabel(QStringLiteral("%1. ").arg(i + 1) + analysis->strategicChallenges.at(i), m_analysisBox, 11));
    }
    if (!analysis->starPrompts.isEmpty()) {
        m_analysisLayout->addWidget(plainLabel(QStringLiteral("STAR Story Prompts"), m_analysisBox, 11, true));
        for (const STARPrompt &prompt : analysis->starPrompts) {
            m_analysisLayout->addWidget(modelLabel(prompt.situation, m_analysisBox, 10));
            m_analysisLayout->addWidget(modelLabel(prompt.question, m_analysisBox, 11));
        }
    }
    if (!analysis->regulatoryFrameworks.isEmpty())
        m_analysisLayout->addWidget(modelLabel(
            QStringLiteral("Frameworks: ") + analysis->regulatoryFrameworks.join(QStringLiteral(", ")), m_analysisBox, 10));
    if (!analysis->predictedQuestions.isEmpty()) {
        auto *ready = new QPushButton(
            QStringLiteral("%1 predicted questions ready").arg(analysis->predictedQuestions.size()), m_analysisBox);
        connect(ready, &QPushButton::clicked, this, &JDImportView::openQuestions);
        m_analysisLayout->addWidget(ready);
    }
}

void JDImportView::chooseFile(bool forResume)
{
    // One chooser at a time: asked for again, the open one comes forward.
    if (m_chooser.bringForward())
        return;
    // A non-modal dialog: no nested event loop while the user picks.
    auto *dialog = new QFileDialog(this, forResume ? QStringLiteral("Import Resume") : QStringLiteral("Import File"),
                                   QString(), kImportTypes);
    m_chooser.hold(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    FileDialogFolders::prepare(dialog, FileDialogFolders::Purpose::Open);
    connect(dialog, &QFileDialog::fileSelected, this, [this, forResume](const QString &path) {
        if (m_controller)
            m_controller->importFile(path, forResume ? JDImportController::ImportTarget::resume
                                                     : JDImportController::ImportTarget::jobDescription);
    });
    dialog->open();
}

void JDImportView::askForUrl()
{
    if (m_chooser.bringForward())
        return;
    auto *dialog = new QInputDialog(this);
    m_chooser.hold(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Import from URL"));
    dialog->setLabelText(QStringLiteral("Job Description URL"));
    dialog->setOkButtonText(QStringLiteral("Import"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    dialog->setTextValue(m_controller ? m_controller->urlInput() : QString());
    if (auto *field = dialog->findChild<QLineEdit *>()) {
        field->setPlaceholderText(QStringLiteral("Job Description URL"));
        field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
        // Room for a whole job posting's address rather than the dialog's default sliver.
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 72);
    }
    // The field edits the address itself, so Cancel keeps what was typed for next time.
    connect(dialog, &QInputDialog::textValueChanged, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setUrlInput(text);
    });
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString &text) {
        if (!m_controller)
            return;
        m_controller->setUrlInput(text);
        m_controller->importFromUrl();
    });
    dialog->open();
}

void JDImportView::openQuestions()
{
    if (m_questionsSheet || !m_controller || !m_controller->model())
        return;
    const AppModel *model = m_controller->model();
    const std::optional<JDAnalysis> analysis = model->jdAnalysis();
    auto *sheet = new QuestionPredictionView(analysis ? analysis->predictedQuestions : QList<InterviewQuestion>(),
                                             model->salaryGuidance(), model->resumeMatches(), this);
    sheet->setWindowFlag(Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_questionsSheet = sheet;
    sheet->show();
}

void JDImportView::openHistory()
{
    if (m_historySheet || !m_controller || !m_controller->model())
        return;
    auto *sheet = new JDHistoryView(m_controller->model(), m_controller->database(), this);
    sheet->setSheetText([controller = m_controller](const QString &sessionId) -> std::optional<QString> {
        return controller ? controller->textReplacedByLoading(sessionId) : std::nullopt;
    });
    sheet->setWindowFlag(Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_historySheet = sheet;
    sheet->show();
}
