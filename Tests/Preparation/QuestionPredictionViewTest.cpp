// The interview-preparation sheet as a candidate reads it: each section with
// its symbol, the model's texts without their marks, the match label in its
// two parts and the salary figures in one row with the experience chip.
#include "QuestionPredictionView.h"
#include "ResumeMatchService.h"
#include "SymbolLabel.h"
#include "TestEnvironment.h"
#include "WrappingLabel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSet>
#include <QTest>

namespace {

InterviewQuestion predicted()
{
    return InterviewQuestion(QStringLiteral("Technical"),
                             QStringLiteral("How would you return `Optional<User>` from **findById**?"),
                             QStringLiteral("They check that you know when *not* to throw"),
                             QStringLiteral("**Situation:** a null crash in checkout, then the fix"));
}

QWidget *child(const QWidget &view, const QString &name)
{
    return view.findChild<QWidget *>(name);
}

// Where a widget sits in the window.
QRect placed(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

} // namespace

TEST(QuestionPredictionViewTest, ShowsEverySectionStyledAndNoMarks)
{
    const InterviewQuestion question = predicted();
    ExperienceEntry entry;
    entry.role = QStringLiteral("Staff Engineer");
    entry.company = QStringLiteral("Shopfront");
    entry.metrics = {QStringLiteral("Reduced checkout errors by 40%,"), QStringLiteral("Saved $1.2M.")};
    ResumeMatch match{question, entry, 0.859, ResumeMatchService::buildSTARHint(question, entry)};
    SalaryGuidance guidance;
    guidance.roleLevel = QStringLiteral("Staff");
    guidance.experienceRange = QStringLiteral("8-12 years");
    guidance.baseRange = QStringLiteral("$220k-$280k");
    guidance.equityGuidance = QStringLiteral("0.05%-0.1%");
    guidance.negotiationTips = {QStringLiteral("Anchor on the role's scope")};
    guidance.researchLinks = {ResearchLink(QStringLiteral("Levels"), QStringLiteral("https://levels.fyi"),
                                           QStringLiteral("offers by level"))};

    QuestionPredictionView view({question}, guidance, {match});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestEnvironment::windowExposeTimeoutMs));
    const QImage picture = view.grab().toImage();
    picture.save(TestEnvironment::tempRoot() + QStringLiteral("/interview-preparation.png"));
    if (const QByteArray keep = qgetenv("KELVRIN_KEEP_GRABS"); !keep.isEmpty())
        picture.save(QString::fromLocal8Bit(keep) + QStringLiteral("/interview-preparation.png"));

    // No text shows a mark of the model's Markdown, nor ",;" between metrics.
    QStringList shown;
    for (const QLabel *label : view.findChildren<QLabel *>())
        shown.append(label->text());
    for (const QString &text : shown) {
        EXPECT_FALSE(text.contains(QStringLiteral("**"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('`'))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(",;"))) << text.toStdString();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("How would you return Optional<User> from findById?")));
    auto *response = qobject_cast<WrappingLabel *>(child(view, QStringLiteral("suggestedResponse")));
    ASSERT_NE(response, nullptr);
    EXPECT_TRUE(response->text().startsWith(QStringLiteral("Situation: Reference your role as Staff Engineer at Shopfront")))
        << response->text().toStdString();
    EXPECT_TRUE(response->text().contains(QStringLiteral("Key metrics to cite: Reduced checkout errors by 40%; Saved $1.2M\n")))
        << response->text().toStdString();
    ASSERT_FALSE(response->formats().isEmpty());
    EXPECT_GE(response->formats().first().format.fontWeight(), QFont::Bold);

    // The question in medium weight, not bold.
    auto *asked = qobject_cast<QLabel *>(child(view, QStringLiteral("predictedQuestion")));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->font().weight(), QFont::Medium);

    // Each section and row with its symbol.
    QSet<QString> symbols;
    for (const SymbolLabel *symbol : view.findChildren<SymbolLabel *>())
        symbols.insert(symbol->symbolName());
    for (const char *name : {"questionmark.bubble", "lightbulb", "star", "person.text.rectangle", "dollarsign.circle",
                             "checkmark.circle.fill", "link", "arrow.up.right"})
        EXPECT_TRUE(symbols.contains(QString::fromLatin1(name))) << name;

    // "YOUR EXPERIENCE MATCH" and its percentage are two texts on one line.
    EXPECT_TRUE(shown.contains(QStringLiteral("YOUR EXPERIENCE MATCH")));
    auto *percentage = qobject_cast<QLabel *>(child(view, QStringLiteral("matchPercentage")));
    ASSERT_NE(percentage, nullptr);
    EXPECT_EQ(percentage->text(), QStringLiteral("(85%)"));

    // The base range and the experience chip share a row, the chip to the right.
    QWidget *base = child(view, QStringLiteral("baseRange"));
    QWidget *chip = child(view, QStringLiteral("experienceChip"));
    ASSERT_TRUE(base && chip);
    EXPECT_GT(placed(chip).left(), placed(base).left());
    EXPECT_LT(placed(chip).top(), placed(base).bottom());
    EXPECT_GT(placed(chip).bottom(), placed(base).top() - placed(base).height());

}
