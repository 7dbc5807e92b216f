#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "DocumentReadJob.h"
#include "KnowledgeImport.h"
#include "KnowledgeService.h"
#include "LoadableModule.h"
#include "NullUpdater.h"
#include "OverlayWindow.h"
#include "ReadBudget.h"
#include "ScratchFolder.h"
#include "SessionControl.h"
#include "ShellCommands.h"
#include "ShellFixture.h"
#include "ShellMenuBuilder.h"
#include "TestDocuments.h"
#include "MainLoopWatch.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "TrayController.h"
#include "X11Session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QMenu>
#include <QPageSize>
#include <QPdfWriter>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using TestEnvironment::waitUntil;

namespace {

QStringList titles(const QMenu &menu)
{
    QStringList result;
    for (QAction *action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

QAction *find(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

QAbstractButton *buttonTitled(const QMessageBox &box, const QString &title)
{
    for (QAbstractButton *button : box.buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

void writePdf(const QString &path, const QString &text)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    if (!text.isEmpty())
        painter.drawText(QRect(200, 200, 4000, 1000), text);
    else
        painter.fillRect(QRect(200, 200, 2000, 2000), Qt::black);
}

class ShellCommandsTest : public ShellFixture
{
protected:
    std::unique_ptr<ShellMenuBuilder> menuBuilder(AppDelegate &app)
    {
        ShellMenuBuilder::Commands commands;
        commands.openSettings = [this] { ++m_settingsOpened; };
        commands.quit = [this] { ++m_quits; };
        return std::make_unique<ShellMenuBuilder>(app.model(), app.session(), app.audioManager(),
                                                  app.transcriptionManager(), app.updater(), commands);
    }

    // Imports the file as the menu's command does; the outcome arrives when the read ends.
    QString importKnowledge(AppDelegate &app, const QString &path)
    {
        QSignalSpy finished(&app.commands().knowledgeImport(), &KnowledgeImport::finished);
        app.commands().importKnowledgeFile(path);
        // A book of thousands of pages takes seconds to read, many more in a
        // sanitizer build.
        if (!TestEnvironment::waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(60)))
            return QStringLiteral("<no outcome>");
        const QString message = finished.at(0).at(0).toString();
        EXPECT_EQ(app.model().advisoryNoticeText(), message);
        // Only an addition shows as done; a refusal shows as a failure.
        const bool added = message.startsWith(QStringLiteral("✓ Added"));
        EXPECT_EQ(finished.at(0).value(1).toBool(), added) << message.toStdString();
        EXPECT_EQ(app.model().advisoryNotice(), added ? AdvisoryNotice::result : AdvisoryNotice::failure)
            << message.toStdString();
        return app.model().advisoryNoticeText();
    }

    ScratchFolder m_files;
    int m_settingsOpened = 0;
    int m_quits = 0;
};

TEST_F(ShellCommandsTest, MenuOffersEveryCommandInOrderWithItsChecksAndKeys)
{
    AppDelegate &app = makeApp();
    app.model().setIsClickThrough(true);
    app.model().setCurrentPreset(CoachingPreset::general());
    auto builder = menuBuilder(app);
    QMenu menu;
    builder->populate(menu);
    EXPECT_EQ(titles(menu), (QStringList{"Toggle Overlay", "Panic Hide", "Click-Through Overlay", "-", "Preset",
                                         "Detail", "Auto-Detect Depth", "Continuous Screen Insights", "-",
                                         "Start Listening", "Start Transcribing", "-", "Check for Updates...",
                                         "Settings...", "Add Knowledge Document…", "Relaunch Kelvrin",
                                         "Quit"}));
    for (QAction *action : menu.actions())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_EQ(find(menu, "Panic Hide")->shortcut().toString(), QStringLiteral("Ctrl+Alt+E"));
    EXPECT_EQ(find(menu, "Click-Through Overlay")->shortcut().toString(), QStringLiteral("Ctrl+Alt+U"));
    EXPECT_EQ(find(menu, "Settings...")->shortcut().toString(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(find(menu, "Quit")->shortcut().toString(), QStringLiteral("Ctrl+Q"));
    // Toggle Overlay shows the key that shows and hides the overlay, as the
    // other hot-key items show theirs.
    EXPECT_EQ(find(menu, "Toggle Overlay")->shortcut().toString(), QStringLiteral("Ctrl+Alt+C"));
    EXPECT_TRUE(find(menu, "Click-Through Overlay")->isChecked());

    // Choosing the security preset renames the detail levels at once.
    QMenu *presets = find(menu, "Preset")->menu();
    find(*presets, CoachingPreset::security().name)->trigger();
    EXPECT_EQ(app.model().currentPreset().id, CoachingPreset::security().id);
    QMenu reopened;
    builder->populate(reopened);
    QStringList detailTitles = titles(*find(reopened, "Detail")->menu());
    QStringList expected;
    for (DepthLevel level : allDepthLevels())
        expected.append(CoachingPreset::security().label(level).full);
    EXPECT_EQ(detailTitles, expected);
    EXPECT_TRUE(find(*find(reopened, "Preset")->menu(), CoachingPreset::security().name)->isChecked());

    // Toggle Overlay while panicked shows it and ends the panic.
    app.model().setIsPanicked(true);
    find(reopened, "Toggle Overlay")->trigger();
    EXPECT_TRUE(app.model().isOverlayVisible());
    EXPECT_FALSE(app.model().isPanicked());

    find(reopened, "Check for Updates...")->trigger();
    find(reopened, "Settings...")->trigger();
    find(reopened, "Quit")->trigger();
    EXPECT_EQ(m_updater->checkCount(), 1);
    EXPECT_EQ(m_settingsOpened, 1);
    EXPECT_EQ(m_quits, 1);
}

// On Wayland each look of Continuous Screen Insights hides every window of
// the app for a moment: the entry says so, and turning it on says so where the
// answers show. On X11 nothing is hidden, and nothing is said.
TEST_F(ShellCommandsTest, ContinuousScreenInsightsSaysOnWaylandThatItHidesTheWindows)
{
    const QByteArray sessionType = qgetenv("XDG_SESSION_TYPE");
    const QByteArray waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_SESSION_TYPE", sessionType);
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
    });
    AppDelegate &app = makeApp();
    auto builder = menuBuilder(app);
    for (const bool wayland : {false, true}) {
        SCOPED_TRACE(wayland ? "Wayland" : "X11");
        qputenv("XDG_SESSION_TYPE", wayland ? "wayland" : "x11");
        qputenv("WAYLAND_DISPLAY", wayland ? "wayland-0" : "");
        app.model().setIsContinuousScreenEnabled(false);
        app.model().showAdvisoryNotice(QString(), AdvisoryNotice::none);
        QMenu menu;
        builder->populate(menu);
        QAction *entry = find(menu, "Continuous Screen Insights");
        ASSERT_TRUE(entry);
        entry->trigger();
        EXPECT_TRUE(app.model().isContinuousScreenEnabled());
        if (wayland) {
            EXPECT_TRUE(menu.toolTipsVisible());
            EXPECT_TRUE(entry->toolTip().contains(QStringLiteral("disappear for about 1 to 1.5 seconds")))
                << entry->toolTip().toStdString();
            EXPECT_EQ(app.model().advisoryNoticeText(), entry->toolTip());
        } else {
            EXPECT_FALSE(menu.toolTipsVisible());
            EXPECT_TRUE(app.model().advisoryNoticeText().isEmpty());
        }
    }
}

// The keys shown beside the items of the app's menu work while it is open:
// opened on the overlay, each shown key runs its item, and the menu closes as
// when the item is clicked. Every item that shows a key has
// its effect checked here.
TEST_F(ShellCommandsTest, EachKeyTheOpenMenuShowsRunsItsItem)
{
    X11Session session;
    QString reason;
    if (!session.start(&reason))
        GTEST_SKIP() << reason.toStdString();
    AppDelegate &app = makeApp([this](AppDelegate::Options &options) {
        options.menuBuilder = [this](AppDelegate &delegate) -> std::unique_ptr<MenuBuilder> { return menuBuilder(delegate); };
    });
    app.launch();
    AppModel &model = app.model();
    OverlayWindow *panel = app.overlayWindow();
    QMenu *menu = app.tray()->menu();

    struct Effect
    {
        std::function<bool()> ran;
    };
    const QMap<QString, Effect> effects = {
        {QStringLiteral("Toggle Overlay"), {[&] { return !model.isOverlayVisible(); }}},
        {QStringLiteral("Panic Hide"), {[&] { return model.isPanicked(); }}},
        {QStringLiteral("Click-Through Overlay"), {[&] { return model.isClickThrough(); }}},
        {QStringLiteral("Settings..."), {[&] { return m_settingsOpened == 1; }}},
        {QStringLiteral("Quit"), {[&] { return m_quits == 1; }}},
    };
    const auto openMenu = [&] {
        model.setIsPanicked(false);
        model.setIsClickThrough(false);
        model.setIsOverlayVisible(true);
        if (!waitUntil([&] { return panel->isVisible(); }) || !QTest::qWaitForWindowExposed(panel))
            return false;
        // As the panel's right click opens it (the welcome window may cover the panel here).
        panel->onContextMenu(panel->mapToGlobal(QPoint(40, 20)));
        return waitUntil([&] { return menu->isVisible() && QApplication::activePopupWidget() == menu; });
    };

    ASSERT_TRUE(openMenu());
    QStringList withKeys;
    for (QAction *action : menu->actions()) {
        if (!action->shortcut().isEmpty())
            withKeys.append(action->text());
    }
    ASSERT_FALSE(withKeys.isEmpty());
    menu->hide();
    for (const QString &title : std::as_const(withKeys)) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(effects.contains(title)) << "a shown key without a check";
        ASSERT_TRUE(openMenu());
        QAction *action = nullptr;
        for (QAction *candidate : menu->actions()) {
            if (candidate->text() == title)
                action = candidate;
        }
        ASSERT_NE(action, nullptr);
        // "Ctrl+Alt+E" as xdotool names the keys: "ctrl+alt+e", "ctrl+comma".
        QStringList keys = action->shortcut().toString(QKeySequence::PortableText).toLower().split(QLatin1Char('+'));
        if (keys.last().isEmpty()) {
            keys.removeLast();
            keys.last() = QStringLiteral("plus");
        }
        if (keys.last() == QStringLiteral(","))
            keys.last() = QStringLiteral("comma");
        ASSERT_FALSE(effects[title].ran());
        X11Session::key(keys.join(QLatin1Char('+')));
        EXPECT_TRUE(waitUntil([&] { return effects[title].ran(); })) << keys.join(QLatin1Char('+')).toStdString();
        EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); })) << "the menu closes";
    }
}

