#pragma once

#include "SecondaryWindow.h"

class AppModel;
class DatabaseManager;
class JDHistoryController;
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

private:
    void refresh();
    void refreshError();
    void exportSelected();
    int selectedRow() const;

    JDHistoryController *m_controller;
    QListWidget *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_error = nullptr;
};
