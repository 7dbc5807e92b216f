#pragma once

#include "MeetingHistoryModel.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include "SecondaryWindow.h"

class AppModel;
class QLabel;
class QListView;
class QPlainTextEdit;
class QTextBrowser;
class QPushButton;
class QStackedWidget;

// The meeting-history window: the saved meetings of the signed-in account
// beside the selected one's minutes and transcript, with export, delete and
// clear-all. It only binds its model; a panic hide closes it, and closing
// discards its state.
class MeetingHistoryView : public SecondaryWindow
{
    Q_OBJECT

public:
    // `model` none: no panic watch (a host that closes the window itself).
    MeetingHistoryView(OverlaySettings &settings, AppModel *model, MeetingHistoryModel::Options options = {},
                       QWidget *parent = nullptr);
    ~MeetingHistoryView() override;

    MeetingHistoryModel &historyModel() const { return *m_history; }
    // The open export or confirmation dialog, if any.
    QFileDialog *exportDialog() const { return m_exportDialog; }
    QMessageBox *confirmation() const { return m_confirmation; }

    void startExport();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildBanner();
    QWidget *buildSidebar();
    QWidget *buildDetail();
    QWidget *buildLoadedPage();
    QWidget *buildPendingPage();
    QWidget *buildToolbar();
    void refreshList();
    void refreshBanner();
    void refreshSelection();
    void refreshDetail();
    void refreshEmptyState();
    void refreshConfirmation();

    MeetingHistoryModel *m_history;
    bool m_syncingSelection = false;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerTitle = nullptr;
    QLabel *m_bannerText = nullptr;
    QListView *m_list = nullptr;
    QStackedWidget *m_sidebarStack = nullptr;
    QWidget *m_emptyState = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyDescription = nullptr;
    QStackedWidget *m_detail = nullptr;
    QWidget *m_loadedPage = nullptr;
    QWidget *m_pendingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_placeholderPage = nullptr;
    QLabel *m_detailTitle = nullptr;
    QLabel *m_detailAge = nullptr;
    QLabel *m_detailNotice = nullptr;
    QTextBrowser *m_minutes = nullptr;
    QPlainTextEdit *m_transcript = nullptr;
    QLabel *m_pendingTitle = nullptr;
    QLabel *m_pendingAge = nullptr;
    QLabel *m_pendingError = nullptr;
    QWidget *m_loadingRow = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_clearAll = nullptr;
    QPointer<QFileDialog> m_exportDialog;
    QPointer<QMessageBox> m_confirmation;
};
