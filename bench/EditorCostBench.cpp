// Prep/EditorCost...: what one shape of text costs the job-description
// sheet's editor as it grows, put straight into the sheet past every limit of
// the ways in: set and painted (goal: under 1 s), and one keystroke in the
// middle of it, laid out and painted (goal: under 100 ms, the worst one too).
// The limits in EditorTextShape sit where these figures cross their goals.
#include "AppModel.h"
#include "EditorTextShape.h"
#include "ImportSheet.h"
#include "JDImportController.h"
#include "JDHistoryController.h"
#include "JDImportView.h"
#include "JDSession.h"
#include "PasteLimitedTextEdit.h"
#include "ResumeMatchingEngine.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <random>

namespace {

enum Shape { words = 0, chinese = 1, shortLines = 2, unbrokenRun = 3, shortWords = 4, thai = 5, dateLines = 6, numbers = 7, longParagraphs = 8, reportParagraphs = 9 };

const char *shapeLabel(int shape)
{
    switch (shape) {
    case words:
        return "one paragraph of words, characters";
    case chinese:
        return "one paragraph of Chinese, characters";
    case shortLines:
        return "short lines, lines";
    case shortWords:
        return "one paragraph of two-letter words, characters";
    case thai:
        return "one paragraph of Thai, characters";
    case dateLines:
        return "a column of dates, one a line, lines";
    case numbers:
        return "one paragraph of numbers, characters";
    case longParagraphs:
        return "paragraphs of words as long as admitted, characters";
    case reportParagraphs:
        return "a report's paragraphs of words (800 characters), characters";
    default:
        return "one unbroken run, characters";
    }
}

// Words of one or two letters: a break opportunity every two or three characters.
QString shortWordsOf(qsizetype length)
{
    static const char *vocabulary[] = {"a", "an", "to", "of", "in", "on", "at", "by", "or", "if", "is", "it", "we", "us"};
    std::mt19937 random(19);
    QString text;
    text.reserve(length + 4);
    while (text.size() < length) {
        text += QLatin1String(vocabulary[random() % std::size(vocabulary)]);
        text += QLatin1Char(' ');
    }
    text.truncate(length);
    return text;
}

// Thai words without spaces between them, a space between phrases.
QString thaiOf(qsizetype length)
{
    static const char16_t *vocabulary[] = {u"บริษัท", u"ของเรา", u"กำลัง", u"มองหา", u"วิศวกร", u"ความปลอดภัย", u"ที่มี",
                                           u"ประสบการณ์", u"ใน", u"การ", u"ทำงาน", u"ร่วมกับ", u"ทีม", u"ระบบ"};
    std::mt19937 random(23);
    QString text;
    text.reserve(length + 16);
    int inPhrase = 0;
    while (text.size() < length) {
        text += QString::fromUtf16(vocabulary[random() % std::size(vocabulary)]);
        if (++inPhrase % 6 == 0)
            text += QLatin1Char(' ');
    }
    text.truncate(length);
    return text;
}

// Lines that end in a number, without a space: Qt's line breaking finds no
// break between them, the editor makes each a block of its own.
QString dateLinesOf(qsizetype lines)
{
    QStringList text;
    for (qsizetype i = 0; i < lines; ++i)
        text << QDate(2020, 1, 1).addDays(i % 20000).toString(Qt::ISODate);
    return text.join(QLatin1Char('\n'));
}

// Four-digit numbers between spaces: a table's figures run together.
QString numbersOf(qsizetype length)
{
    QString text;
    text.reserve(length + 8);
    for (int i = 0; text.size() < length; ++i)
        text += QString::number(1000 + i % 9000) + QLatin1Char(' ');
    text.truncate(length);
    return text;
}

// Legal prose: words of a job posting's equal-opportunity paragraph.
QString wordsOf(qsizetype length)
{
    static const char *vocabulary[] = {"employment", "opportunity", "without", "regard", "to", "race", "colour",
                                       "religion", "sex", "national", "origin", "disability", "veteran", "status",
                                       "the", "company", "applicants", "qualified", "and", "will", "receive",
                                       "consideration", "accommodation", "law", "of", "or", "any", "other"};
    std::mt19937 random(11);
    QString text;
    text.reserve(length + 16);
    int sinceStop = 0;
    while (text.size() < length) {
        text += QLatin1String(vocabulary[random() % std::size(vocabulary)]);
        text += ++sinceStop % 17 == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    text.truncate(length);
    return text;
}

// Common Chinese characters with a comma every few and a full stop now and then.
QString chineseOf(qsizetype length)
{
    static const char16_t common[] = u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动"
                                     u"同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自"
                                     u"二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日"
                                     u"那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变";
    const qsizetype commonCount = qsizetype(std::size(common)) - 1;
    std::mt19937 random(13);
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        const int clause = 6 + int(random() % 12);
        for (int i = 0; i < clause && text.size() < length; ++i)
            text += QChar(common[random() % commonCount]);
        if (text.size() < length)
            text += QChar(random() % 4 == 0 ? u'。' : u'，');
    }
    return text;
}

// Lines of about 13 characters: a list of locations, a table read a cell a line.
QString shortLinesOf(qsizetype lines)
{
    QString text;
    text.reserve(lines * 14);
    for (qsizetype i = 0; i < lines; ++i)
        text += QStringLiteral("Site %1 office\n").arg(i % 100000, 5, 10, QLatin1Char('0'));
    text.chop(1);
    return text;
}

// A key or a data address: letters and digits without a break opportunity.
QString unbrokenRunOf(qsizetype length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(17);
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[random() % (sizeof alphabet - 1)]);
    return text;
}

