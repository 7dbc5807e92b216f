#include "DateStyles.h"

#include <QList>

#include <functional>

namespace {

// One piece of a Qt date/time format: a field such as "MMMM", or literal text
// (quoted literals keep their quotes so the format reassembles unchanged).
struct FormatToken
{
    QString text;
    bool isField = false;
    bool isQuoted = false;
};

bool isFieldLetter(QChar c)
{
    return QStringView(u"dMyhHmszaAt").contains(c);
}

QList<FormatToken> tokenize(const QString &format)
{
    QList<FormatToken> tokens;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // A quoted literal; '' inside it is an escaped quote.
            qsizetype j = i + 1;
            while (j < format.size()) {
                if (format.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < format.size() && format.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = qMin(j + 1, format.size());
            tokens.append({format.mid(i, end - i), false, true});
            i = end;
        } else if (isFieldLetter(c)) {
            qsizetype j = i + 1;
            // "AP" and "ap" are one field.
            if ((c == QLatin1Char('A') || c == QLatin1Char('a')) && j < format.size()
                && (format.at(j) == QLatin1Char('P') || format.at(j) == QLatin1Char('p'))) {
                ++j;
            } else {
                while (j < format.size() && format.at(j) == c)
                    ++j;
            }
            tokens.append({format.mid(i, j - i), true, false});
            i = j;
        } else {
            if (!tokens.isEmpty() && !tokens.last().isField && !tokens.last().isQuoted)
                tokens.last().text.append(c);
            else
                tokens.append({QString(c), false, false});
            i += 1;
        }
    }
    return tokens;
}

bool isSeparator(QChar c)
{
    return c.isSpace() || c.isPunct();
}

// Removes the fields the predicate names, together with the separator text
// (blanks and punctuation) that joined each of them to its neighbour, so that
// "dddd, d. MMMM yyyy" loses "dddd, ", "h:mm:ss AP t" loses " t" and
// "h:mm:ss [t]" loses " [t]".
QString removeFields(const QString &format, const std::function<bool(const QString &)> &shouldRemove)
{
    QList<FormatToken> tokens = tokenize(format);
    for (qsizetype i = 0; i < tokens.size();) {
        if (!tokens.at(i).isField || !shouldRemove(tokens.at(i).text)) {
            ++i;
            continue;
        }
        bool fieldBefore = false;
        bool fieldAfter = false;
        for (qsizetype k = 0; k < tokens.size(); ++k) {
            if (tokens.at(k).isField && k < i)
                fieldBefore = true;
            if (tokens.at(k).isField && k > i)
                fieldAfter = true;
        }
        const auto stripLeading = [&](qsizetype index) {
            if (index >= tokens.size() || tokens.at(index).isField || tokens.at(index).isQuoted)
                return;
            QString &text = tokens[index].text;
            qsizetype cut = 0;
            while (cut < text.size() && isSeparator(text.at(cut)))
                ++cut;
            text.remove(0, cut);
        };
        const auto stripTrailing = [&](qsizetype index) {
            if (index < 0 || tokens.at(index).isField || tokens.at(index).isQuoted)
                return;
            QString &text = tokens[index].text;
            qsizetype keep = text.size();
            while (keep > 0 && isSeparator(text.at(keep - 1)))
                --keep;
            text.truncate(keep);
        };
        if (!fieldBefore) {
            stripLeading(i + 1);
        } else {
            stripTrailing(i - 1);
            // A trailing field may sit in brackets ("h:mm:ss [t]"): drop the closing part too.
            if (!fieldAfter)
                stripLeading(i + 1);
        }
        tokens.removeAt(i);
    }
    QString result;
    for (const FormatToken &token : tokens)
        result += token.text;
    return result.trimmed();
}

} // namespace

QString DateStyles::mediumTimeFormat(const QLocale &locale)
{
    return removeFields(locale.timeFormat(QLocale::LongFormat),
                        [](const QString &field) { return field.startsWith(QLatin1Char('t')); });
}

QString DateStyles::longDateFormat(const QLocale &locale)
{
    return removeFields(locale.dateFormat(QLocale::LongFormat), [](const QString &field) {
        return field.startsWith(QLatin1Char('d')) && field.size() >= 3;
    });
}

QString DateStyles::mediumDateFormat(const QLocale &locale)
{
    QList<FormatToken> tokens = tokenize(longDateFormat(locale));
    QString result;
    for (const FormatToken &token : tokens) {
        // The full month name becomes the abbreviated one.
        if (token.isField && token.text == QLatin1String("MMMM"))
            result += QLatin1String("MMM");
        else
            result += token.text;
    }
    return result;
}

QString DateStyles::mediumTime(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, mediumTimeFormat(locale));
}

QString DateStyles::mediumTime(const QDateTime &moment, const QLocale &locale)
{
    return mediumTime(moment.toLocalTime().time(), locale);
}

QString DateStyles::mediumDate(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, mediumDateFormat(locale));
}

QString DateStyles::mediumDate(const QDateTime &moment, const QLocale &locale)
{
    return mediumDate(moment.toLocalTime().date(), locale);
}

QString DateStyles::longDate(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, longDateFormat(locale));
}

QString DateStyles::longDate(const QDateTime &moment, const QLocale &locale)
{
    return longDate(moment.toLocalTime().date(), locale);
}

QString DateStyles::shortTimeFormat(const QLocale &locale)
{
    // Some locales' short format keeps the seconds (the C locale's is
    // "HH:mm:ss"): the short style shows hours and minutes only.
    return removeFields(locale.timeFormat(QLocale::ShortFormat), [](const QString &field) {
        return field.startsWith(QLatin1Char('s')) || field.startsWith(QLatin1Char('z'))
            || field.startsWith(QLatin1Char('t'));
    });
}

QString DateStyles::shortTime(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, shortTimeFormat(locale));
}

QString DateStyles::shortTime(const QDateTime &moment, const QLocale &locale)
{
    return shortTime(moment.toLocalTime().time(), locale);
}
