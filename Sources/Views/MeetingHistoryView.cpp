#include "MeetingHistoryView.h"

#include "AnswerCap.h"
#include "AppModel.h"
#include "BusySpinner.h"
#include "FileDialogFolders.h"
#include "InertTextDocument.h"
#include "MarkdownDocument.h"
#include "MeetingListModel.h"
#include "MeetingRowDelegate.h"
#include "PlatformColors.h"
#include "RelativeDateText.h"
#include "StealthWindowAccessor.h"
#include "SymbolIcons.h"
#include "WindowCurtain.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &objectName, QWidget *parent, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Titles and errors come from the store and the system: never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFont scaledFont(const QFont &base, qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

void setSecondary(QWidget *widget)
{
    QPalette palette = widget->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QLabel *symbolLabel(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const QString drawn = SymbolIcons::has(name) ? name : QStringLiteral("clock.arrow.circlepath");
    label->setPixmap(SymbolIcons::pixmap(drawn, size, color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// An orange warning line: the symbol and the text, as the error label of the panes.
QWidget *warningRow(QLabel *text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 14, PlatformColors::orange(), row),
                      0, Qt::AlignTop);
    text->setParent(row);
    text->setWordWrap(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::orange().darker(115));
    text->setPalette(palette);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1);
    return row;
}

// A stored text with a paragraph or a run too long to wrap at word
// boundaries quickly wraps anywhere instead: it still shows whole.
void showStored(QPlainTextEdit *pane, const QString &shown)
{
    pane->setWordWrapMode(MeetingHistoryModel::wrapsAnywhere(shown) ? QTextOption::WrapAnywhere
                                                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
    pane->setPlainText(shown);
}

// Minutes of an ordinary length render as the overlay renders an answer;
// longer ones (only a stored record from elsewhere holds such) show as plain
// text, which is what the read-only limits were measured on.
void showMinutes(QTextEdit *pane, const QString &shown, const MarkdownStyle &style)
{
    pane->setWordWrapMode(MeetingHistoryModel::wrapsAnywhere(shown) ? QTextOption::WrapAnywhere
                                                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
    pane->document()->clear();
    if (shown.size() <= AnswerCap::characterLimit)
        MarkdownDocument::render(pane->document(), shown, style);
    else
        pane->setPlainText(shown);
}

QPlainTextEdit *readOnlyText(const QString &objectName, QWidget *parent)
{
    auto *text = new QPlainTextEdit(parent);
    text->setObjectName(objectName);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return text;
}

// The minutes, Markdown as the model writes them, shown as the overlay
// shows them: rendered safely (raw HTML as text, only http(s) links, nothing
// loaded), read-only and selectable, in the window's own text colour.
QTextBrowser *minutesText(const QString &objectName, QWidget *parent)
{
    auto *text = new QTextBrowser(parent);
    text->setObjectName(objectName);
    text->setDocument(new InertTextDocument(text));
    text->setOpenLinks(false);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    text->setFrameShape(QFrame::NoFrame);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QObject::connect(text, &QTextBrowser::anchorClicked, text, [](const QUrl &url) {
        if (MarkdownDocument::isSafeLink(url.toString()))
            QDesktopServices::openUrl(url);
    });
    return text;
}

MeetingHistoryModel::Options withState(MeetingHistoryModel::Options options, AppModel *model)
{
    if (!options.state)
        options.state = model;
    return options;
}

} // namespace

MeetingHistoryView::MeetingHistoryView(OverlaySettings &settings, AppModel *model, MeetingHistoryModel::Options options,
                                       QWidget *parent)
    : SecondaryWindow(QStringLiteral("meetingHistory"), QSize(840, 560), QSize(640, 400), parent)
    , m_history(new MeetingHistoryModel(settings, withState(std::move(options), model), this))
{
    setObjectName(QStringLiteral("meetingHistory"));
    setWindowTitle(QStringLiteral("Meeting History"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildBanner());
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildSidebar());
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    columns->addWidget(divider);
    columns->addWidget(buildDetail(), 1);
    root->addLayout(columns, 1);
    root->addWidget(buildToolbar());
    new StealthWindowAccessor(this);

    connect(m_history, &MeetingHistoryModel::recordsChanged, this, &MeetingHistoryView::refreshList);
    connect(m_history, &MeetingHistoryModel::selectionChanged, this, &MeetingHistoryView::refreshSelection);
    connect(m_history, &MeetingHistoryModel::detailChanged, this, &MeetingHistoryView::refreshDetail);
    connect(m_history, &MeetingHistoryModel::errorsChanged, this, &MeetingHistoryView::refreshDetail);
    connect(m_history, &MeetingHistoryModel::retentionChanged, this, &MeetingHistoryView::refreshEmptyState);
    connect(m_history, &MeetingHistoryModel::confirmationChanged, this, &MeetingHistoryView::refreshConfirmation);
    connect(&m_history->detailAge(), &RelativeDateText::textChanged, this, [this] {
        m_detailAge->setText(m_history->detailAge().text());
        m_pendingAge->setText(m_history->detailAge().text());
    });
    if (model) {
        // A panic hide takes the window away with everything it showed.
        connect(model, &AppModel::panicTokenChanged, this, &QWidget::close);
    }

    m_history->appear();
    refreshList();
    refreshDetail();
}

MeetingHistoryView::~MeetingHistoryView() = default;

QWidget *MeetingHistoryView::buildBanner()
{
    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("degradedBanner"));
    m_banner->setAutoFillBackground(true);
    QPalette palette = m_banner->palette();
    const QColor base = palette.color(QPalette::Window);
    const QColor orange = PlatformColors::orange();
    // Orange at 15 % over the window colour.
    palette.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.85 + orange.redF() * 0.15,
                                                        base.greenF() * 0.85 + orange.greenF() * 0.15,
                                                        base.blueF() * 0.85 + orange.blueF() * 0.15));
    m_banner->setPalette(palette);
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 16, orange, m_banner), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_bannerTitle = plainLabel(QStringLiteral("degradedBannerTitle"), m_banner, QString());
    m_bannerTitle->setFont(scaledFont(font(), 12.0 / 13.0, QFont::DemiBold));
    m_bannerText = plainLabel(QStringLiteral("degradedBannerText"), m_banner, QString());
    m_bannerText->setFont(scaledFont(font(), 11.0 / 13.0));
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSecondary(m_bannerText);
    texts->addWidget(m_bannerTitle);
    texts->addWidget(m_bannerText);
    row->addLayout(texts, 1);
    refreshBanner();
    return m_banner;
}

