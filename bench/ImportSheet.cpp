#include "ImportSheet.h"

#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "JDImportController.h"
#include "JDImportView.h"
#include "KeychainManager.h"
#include "PasteLimitedTextEdit.h"
#include "ScriptedSecretBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>

ImportSheet::ImportSheet()
{
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
    database = std::make_unique<DatabaseManager>(home.filePath(QStringLiteral("bench.db")));
    model = std::make_unique<AppModel>();
    advisory = std::make_unique<AdvisoryManager>();
    advisory->setModel(model.get());
    JDImportController::Options options;
    options.database = database.get();
    controller = std::make_unique<JDImportController>(model.get(), advisory.get(), options);
    controller->beginPresentation();
    view = std::make_unique<JDImportView>(controller.get());
    view->show();
    QApplication::processEvents();
}

ImportSheet::~ImportSheet()
{
    view.reset();
    controller.reset();
    advisory.reset();
    model.reset();
    database.reset();
    KeychainManager::setBackend(nullptr);
}

bool ImportSheet::import(const QString &path)
{
    bool finished = false;
    const QMetaObject::Connection done =
        QObject::connect(controller.get(), &JDImportController::fileImportFinished, [&finished] { finished = true; });
    controller->importFile(path, JDImportController::ImportTarget::jobDescription);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(done);
    waitForEditors();
    return !controller->importError() && !controller->jdText().isEmpty();
}

void ImportSheet::show(const QString &text)
{
    // Into the editor itself: past the sheet's own limits too.
    jobDescriptionEditor()->setPlainText(text);
    paint();
}

void ImportSheet::paint()
{
    view->repaint();
    QApplication::processEvents();
}

void ImportSheet::type(QPlainTextEdit *editor)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(editor, &key);
    paint();
}

double ImportSheet::waitForEditors()
{
    const QList<PasteLimitedTextEdit *> editors = view->findChildren<PasteLimitedTextEdit *>();
    const auto filling = [&editors] {
        return std::any_of(editors.begin(), editors.end(), [](PasteLimitedTextEdit *edit) { return edit->isFilling(); });
    };
    // A timer due at every turn notes how long each turn took.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    turns.start();
    while (filling())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    turns.stop();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    paint();
    return longest / 1e6;
}

QPlainTextEdit *ImportSheet::jobDescriptionEditor() const
{
    return editor(0);
}

PasteLimitedTextEdit *ImportSheet::editor(int index) const
{
    return view->findChildren<PasteLimitedTextEdit *>().value(index);
}
