#pragma once

#include "InterviewQuestion.h"
#include "ResumeMatch.h"
#include "SalaryGuidance.h"

#include <QList>
#include "SecondaryWindow.h"
#include "SingleDialog.h"

#include <optional>

// The interview-preparation sheet: the predicted questions with their resume
// matches and the salary guidance, as they were when it was built; "Export"
// writes them as Markdown where the user chooses.
class QuestionPredictionView : public SecondaryWindow
{
    Q_OBJECT

public:
    QuestionPredictionView(QList<InterviewQuestion> questions, std::optional<SalaryGuidance> salaryGuidance,
                           QList<ResumeMatch> resumeMatches, QWidget *parent = nullptr);

    // The export text as of now.
    QString exportText() const;

private:
    void exportInterviewPrep();

    QList<InterviewQuestion> m_questions;
    std::optional<SalaryGuidance> m_salaryGuidance;
    QList<ResumeMatch> m_resumeMatches;
    SingleDialog m_exportDialog;
};