void MeetingHistoryView::refreshBanner()
{
    if (m_history->isPersistenceDegraded()) {
        m_bannerTitle->setText(QStringLiteral("History isn't being saved this launch"));
        m_bannerText->setText(QStringLiteral("A database problem means nothing here will survive quitting Kelvrin "
                                             "\u2014 including anything new. Export what you want to keep."));
        m_banner->setVisible(true);
    } else if (const std::optional<QString> setAside = m_history->setAsideHistoryPath()) {
        // The earlier meetings are gone from the list, not from the disk.
        m_bannerTitle->setText(QStringLiteral("Earlier history couldn't be read"));
        m_bannerText->setText(QStringLiteral("The damaged history file was set aside, not deleted: %1. New meetings "
                                             "are saved as usual.")
                                  .arg(QDir::toNativeSeparators(*setAside)));
        m_banner->setVisible(true);
    } else {
        m_banner->setVisible(false);
    }
}

QWidget *MeetingHistoryView::buildSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("historySidebar"));
    sidebar->setMinimumWidth(240);
    sidebar->setMaximumWidth(280);
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->setSpacing(6);
    QLabel *title = plainLabel(QStringLiteral("historyTitle"), sidebar, QStringLiteral("Meeting History"));
    title->setFont(scaledFont(font(), 1.15, QFont::Bold));
    layout->addWidget(title);

    m_sidebarStack = new QStackedWidget(sidebar);
    m_list = new QListView(m_sidebarStack);
    m_list->setObjectName(QStringLiteral("meetingList"));
    m_list->setAccessibleName(QStringLiteral("Meetings"));
    m_list->setModel(&m_history->list());
    m_list->setItemDelegate(new MeetingRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    m_sidebarStack->addWidget(m_list);

    m_emptyState = new QWidget(m_sidebarStack);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(16, 16, 16, 16);
    empty->addStretch();
    m_emptySymbol = new QLabel(m_emptyState);
    m_emptySymbol->setObjectName(QStringLiteral("emptySymbol"));
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptySymbol);
    m_emptyTitle = plainLabel(QStringLiteral("emptyTitle"), m_emptyState);
    m_emptyTitle->setFont(scaledFont(font(), 1.2, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    empty->addWidget(m_emptyTitle);
    m_emptyDescription = plainLabel(QStringLiteral("emptyDescription"), m_emptyState);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setWordWrap(true);
    setSecondary(m_emptyDescription);
    empty->addWidget(m_emptyDescription);
    empty->addStretch();
    m_sidebarStack->addWidget(m_emptyState);
    layout->addWidget(m_sidebarStack, 1);

    // Follows the selected row, not the current one: the list makes its first
    // row current when it takes the focus, which must not open a meeting.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncingSelection)
            return;
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        m_history->setSelection(rows.isEmpty()
                                    ? std::nullopt
                                    : std::optional<QString>(rows.constFirst().data(MeetingListModel::IdRole).toString()));
    });
    refreshEmptyState();
    return sidebar;
}