TEST_F(ShellCommandsTest, ImportCases)
{
    AppDelegate &app = makeApp();
    KnowledgeService &knowledge = KnowledgeService::shared();
    writePdf(m_files.filePath("Pricing Notes.PDF"), QStringLiteral("Discounts above ten percent need approval"));
    writePdf(m_files.filePath("Scanned.pdf"), QString());
    QString reportText;
    while (reportText.size() < 1000 * 1000)
        reportText += QStringLiteral("Quarterly findings on vendor risk and incident response.\n");
    QStringList manual;
    for (int page = 1; page <= 36; ++page)
        manual << QStringLiteral("Page %1\n").arg(page) + QStringLiteral("Rotate the keys before the audit window opens.\n").repeated(40);
    {
        QFile file(m_files.filePath("Manual.pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::textPdf(manual));
    }
    const QString fifo = m_files.filePath("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringEncoder toUtf16(QStringEncoder::Utf16LE);
    const QByteArray utf16Notes =
        QByteArray("\xFF\xFE", 2) + QByteArray(toUtf16.encode(QStringLiteral("Préavis de résiliation : 90 jours")));
    const QByteArray book = TestDocuments::repeatedPagePdf("Rotate the keys before the audit", ReadBudget::defaultMaxPages + 20);
    struct Case
    {
        QString path;
        QString expected;
    };
    const QList<Case> cases = {
        {m_files.filePath("Pricing Notes.PDF"), KnowledgeImport::addedText("Pricing Notes")},
        {m_files.filePath("Scanned.pdf"), KnowledgeImport::noTextText("Scanned")},
        // A PDF that is no scan says what stops it.
        {m_files.write("Links.pdf", TestDocuments::annotatedPdf("Renewal terms", 10001)),
         QStringLiteral("Couldn't read ‘Links’: page 1 has more than 10000 annotations (links, comments or form "
                        "fields), more than the PDF reader opens.")},
        {m_files.write("Locked.pdf", TestDocuments::passwordPdf("Renewal terms")),
         QStringLiteral("Couldn't read ‘Locked’: it is protected by a password.")},
        // Each refusal names its cause; only a PDF without text is called a scan.
        {m_files.write("latin1.txt", QByteArray("caf\xe9 cr\xe8me")),
         ReadBudget::naming(ReadBudget().failureText(ReadBudget::Stop::notUtf8Text), QStringLiteral("latin1"))},
        // Every format the job-description import reads, as it reads it.
        {m_files.write("Terms.docx", TestDocuments::docx(TestDocuments::paragraph(QStringLiteral("Payment terms: net 30")))),
         KnowledgeImport::addedText("Terms")},
        {m_files.write("Rates.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Calibri;}}{\\pict\\pngblip " + QByteArray(4000, 'f')
                                        + "}\\f0 Day rate for incident retainers: 1,800 euros\\par}"),
         KnowledgeImport::addedText("Rates")},
        {m_files.write("Escalation.html",
                       "<!DOCTYPE html><html><head><script>window.dataLayer = [];</script><style>p{color:red}</style></head>"
                       "<body><nav><a href=\"/\">Home</a></nav><main><h1>Escalation matrix</h1><p>Sev 1 pages the on-call "
                       "lead within 5 minutes.</p></main></body></html>"),
         KnowledgeImport::addedText("Escalation")},
        {m_files.write("Logo.png", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, '\0')), KnowledgeImport::notReadText("Logo")},
        {m_files.write("Notes UTF-16.txt", utf16Notes), KnowledgeImport::addedText("Notes UTF-16")},
        // A posting with a 12,500-character legal paragraph, and one in Chinese.
        {m_files.write("Posting.txt", TestDocuments::posting().text), KnowledgeImport::addedText("Posting")},
        {m_files.write("Posting in Chinese.txt", TestDocuments::chinesePosting().text),
         KnowledgeImport::addedText("Posting in Chinese")},
        // A book is not refused for its pages.
        {m_files.write("Handbook.pdf", book), KnowledgeImport::addedText("Handbook")},
        {m_files.write("blank.md", QByteArray(" \n\t \n")), KnowledgeImport::noTextText("blank")},
        {m_files.write("huge.txt", QByteArray(20 * 1024 * 1024 + 1, 'a')), KnowledgeImport::tooLargeText("huge")},
        {m_files.write("plan.v2.txt", QByteArray("Roadmap: ship the beta in March")), KnowledgeImport::addedText("plan.v2")},
        // Knowledge files never go into an editor: a report of a million
        // characters, and a 36-page manual, are added whole.
        {m_files.write("Annual Report.txt", reportText.toUtf8()), KnowledgeImport::addedText("Annual Report")},
        {m_files.filePath("Manual.pdf"), KnowledgeImport::addedText("Manual")},
        // As people's own are laid out: a 73-page manual and a 200,000-character report.
        {m_files.write("Operations Manual.pdf", TestDocuments::manual(73).pdf), KnowledgeImport::addedText("Operations Manual")},
        {m_files.write("Annual Report 2026.pdf", TestDocuments::report().pdf), KnowledgeImport::addedText("Annual Report 2026")},
        {m_files.write("Annual Report 2026.md", TestDocuments::report().text), KnowledgeImport::addedText("Annual Report 2026")},
        // Only regular files are read: a device never ends, a FIFO without a writer would block.
        {QStringLiteral("/dev/zero"), KnowledgeImport::noTextText("zero")},
        {fifo, KnowledgeImport::noTextText("pipe")},
        {m_files.path(), KnowledgeImport::noTextText(QFileInfo(m_files.path()).completeBaseName())},
    };
    for (const Case &c : cases)
        EXPECT_EQ(importKnowledge(app, c.path), c.expected) << c.path.toStdString();
    EXPECT_TRUE(knowledge.getUserKnowledge(QStringLiteral("discounts approval")).contains(QStringLiteral("ten percent")));
    EXPECT_FALSE(knowledge.getUserKnowledge(QStringLiteral("caf")).contains(QStringLiteral("cr")));
    // Stored as the text a reader sees, never as markup.
    const QString terms = knowledge.getUserKnowledge(QStringLiteral("payment terms net"));
    EXPECT_TRUE(terms.contains(QStringLiteral("Payment terms: net 30"))) << terms.left(200).toStdString();
    const QString rates = knowledge.getUserKnowledge(QStringLiteral("day rate retainers"));
    EXPECT_TRUE(rates.contains(QStringLiteral("Day rate for incident retainers: 1,800 euros")));
    EXPECT_FALSE(rates.contains(QStringLiteral("rtf1")) || rates.contains(QStringLiteral("ffff")));
    const QString escalation = knowledge.getUserKnowledge(QStringLiteral("escalation matrix sev"));
    EXPECT_TRUE(escalation.contains(QStringLiteral("Escalation matrix\nSev 1 pages the on-call lead within 5 minutes.")));
    EXPECT_FALSE(escalation.contains(QStringLiteral("dataLayer")) || escalation.contains(QStringLiteral("Home")));

    // A refusal names the file, as the success line does.
    app.commands().knowledgeImport().setReadBudget(
        [] { return ReadBudget(ReadBudget::defaultTimeout, ReadBudget::defaultMaxPages, 10); });
    EXPECT_EQ(importKnowledge(app, m_files.write("notes.txt", QByteArray("Eleven chars and more"))),
              QStringLiteral("Couldn't read ‘notes’: its text is longer than 10 characters."));
    app.commands().knowledgeImport().setReadBudget({});

    // Without its reader module a PDF says why instead of passing for a scan.
    {
        QTemporaryDir noModules;
        LoadableModule::setSearchDirectories({noModules.path()});
        const QString outcome = importKnowledge(app, m_files.filePath("Pricing Notes.PDF"));
        LoadableModule::setSearchDirectories({});
        EXPECT_EQ(outcome, QStringLiteral("Couldn't read ‘Pricing Notes’: the PDF reader kelvrin-pdf.so is not installed."));
    }

    // A store that cannot be written (a folder stands where the file goes):
    // the file is read, but nothing claims success.
    const QString store = QDir(KnowledgeService::defaultLocations().dataFolder).filePath("user_knowledge.json");
    QFile::remove(store);
    ASSERT_TRUE(QDir().mkpath(store));
    const QString outcome = importKnowledge(app, m_files.write("late.txt", QByteArray("Late notes")));
    QDir(store).removeRecursively();
    EXPECT_EQ(outcome, KnowledgeImport::notSavedText("late"));
}

// A small PDF whose one page inflates to megabytes of drawing, and whose
// reading cannot stop inside that page: the import reads it in a reader process, so
// the main loop keeps turning, and answers at the read's deadline with the
// same line as the other imports. A document picked meanwhile is added.
TEST_F(ShellCommandsTest, ImportReadsInAReaderProcessAndGivesUpAtTheDeadline)
{
    AppDelegate &app = makeApp();
    // A deadline the page cannot meet; the notes get one no machine misses.
    std::chrono::milliseconds timeout(400);
    app.commands().knowledgeImport().setReadBudget([&timeout] {
        return ReadBudget(timeout, ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars);
    });
    const QString heavy = m_files.write("Drawing.pdf", TestDocuments::heavyPagePdf(24 * 1024 * 1024));
    const QString notes = m_files.write("notes.txt", QByteArray("Renewal terms: net 30"));

    const MainLoopWatch loop;

    QSignalSpy finished(&app.commands().knowledgeImport(), &KnowledgeImport::finished);
    app.commands().importKnowledgeFile(heavy);
    timeout = std::chrono::minutes(2);
    app.commands().importKnowledgeFile(notes);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 2; }));
    // Each line arrives when its own read ends, in whichever order that is.
    const QStringList lines = {finished.at(0).at(0).toString(), finished.at(1).at(0).toString()};
    EXPECT_TRUE(lines.contains(KnowledgeImport::addedText("notes"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Couldn't read the document: it took too long.")))
        << lines.join(u'|').toStdString();
    EXPECT_EQ(app.model().advisoryNoticeText(), lines.constLast());
    EXPECT_LT(loop.longestGap(), 1000) << "the main loop stalled while the document was read";
    EXPECT_TRUE(KnowledgeService::shared().getUserKnowledge(QStringLiteral("renewal")).contains(QStringLiteral("net 30")));
    EXPECT_FALSE(KnowledgeService::shared().getUserKnowledge(QStringLiteral("heavy page")).contains(QStringLiteral("Heavy")));

    // The reader given up was killed: none is left to slow the next test.
    EXPECT_TRUE(TestEnvironment::waitUntil([] { return DocumentReadJob::runningReaders() == 0; }));
}

TEST_F(ShellCommandsTest, RelaunchAsksDuringACallAndAFailedExecChangesNothing)
{
    AppDelegate &app = makeApp();
    QList<QByteArrayList> execs;
    app.commands().setExec([&](const QByteArray &program, const QByteArrayList &arguments) {
        EXPECT_FALSE(program.isEmpty());
        execs.append(arguments);
        return -1;
    });

    // Idle with an empty transcript: at once, with the process's own arguments.
    app.commands().confirmAndRelaunch();
    ASSERT_EQ(execs.size(), 1);
    EXPECT_EQ(execs.first(), AppRelaunch::ownArguments());
    EXPECT_EQ(app.commands().relaunchAlert(), nullptr);

    // A transcript makes it ask first; Cancel leaves everything as it was.
    app.transcriptionManager().appendTranscript(QStringLiteral("hello"), QStringLiteral("Them"));
    app.commands().confirmAndRelaunch();
    QMessageBox *alert = app.commands().relaunchAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Relaunch Kelvrin now?"));
    buttonTitled(*alert, "Cancel")->click();
    EXPECT_EQ(execs.size(), 1);

    app.commands().confirmAndRelaunch();
    ASSERT_NE(app.commands().relaunchAlert(), nullptr);
    buttonTitled(*app.commands().relaunchAlert(), "Relaunch")->click();
    EXPECT_EQ(execs.size(), 2);
}

} // namespace

// A preset's labels are data: an "&" in them shows as itself, never as the
// mark of a mnemonic that eats it and underlines the next letter.
TEST_F(ShellCommandsTest, MenuShowsAmpersandsOfPresetLabelsAsThemselves)
{
    AppDelegate &app = makeApp();
    auto builder = menuBuilder(app);
    int withAmpersand = 0;
    for (const CoachingPreset &preset : CoachingPreset::builtins()) {
        SCOPED_TRACE(preset.name.toStdString());
        app.model().setCurrentPreset(preset);
        QMenu menu;
        builder->populate(menu);
        QStringList shown;
        QStringList expected;
        for (QAction *action : find(menu, "Detail")->menu()->actions()) {
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
            shown.append(action->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
        }
        for (DepthLevel level : allDepthLevels()) {
            expected.append(preset.label(level).full);
            withAmpersand += preset.label(level).full.contains(QLatin1Char('&'));
        }
        EXPECT_EQ(shown, expected);
        for (QAction *action : find(menu, "Preset")->menu()->actions())
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
    }
    EXPECT_GT(withAmpersand, 0) << "no label to show the fault";
}

// The knowledge import opens in the Documents folder, then where the user
// last chose a file to import, never where the app was started from.
TEST_F(ShellCommandsTest, TheKnowledgeDialogOpensInDocumentsThenWhereTheLastImportCameFrom)
{
    const QString home = m_files.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Documents")));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });
    AppDelegate &app = makeApp();

    app.commands().addKnowledgeDocument();
    QPointer<QFileDialog> dialog = app.commands().fileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), home + QStringLiteral("/Documents"));
    const QString notes = m_files.write(QStringLiteral("notes.txt"), QByteArray("Renewal terms are net 60"));
    QSignalSpy finished(&app.commands().knowledgeImport(), &KnowledgeImport::finished);
    Q_EMIT dialog->fileSelected(notes);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }));
    dialog->close();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return dialog.isNull(); }));

    app.commands().addKnowledgeDocument();
    ASSERT_NE(app.commands().fileDialog(), nullptr);
    EXPECT_EQ(app.commands().fileDialog()->directory().absolutePath(), QFileInfo(notes).absolutePath());
    app.commands().fileDialog()->close();
}
