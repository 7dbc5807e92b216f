#include "JDHistoryView.h"

#include "DateStyles.h"
#include "FileDialogFolders.h"
#include "JDHistoryController.h"
#include "JDSessionRowDelegate.h"
#include "OverlayStyle.h"
#include "StealthWindowAccessor.h"
#include "TextPrefix.h"
#include "WindowCurtain.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

JDHistoryView::JDHistoryView(AppModel *model, DatabaseManager *database, QWidget *parent)
    : SecondaryWindow(QStringLiteral("jdHistory"), QSize(480, 360), QSize(360, 260), parent)
    , m_controller(new JDHistoryController(model, database, this))
{
    setWindowTitle(QStringLiteral("JD History"));
    auto *root = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("JD History"), this);
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    if (headline.pointSizeF() > 0)
        headline.setPointSizeF(headline.pointSizeF() * 1.2);
    title->setFont(headline);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), this);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(closeButton);
    root->addLayout(header);

    m_list = new QListWidget(this);
    m_list->setItemDelegate(new JDSessionRowDelegate(m_list));
    // A long preview wraps within the sheet rather than scrolling it sideways.
    m_list->setWordWrap(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(m_list, 1);
    m_empty = new QLabel(QStringLiteral("No saved sessions\nAnalyzed job descriptions will appear here."), this);
    static_cast<QLabel *>(m_empty)->setTextFormat(Qt::PlainText);
    static_cast<QLabel *>(m_empty)->setAlignment(Qt::AlignCenter);
    root->addWidget(m_empty, 1);

    auto *actions = new QHBoxLayout;
    auto *load = new QPushButton(QStringLiteral("Load"), this);
    auto *exportButton = new QPushButton(QStringLiteral("Export"), this);
    auto *remove = new QPushButton(QStringLiteral("Delete"), this);
    actions->addWidget(load);
    actions->addWidget(exportButton);
    actions->addStretch();
    actions->addWidget(remove);
    root->addLayout(actions);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: rgba(255, 59, 48, 230);"));
    root->addWidget(m_error);
    new StealthWindowAccessor(this);

    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_controller, &JDHistoryController::sessionsChanged, this, &JDHistoryView::refresh);
    // The error line alone: rebuilding the list would drop the user's selection.
    connect(m_controller, &JDHistoryController::loadErrorChanged, this, &JDHistoryView::refreshError);
    connect(m_controller, &JDHistoryController::closeRequested, this, &QWidget::close);
    const auto loadSelected = [this] {
        const int row = selectedRow();
        if (row >= 0)
            askThenLoad(m_controller->sessions().at(row));
    };
    connect(m_list, &QListWidget::itemActivated, this, loadSelected);
    connect(load, &QPushButton::clicked, this, loadSelected);
    connect(exportButton, &QPushButton::clicked, this, &JDHistoryView::exportSelected);
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = selectedRow();
        if (row >= 0)
            m_controller->deleteSessionById(m_controller->sessions().at(row));
    });

    m_controller->beginPresentation();
    refresh();
}

JDHistoryView::~JDHistoryView()
{
    m_controller->endPresentation();
}

void JDHistoryView::setSheetText(JDHistoryController::SheetText sheetText)
{
    m_controller->setSheetText(std::move(sheetText));
}

void JDHistoryView::askThenLoad(const JDSession &session)
{
    const QStringList unsaved = m_controller->unsavedTextsReplacedBy(session);
    if (unsaved.isEmpty()) {
        m_controller->loadSession(session);
        return;
    }
    // The user's text is never replaced unasked: Load or Cancel, and Return
    // and Escape keep it. A second Load meanwhile brings the question forward.
    if (m_question.bringForward())
        return;
    auto *box = new QMessageBox(QMessageBox::Question, JDHistoryController::replaceQuestion(), QString(),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("replaceQuestion"));
    WindowCurtain::prepare(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(JDHistoryController::replaceQuestion());
    box->setInformativeText(JDHistoryController::replaceExplanation(session.title, unsaved));
    QPushButton *replace = box->addButton(QStringLiteral("Load"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    new StealthWindowAccessor(box);
    connect(box, &QMessageBox::buttonClicked, this, [this, replace, id = session.id](QAbstractButton *button) {
        if (button != replace)
            return;
        // The list may have changed while the question was open.
        for (const JDSession &current : m_controller->sessions()) {
            if (current.id == id) {
                m_controller->loadSession(current);
                return;
            }
        }
    });
    m_question.hold(box);
    box->open();
}

int JDHistoryView::selectedRow() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_controller->sessions().size() ? row : -1;
}

void JDHistoryView::refresh()
{
    m_list->clear();
    for (const JDSession &session : m_controller->sessions()) {
        // The delegate draws these as plain text, never as markup.
        auto *item = new QListWidgetItem(session.title);
        const QString date = DateStyles::mediumDate(session.createdAt) + QLatin1Char(' ') + DateStyles::shortTime(session.createdAt);
        const QString preview = TextPrefix::characters(session.rawJobDescription, 100);
        item->setData(JDSessionRowDelegate::DateRole, date);
        item->setData(JDSessionRowDelegate::AnalyzedRole, session.analysisJSON.has_value());
        item->setData(JDSessionRowDelegate::PreviewRole, preview);
        QStringList spoken = {session.title, date};
        if (session.analysisJSON)
            spoken << JDSessionRowDelegate::badgeText();
        spoken << preview;
        item->setData(Qt::AccessibleTextRole, spoken.join(QStringLiteral(", ")));
        item->setToolTip(OverlayStyle::plainToolTip(session.title));
        m_list->addItem(item);
    }
    const bool empty = m_controller->sessions().isEmpty();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    refreshError();
}

void JDHistoryView::refreshError()
{
    m_error->setText(m_controller->loadError().value_or(QString()));
    m_error->setVisible(m_controller->loadError().has_value());
}

void JDHistoryView::exportSelected()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const JDSession session = m_controller->sessions().at(row);
    if (m_exportDialog.bringForward())
        return;
    auto *dialog = new QFileDialog(this, QStringLiteral("Export"), QString(),
                                   QStringLiteral("Markdown (*.md);;Text (*.txt)"));
    m_exportDialog.hold(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    FileDialogFolders::prepare(dialog, FileDialogFolders::Purpose::Save, JDHistoryController::exportFileName(session));
    connect(dialog, &QFileDialog::fileSelected, m_controller,
            [controller = m_controller, session](const QString &path) { controller->exportSession(session, path); });
    dialog->open();
}