QWidget *MeetingHistoryView::buildDetail()
{
    m_detail = new QStackedWidget(this);
    m_detail->setObjectName(QStringLiteral("detailPane"));
    m_loadedPage = buildLoadedPage();
    m_pendingPage = buildPendingPage();

    m_errorPage = new QWidget(m_detail);
    m_errorPage->setObjectName(QStringLiteral("errorPage"));
    auto *errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setContentsMargins(16, 16, 16, 16);
    m_errorLabel = plainLabel(QStringLiteral("errorLabel"), m_errorPage);
    errorLayout->addWidget(warningRow(m_errorLabel, m_errorPage));
    errorLayout->addStretch();

    m_placeholderPage = new QWidget(m_detail);
    m_placeholderPage->setObjectName(QStringLiteral("placeholderPage"));
    auto *placeholderLayout = new QVBoxLayout(m_placeholderPage);
    QLabel *placeholder = plainLabel(QStringLiteral("placeholderLabel"), m_placeholderPage,
                                     MeetingHistoryModel::placeholderText());
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    setSecondary(placeholder);
    placeholderLayout->addWidget(placeholder);

    for (QWidget *page : {m_loadedPage, m_pendingPage, m_errorPage, m_placeholderPage})
        m_detail->addWidget(page);
    return m_detail;
}

