#pragma once

#include <QPointer>
#include <QStringList>
#include "SecondaryWindow.h"
#include "SingleDialog.h"

class JDImportController;
class PasteLimitedTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The job-description sheet. It only binds to the long-lived controller:
// building it starts a presentation (fresh sheet state), closing it ends one.
// The overlay opens it through its job-description sheet factory:
//     overlay.setJDImportFactory([controller] { return new JDImportView(controller); });
class JDImportView : public SecondaryWindow
{
    Q_OBJECT

public:
    explicit JDImportView(JDImportController *controller, QWidget *parent = nullptr);
    ~JDImportView() override;

    // The sheet's line about texts shown read-only because they are too long
    // to edit there (saved under older limits), and those shown in part.
    static QString oversizeNoteText(const QStringList &readOnly, const QStringList &inPart);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void bind();
    void refreshJdText();
    void refreshButtons();
    void refreshError();
    void refreshAnalysis();
    void refreshResumeLength();
    void refreshOversizeNote();
    void chooseFile(bool forResume);
    void askForUrl();
    void openQuestions();
    void openHistory();
    // The import row's buttons on one line when they fit the sheet's width,
    // else the analysis buttons on a line of their own below it.
    void fitImportRow();

    QPointer<JDImportController> m_controller;
    PasteLimitedTextEdit *m_jdEditor = nullptr;
    QLineEdit *m_companyField = nullptr;
    PasteLimitedTextEdit *m_companyIntelEditor = nullptr;
    PasteLimitedTextEdit *m_compensationEditor = nullptr;
    PasteLimitedTextEdit *m_resumeEditor = nullptr;
    QLabel *m_resumeLength = nullptr;
    QPushButton *m_analyzeButton = nullptr;
    QPushButton *m_viewQuestionsButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_importRow = nullptr;
    QHBoxLayout *m_analysisRow = nullptr;
    QList<QPushButton *> m_importButtons;
    QPushButton *m_fetchButton = nullptr;
    QPushButton *m_activateButton = nullptr;
    QWidget *m_analysisBox = nullptr;
    QVBoxLayout *m_analysisLayout = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_busyLabel = nullptr;
    QLabel *m_oversizeNote = nullptr;
    QLabel *m_resumeBusyLabel = nullptr;
    // The resume's length: the text last asked for, and a count under way.
    quint64 m_resumeCountRun = 0;
    bool m_resumeCounting = false;
    // The file choosers and the address prompt: one open at a time.
    SingleDialog m_chooser;
    QPointer<QWidget> m_questionsSheet;
    QPointer<QWidget> m_historySheet;
};
