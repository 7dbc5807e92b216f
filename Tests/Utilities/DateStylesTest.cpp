#include "DateStyles.h"

#include <gtest/gtest.h>

namespace {

struct LocaleCase
{
    const char *locale;
    const char *afternoon; // 15:04:05
    const char *morning;   // 09:08:07
    const char *date;      // 2026-12-03
    const char *shortAfternoon;
};

// Medium time is the locale's long time without the zone; medium date is the
// locale's date with an abbreviated month name and no weekday.
const LocaleCase Cases[] = {
    {"en_US", "3:04:05 PM", "9:08:07 AM", "Dec 3, 2026", "3:04 PM"},
    {"de_DE", "15:04:05", "09:08:07", "3. Dez. 2026", "15:04"},
    {"ja_JP", "15時04分05秒", "9時08分07秒", "2026年12月3日", "15:04"},
};

} // namespace

TEST(DateStyles, MediumAndShortStylesInThreeLocales)
{
    for (const LocaleCase &c : Cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(DateStyles::mediumTime(QTime(15, 4, 5), locale), QString::fromUtf8(c.afternoon));
        EXPECT_EQ(DateStyles::mediumTime(QTime(9, 8, 7), locale), QString::fromUtf8(c.morning));
        EXPECT_EQ(DateStyles::mediumDate(QDate(2026, 12, 3), locale), QString::fromUtf8(c.date));
        EXPECT_EQ(DateStyles::shortTime(QTime(15, 4, 5), locale), QString::fromUtf8(c.shortAfternoon));
        // No zone name or offset and no weekday survive.
        EXPECT_FALSE(DateStyles::mediumTimeFormat(locale).contains(QLatin1Char('t')));
        EXPECT_FALSE(DateStyles::mediumDateFormat(locale).contains(QLatin1String("ddd")));
    }
}

// The short time style shows hours and minutes in every locale, also where
// Qt's short format keeps the seconds (the C locale of LANG=C.UTF-8).
TEST(DateStyles, TheShortTimeHasNoSecondsInAnyLocale)
{
    EXPECT_EQ(DateStyles::shortTime(QTime(15, 4, 5), QLocale::c()), QStringLiteral("15:04"));
    EXPECT_EQ(DateStyles::shortTime(QTime(9, 8, 7), QLocale::c()), QStringLiteral("09:08"));
    for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString shown = DateStyles::shortTime(QTime(15, 4, 59), locale);
        EXPECT_EQ(shown, DateStyles::shortTime(QTime(15, 4, 0), locale)) << "the seconds show: " << shown.toStdString();
        EXPECT_NE(shown, DateStyles::shortTime(QTime(15, 5, 59), locale)) << "the minutes are missing";
        EXPECT_NE(shown, DateStyles::shortTime(QTime(16, 4, 59), locale)) << "the hour is missing";
    }
}

TEST(DateStyles, DateTimesAreShownInLocalTime)
{
    const QLocale locale(QStringLiteral("de_DE"));
    const QDateTime local(QDate(2026, 1, 31), QTime(23, 59, 58));
    EXPECT_EQ(DateStyles::mediumTime(local.toUTC(), locale), QStringLiteral("23:59:58"));
    EXPECT_EQ(DateStyles::mediumDate(local.toUTC(), locale), QStringLiteral("31. Jan. 2026"));
}

TEST(DateStyles, NoLocaleTimeCarriesAClosingBracket)
{
    // Transcript lines put the time between brackets; a "]" would break them.
    for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        const QString text = DateStyles::mediumTime(QTime(15, 4, 5), locale);
        EXPECT_FALSE(text.contains(QLatin1Char(']'))) << locale.name().toStdString() << " " << text.toStdString();
        EXPECT_FALSE(text.isEmpty()) << locale.name().toStdString();
    }
}
