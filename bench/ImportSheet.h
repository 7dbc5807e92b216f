#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class AdvisoryManager;
class AppModel;
class DatabaseManager;
class JDImportController;
class JDImportView;
class PasteLimitedTextEdit;
class QPlainTextEdit;

// The job-description sheet as the app shows it, on its own store and
// scratch settings, for the benchmarks that time what the user waits for.
class ImportSheet
{
public:
    ImportSheet();
    ~ImportSheet();

    // Imports the file as the job description and lets the sheet lay it out
    // and paint; false when the import failed.
    bool import(const QString &path);
    // Puts the text straight into the job-description editor, past every
    // check of the ways in and the sheet's own, and lets the sheet lay it out
    // and paint.
    void show(const QString &text);
    // Types one letter into the editor where its cursor is, as a key press
    // through the event system, and lets the sheet lay it out and paint.
    void type(QPlainTextEdit *editor);
    // Lays the sheet out and paints it.
    void paint();
    // Turns the main loop until no editor of the sheet is filling, then
    // paints; gives the longest turn of the loop meanwhile, in ms.
    double waitForEditors();
    QPlainTextEdit *jobDescriptionEditor() const;
    // The sheet's editors in their order: job description, company intel,
    // compensation, resume.
    PasteLimitedTextEdit *editor(int index) const;

    QTemporaryDir home;
    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AdvisoryManager> advisory;
    std::unique_ptr<JDImportController> controller;
    std::unique_ptr<JDImportView> view;
};