QWidget *MeetingHistoryView::buildLoadedPage()
{
    auto *page = new QWidget(m_detail);
    page->setObjectName(QStringLiteral("loadedPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *heading = new QVBoxLayout;
    heading->setSpacing(2);
    m_detailTitle = plainLabel(QStringLiteral("detailTitle"), page);
    m_detailTitle->setFont(scaledFont(font(), 1.0, QFont::DemiBold));
    m_detailTitle->setWordWrap(true);
    m_detailTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detailAge = plainLabel(QStringLiteral("detailAge"), page);
    m_detailAge->setFont(scaledFont(font(), 0.85));
    setSecondary(m_detailAge);
    heading->addWidget(m_detailTitle);
    heading->addWidget(m_detailAge);
    header->addLayout(heading, 1);
    auto *exportButton = new QPushButton(QStringLiteral("Export"), page);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    auto *deleteButton = new QPushButton(QStringLiteral("Delete"), page);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    QPalette destructive = deleteButton->palette();
    // Red only while it can be pressed: disabled, it reads as the others do.
    destructive.setColor(QPalette::Active, QPalette::ButtonText, PlatformColors::red());
    destructive.setColor(QPalette::Inactive, QPalette::ButtonText, PlatformColors::red());
    deleteButton->setPalette(destructive);
    header->addWidget(exportButton, 0, Qt::AlignVCenter);
    header->addWidget(deleteButton, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_detailNotice = plainLabel(QStringLiteral("detailNotice"), page);
    QWidget *notice = warningRow(m_detailNotice, page);
    notice->setObjectName(QStringLiteral("detailNoticeRow"));
    layout->addWidget(notice);

    // Each text scrolls on its own: a long transcript keeps the minutes in reach.
    const auto addSection = [&](const QString &name, const QString &heading, QWidget *text, int stretch) {
        QLabel *label = plainLabel(name + QStringLiteral("Heading"), page, heading);
        label->setFont(scaledFont(font(), 0.95, QFont::DemiBold));
        setSecondary(label);
        label->setBuddy(text);
        text->setAccessibleName(heading);
        layout->addWidget(label);
        layout->addWidget(text, stretch);
    };
    m_minutes = minutesText(QStringLiteral("minutesText"), page);
    m_transcript = readOnlyText(QStringLiteral("transcriptText"), page);
    addSection(QStringLiteral("minutes"), QStringLiteral("Minutes"), m_minutes, 1);
    addSection(QStringLiteral("transcript"), QStringLiteral("Transcript"), m_transcript, 1);

    connect(exportButton, &QPushButton::clicked, this, &MeetingHistoryView::startExport);
    connect(deleteButton, &QPushButton::clicked, m_history, &MeetingHistoryModel::deleteShown);
    return page;
}

QWidget *MeetingHistoryView::buildPendingPage()
{
    auto *page = new QWidget(m_detail);
    page->setObjectName(QStringLiteral("pendingPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    m_pendingTitle = plainLabel(QStringLiteral("pendingTitle"), page);
    m_pendingTitle->setFont(scaledFont(font(), 1.0, QFont::DemiBold));
    m_pendingTitle->setWordWrap(true);
    m_pendingAge = plainLabel(QStringLiteral("pendingAge"), page);
    m_pendingAge->setFont(scaledFont(font(), 0.85));
    setSecondary(m_pendingAge);
    layout->addWidget(m_pendingTitle);
    layout->addWidget(m_pendingAge);
    m_pendingError = plainLabel(QStringLiteral("pendingError"), page);
    QWidget *errorRow = warningRow(m_pendingError, page);
    errorRow->setObjectName(QStringLiteral("pendingErrorRow"));
    layout->addWidget(errorRow);
    m_loadingRow = new QWidget(page);
    m_loadingRow->setObjectName(QStringLiteral("loadingRow"));
    auto *loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(6);
    QColor spinnerColor = palette().color(QPalette::WindowText);
    spinnerColor.setAlphaF(0.6);
    loading->addWidget(new BusySpinner(14, spinnerColor, m_loadingRow));
    QLabel *loadingText = plainLabel(QStringLiteral("loadingLabel"), m_loadingRow, QStringLiteral("Loading\u2026"));
    setSecondary(loadingText);
    loading->addWidget(loadingText);
    loading->addStretch();
    layout->addWidget(m_loadingRow);
    layout->addStretch();
    return page;
}

QWidget *MeetingHistoryView::buildToolbar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("historyToolbar"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 8);
    m_clearAll = new QPushButton(QStringLiteral("Clear All History"), bar);
    m_clearAll->setObjectName(QStringLiteral("clearAllButton"));
    QPalette destructive = m_clearAll->palette();
    // Red only while it can be pressed: disabled, it reads as the others do.
    destructive.setColor(QPalette::Active, QPalette::ButtonText, PlatformColors::red());
    destructive.setColor(QPalette::Inactive, QPalette::ButtonText, PlatformColors::red());
    m_clearAll->setPalette(destructive);
    auto *done = new QPushButton(QStringLiteral("Done"), bar);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    layout->addWidget(m_clearAll);
    layout->addStretch();
    layout->addWidget(done);
    connect(m_clearAll, &QPushButton::clicked, m_history, &MeetingHistoryModel::requestClearAll);
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    return bar;
}

void MeetingHistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_history->setShown(true);
}

void MeetingHistoryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_history->setShown(false);
}

void MeetingHistoryView::refreshList()
{
    const bool empty = m_history->records().isEmpty();
    m_sidebarStack->setCurrentWidget(empty ? m_emptyState : static_cast<QWidget *>(m_list));
    m_clearAll->setEnabled(m_history->canClearAll());
    refreshBanner();
    refreshSelection();
    refreshConfirmation();
}

void MeetingHistoryView::refreshSelection()
{
    // The list follows the model's selection (cleared by a delete or an account change).
    m_syncingSelection = true;
    const std::optional<QString> selection = m_history->selection();
    const int row = selection ? m_history->list().rowOf(*selection) : -1;
    if (row < 0) {
        m_list->selectionModel()->clear();
    } else {
        const QModelIndex index = m_history->list().index(row);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    }
    m_syncingSelection = false;
}

void MeetingHistoryView::refreshEmptyState()
{
    const MeetingHistoryModel::EmptyState state = m_history->emptyState();
    m_emptySymbol->setPixmap(SymbolIcons::pixmap(
        SymbolIcons::has(state.symbol) ? state.symbol : QStringLiteral("clock.arrow.circlepath"), 40,
        palette().color(QPalette::WindowText).lighter(160), devicePixelRatioF()));
    m_emptyTitle->setText(state.title);
    m_emptyDescription->setText(state.description);
}

void MeetingHistoryView::refreshDetail()
{
    refreshBanner();
    const MeetingHistoryModel::Pane pane = m_history->pane();
    switch (pane) {
    case MeetingHistoryModel::Pane::Loaded: {
        const MeetingRecord &record = *m_history->detailRecord();
        m_detailTitle->setText(record.title);
        m_detailAge->setText(m_history->detailAge().text());
        const std::optional<QString> notice = m_history->detailNotice();
        m_detailNotice->setText(notice.value_or(QString()));
        m_detailNotice->parentWidget()->setVisible(notice.has_value());
        // Only a different meeting replaces the texts (and their scroll positions).
        if (m_minutes->property("recordId").toString() != record.id) {
            showMinutes(m_minutes, MeetingHistoryModel::shownMinutes(record.minutes),
                        MarkdownStyle{palette().color(QPalette::Text), font().pointSizeF() > 0 ? font().pointSizeF() : 10.0, true});
            showStored(m_transcript, MeetingHistoryModel::shownTranscript(record.transcript));
            m_minutes->setProperty("recordId", record.id);
        }
        m_detail->setCurrentWidget(m_loadedPage);
        break;
    }
    case MeetingHistoryModel::Pane::Pending: {
        const std::optional<MeetingRecordSummary> summary = m_history->selectedSummary();
        m_pendingTitle->setVisible(summary.has_value());
        m_pendingAge->setVisible(summary.has_value());
        m_pendingTitle->setText(summary ? summary->title : QString());
        m_pendingAge->setText(m_history->detailAge().text());
        const std::optional<QString> error = m_history->loadError();
        m_pendingError->setText(error.value_or(QString()));
        m_pendingError->parentWidget()->setVisible(error.has_value());
        m_loadingRow->setVisible(!error.has_value());
        m_detail->setCurrentWidget(m_pendingPage);
        break;
    }
    case MeetingHistoryModel::Pane::Error:
        m_errorLabel->setText(m_history->loadError().value_or(QString()));
        m_detail->setCurrentWidget(m_errorPage);
        break;
    case MeetingHistoryModel::Pane::Placeholder:
        m_detail->setCurrentWidget(m_placeholderPage);
        break;
    }
    if (pane != MeetingHistoryModel::Pane::Loaded && !m_history->detailRecord()) {
        // Drop a large text once nothing can bring it back at once.
        m_minutes->clear();
        m_transcript->clear();
        m_minutes->setProperty("recordId", QVariant());
    }
}

void MeetingHistoryView::refreshConfirmation()
{
    if (!m_history->isConfirmingClearAll()) {
        if (m_confirmation)
            m_confirmation->close();
        return;
    }
    if (!m_confirmation) {
        auto *box = new QMessageBox(QMessageBox::Warning, MeetingHistoryModel::clearAllTitle(), QString(),
                                    QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("clearAllConfirmation"));
        WindowCurtain::prepare(box);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->setText(MeetingHistoryModel::clearAllTitle());
        QPushButton *deleteAll = box->addButton(QStringLiteral("Delete All History"), QMessageBox::DestructiveRole);
        deleteAll->setObjectName(QStringLiteral("deleteAllButton"));
        QPushButton *cancel = box->addButton(QMessageBox::Cancel);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        box->setDefaultButton(cancel);
        new StealthWindowAccessor(box);
        connect(box, &QMessageBox::buttonClicked, m_history, [this, deleteAll](QAbstractButton *button) {
            if (button == deleteAll)
                m_history->confirmClearAll();
            else
                m_history->cancelClearAll();
        });
        // Closed any other way (Escape, the window's close button): nothing
        // is deleted. Told as it finishes, while the box is whole: nothing
        // reaches it once its destruction has begun.
        connect(box, &QDialog::finished, m_history, &MeetingHistoryModel::cancelClearAll);
        m_confirmation = box;
        box->setInformativeText(m_history->clearAllMessage());
        box->open();
        return;
    }
    // The count follows the list while the dialog is up.
    m_confirmation->setInformativeText(m_history->clearAllMessage());
}

void MeetingHistoryView::startExport()
{
    if (m_history->pane() != MeetingHistoryModel::Pane::Loaded || m_exportDialog)
        return;
    const MeetingRecord record = *m_history->detailRecord();
    auto *dialog = new QFileDialog(this, QStringLiteral("Export Meeting"));
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    FileDialogFolders::prepare(dialog, FileDialogFolders::Purpose::Save, m_history->exportFileName());
    new StealthWindowAccessor(dialog);
    connect(dialog, &QFileDialog::fileSelected, m_history,
            [history = m_history, record](const QString &path) { history->exportTo(record, path); });
    m_exportDialog = dialog;
    dialog->open();
}
