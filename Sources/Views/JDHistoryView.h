#pragma once

#include "JDHistoryController.h"
#include "SecondaryWindow.h"
#include "SingleDialog.h"

class AppModel;
class DatabaseManager;
class QLabel;
class QListWidget;

// The saved-sessions sheet ("JD History"): binds a session list controller
// that lives as long as the sheet.
class JDHistoryView : public SecondaryWindow
{
    Q_OBJECT

public:
    JDHistoryView(AppModel *model, DatabaseManager *database, QWidget *parent = nullptr);
    ~JDHistoryView() override;

    JDHistoryController *controller() const { return m_controller; }
    // What the job-description sheet would lose to a load (JDHistoryController::setSheetText).
    void setSheetText(JDHistoryController::SheetText sheetText);

private:
    void refresh();
    void refreshError();
    void exportSelected();
    // Loads the session, after asking when that would replace unsaved text.
    void askThenLoad(const JDSession &session);
    int selectedRow() const;

    JDHistoryController *m_controller;
    QListWidget *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_error = nullptr;
    SingleDialog m_question;
    SingleDialog m_exportDialog;
};