// Paragraphs of words of the given length, one a line, to the total length.
QString paragraphsOf(qsizetype paragraph, qsizetype length)
{
    const QString one = wordsOf(paragraph);
    QString text;
    text.reserve(length + paragraph);
    while (text.size() < length)
        text += one + QLatin1Char('\n');
    text.truncate(length);
    return text;
}

QString textOf(int shape, qsizetype size)
{
    switch (shape) {
    case words:
        return wordsOf(size);
    case chinese:
        return chineseOf(size);
    case shortLines:
        return shortLinesOf(size);
    case shortWords:
        return shortWordsOf(size);
    case thai:
        return thaiOf(size);
    case dateLines:
        return dateLinesOf(size);
    case numbers:
        return numbersOf(size);
    case longParagraphs:
        return paragraphsOf(EditorTextShape::maxSimpleLineChars, size);
    case reportParagraphs:
        return paragraphsOf(800, size);
    default:
        return unbrokenRunOf(size);
    }
}

void Prep_EditorCostSet(benchmark::State &state)
{
    const int shape = int(state.range(0));
    const QString text = textOf(shape, state.range(1));
    state.SetLabel(shapeLabel(shape));
    ImportSheet sheet;
    // The first set in the process is the one a user meets: the editor's
    // blocks then come from fresh memory.
    double first = -1;
    double worst = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        sheet.show(text);
        const double elapsed = timer.nsecsElapsed() / 1e6;
        if (first < 0)
            first = elapsed;
        worst = std::max(worst, elapsed);
        state.PauseTiming();
        sheet.show(QString());
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
    state.counters["worst_ms"] = worst;
}

// The same texts as an import hands them to the sheet: through the
// controller, so the sheet's shape check, the set and the text read back by
// the controller all count, until the editor holds the whole text and has
// painted it (goal: under 1 s), and the longest turn of the main loop
// meanwhile, which the panic key waits for at worst (goal: under 100 ms).
void Prep_EditorCostSheetSet(benchmark::State &state)
{
    const int shape = int(state.range(0));
    const QString text = textOf(shape, state.range(1));
    state.SetLabel(shapeLabel(shape));
    ImportSheet sheet;
    double first = -1;
    double longestTurn = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        sheet.controller->setJdText(text);
        longestTurn = std::max(longestTurn, sheet.waitForEditors());
        if (first < 0)
            first = timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        if (sheet.jobDescriptionEditor()->isReadOnly())
            state.SkipWithError("the text was shown read-only");
        sheet.controller->setJdText(QString());
        sheet.waitForEditors();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
    state.counters["longest_turn_ms"] = longestTurn;
}

void Prep_EditorCostKeystroke(benchmark::State &state)
{
    const int shape = int(state.range(0));
    const QString text = textOf(shape, state.range(1));
    state.SetLabel(shapeLabel(shape));
    ImportSheet sheet;
    sheet.show(text);
    QPlainTextEdit *editor = sheet.jobDescriptionEditor();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    sheet.paint();
    double worst = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        sheet.type(editor);
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"shape", "size"});
    for (const int64_t size : {10000, 100000, 200000, 300000, 400000, 500000})
        benchmark->Args({words, size});
    for (const int64_t size : {12000, 30000, 50000, 75000, 100000, 125000, 150000, 175000})
        benchmark->Args({chinese, size});
    for (const int64_t size : {10000, 30000, 40000, 45000, 50000, 60000, 70000})
        benchmark->Args({thai, size});
    for (const int64_t size : {100000, 200000, 300000})
        benchmark->Args({shortWords, size});
    for (const int64_t size : {25000, 100000, 125000, 150000, 200000, 250000})
        benchmark->Args({shortLines, size});
    for (const int64_t size : {5000, 20000, 30000, 35000, 40000, 45000, 50000, 60000})
        benchmark->Args({unbrokenRun, size});
    for (const int64_t size : {40000, 200000})
        benchmark->Args({dateLines, size});
    for (const int64_t size : {100000, 300000})
        benchmark->Args({numbers, size});
    // The costliest text of a length that the paragraph and line limits
    // admit, and a long report: where the total length's cost crosses its goal.
    for (const int shape : {longParagraphs, reportParagraphs})
        for (const int64_t size : {500000, 1000000, 2000000, 3000000, 4000000, 5000000, 6000000, 8000000, 10000000, 12000000})
            benchmark->Args({shape, size});
}

} // namespace

BENCHMARK(Prep_EditorCostSet)->Name("Prep/EditorCostSet")->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Prep_EditorCostSheetSet)
    ->Name("Prep/EditorCostSheetSet")
    ->ArgNames({"shape", "size"})
    ->ArgsProduct({{longParagraphs, reportParagraphs}, {500000, 2000000, 4000000, 6000000, 7000000, 8000000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Prep_EditorCostKeystroke)
    ->Name("Prep/EditorCostKeystroke")
    ->Apply(sizes)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

namespace {

// Text the app stored itself that an editor could not take at once, opened in
// the sheet: shown read-only, wrapped anywhere, whole or its beginning.
// Under a second each.
void Prep_EditorReadOnlySet(benchmark::State &state)
{
    QString text;
    switch (state.range(0)) {
    case 0:
        state.SetLabel("one unbroken run of 500,000 characters (shown: its beginning)");
        text = unbrokenRunOf(500000);
        break;
    case 1:
        state.SetLabel("one paragraph of 500,000 characters of words");
        text = wordsOf(500000);
        break;
    case 2:
        state.SetLabel("one paragraph of 200,000 characters of Thai (shown: its beginning)");
        text = thaiOf(200000);
        break;
    case 3:
        state.SetLabel("250,000 short lines (shown: the first 150,000)");
        text = shortLinesOf(250000);
        break;
    default:
        state.SetLabel("9,000,000 characters in lines of 1,000 (shown: the first 2,000,000)");
        for (int i = 0; text.size() < 9000 * 1000; ++i)
            text += wordsOf(999) + QLatin1Char('\n');
        break;
    }
    ImportSheet sheet;
    double first = -1;
    double longestTurn = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        // As a saved session comes in: through the sheet, which shows it read-only.
        timer.start();
        sheet.controller->setJdText(text);
        longestTurn = std::max(longestTurn, sheet.waitForEditors());
        if (first < 0)
            first = timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        const bool readOnly = sheet.view->findChild<QWidget *>(QStringLiteral("oversizeNote"))->isVisibleTo(sheet.view.get());
        sheet.controller->setJdText(QString());
        sheet.waitForEditors();
        state.ResumeTiming();
        if (!readOnly) {
            state.SkipWithError("the text was not shown read-only");
            break;
        }
    }
    state.counters["first_ms"] = first;
    state.counters["longest_turn_ms"] = longestTurn;
}

} // namespace

BENCHMARK(Prep_EditorReadOnlySet)
    ->Name("Prep/EditorReadOnlySet")
    ->DenseRange(0, 4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

namespace {

// One keystroke in one of the sheet's editors with a long resume stored, laid
// out and painted, as the main thread does it: the editor's text handed to
// the application state, which stores it, and the sheet's own follow-up. The
// stored resume must not weigh on it: a keystroke in the empty company-intel
// editor costs the same whatever the resume's length, and one at the end of
// the resume costs what a keystroke in a short paragraph does (goal: under
// 100 ms, flat). write_ms: how long after the last keystroke its text is on
// disk.
void Prep_EditorCostStoredKeystroke(benchmark::State &state)
{
    const int editorIndex = int(state.range(0));
    const qsizetype stored = state.range(1);
    state.SetLabel(editorIndex == 1 ? "company intel, empty" : editorIndex == 3 ? "the stored resume, at its end" : "job description, empty");
    ImportSheet sheet;
    // A resume of a report's paragraphs, as an import stores it.
    sheet.model->setResumeContent(stored > 0 ? paragraphsOf(800, stored) : QStringLiteral("Security lead"));
    sheet.waitForEditors();
    UserDefaults::standard().sync();
    PasteLimitedTextEdit *editor = sheet.editor(editorIndex);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    editor->ensureCursorVisible();
    sheet.paint();
    const qsizetype before = sheet.model->resumeContent().size();
    double worst = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        sheet.type(editor);
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
    timer.start();
    UserDefaults::standard().sync();
    state.counters["write_ms"] = timer.nsecsElapsed() / 1e6;
    if (editorIndex == 3 && sheet.model->resumeContent().size() != before + qsizetype(state.iterations()))
        state.SkipWithError("the typed text did not reach the state");
}

} // namespace

BENCHMARK(Prep_EditorCostStoredKeystroke)
    ->Name("Prep/EditorCostStoredKeystroke")
    ->ArgNames({"editor", "stored"})
    ->ArgsProduct({{1, 3}, {0, 100000, 2100000, 7500000}})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

namespace {

// A saved session loaded from the history into the open sheet, as the user
// loads it: the state takes its texts and derives the salary guidance and the
// resume matches (a resume of the given length stored), and the sheet's
// editors take the texts in. longest_turn_ms: the longest turn of the main
// loop from the load until every editor holds its text, which is what the
// panic key waits for at worst (goal: under 100 ms); first_ms: until then.
void Prep_SessionLoadTurn(benchmark::State &state)
{
    JDSession session;
    session.id = QStringLiteral("S");
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.updatedAt = session.createdAt;
    session.analysisJSON = QStringLiteral(
        R"({"strategicChallenges":["Build the security programme"],"starPrompts":[],"regulatoryFrameworks":[],)"
        R"("executiveTone":"CISO","companyIntel":"","compensationIntel":{"equityMentioned":false,"negotiationContext":""},)"
        R"("predictedQuestions":[{"category":"Leadership","question":"How do you lead a security team?","reasoning":"r","starApproach":"s"}]})");
    switch (state.range(0)) {
    case 0:
        state.SetLabel("one paragraph of 350,000 characters");
        session.rawJobDescription = wordsOf(350000);
        break;
    case 1:
        state.SetLabel("200,000 short lines");
        session.rawJobDescription = shortLinesOf(200000);
        break;
    case 2:
        state.SetLabel("9,000,000 characters in lines of 1,000");
        session.rawJobDescription = paragraphsOf(999, 9000000);
        break;
    default:
        state.SetLabel("7,500,000 characters of a report's paragraphs");
        session.rawJobDescription = paragraphsOf(800, 7500000);
        break;
    }
    session.title = session.rawJobDescription.left(60);
    session.companyIntel = QStringLiteral("Series C");
    ResumeMatchingEngine::install();
    ImportSheet sheet;
    sheet.model->setResumeContent(state.range(1) > 0 ? paragraphsOf(800, state.range(1)) : QStringLiteral("Security lead"));
    sheet.waitForEditors();
    JDSession other = session;
    other.id = QStringLiteral("T");
    other.rawJobDescription = QStringLiteral("Another role");
    double first = -1;
    double longestTurn = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        JDHistoryController history(sheet.model.get(), sheet.database.get());
        timer.start();
        // The load itself is one turn: a click or a key runs it.
        history.loadSession(session);
        longestTurn = std::max(longestTurn, timer.nsecsElapsed() / 1e6);
        longestTurn = std::max(longestTurn, sheet.waitForEditors());
        if (first < 0)
            first = timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        history.loadSession(other);
        sheet.waitForEditors();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
    state.counters["longest_turn_ms"] = longestTurn;
}

} // namespace

BENCHMARK(Prep_SessionLoadTurn)
    ->Name("Prep/SessionLoadTurn")
    ->ArgNames({"session", "resume"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 7500000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
