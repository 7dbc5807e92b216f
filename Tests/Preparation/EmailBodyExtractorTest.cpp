#include "EmailBodyExtractor.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

const QString kNoContent = QStringLiteral("No job description content found in the pasted email.");

QString numberedBody(int count, const QMap<int, QString> &overrides)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << overrides.value(i, QStringLiteral("line %1").arg(i));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(EmailBodyExtractorTest, HeadersBodiesAndSignatures)
{
    struct Case
    {
        const char *name;
        QString clipboard;
        QString expected; // a body, or the error message
    };
    const QList<Case> cases = {
        {"header block", QStringLiteral("From: a\nTo: b\n\nHello"), QStringLiteral("Hello")},
        {"skip stops at the first non-header", QStringLiteral("Dear team,\nFrom: the recruiter"),
         QStringLiteral("Dear team,\nFrom: the recruiter")},
        {"only headers are kept", QStringLiteral("From: a\nSubject: Role"), QStringLiteral("From: a\nSubject: Role")},
        {"nothing after the headers", QStringLiteral("From: a\n"), kNoContent},
        {"CR LF is one line break", QStringLiteral("From: a\r\nTo: b\r\n\r\nHello\r\nWorld"), QStringLiteral("Hello\nWorld")},
        {"x- headers in any case", QStringLiteral("X-Mailer: m\nx-spam: no\n\nBody"), QStringLiteral("Body")},
        {"indented header", QStringLiteral("  Subject: s\n\nBody"), QStringLiteral("Body")},
        {"empty first line starts the body", QStringLiteral("\nFrom: a\nBody"), QStringLiteral("From: a\nBody")},
        {"cut at the first marker past half",
         numberedBody(10, {{6, QStringLiteral("-- ")}, {8, QStringLiteral("Sent from my phone")}}),
         numberedBody(6, {})},
        {"marker at the start stays", QStringLiteral("--\nline 1\nline 2"), QStringLiteral("--\nline 1\nline 2")},
        {"two lines are never cut", QStringLiteral("Job\n-- sig"), QStringLiteral("Job\n-- sig")},
        {"markers in capitals or indented",
         QStringLiteral("a\nb\nc\n   CONFIDENTIAL notice\nd"), QStringLiteral("a\nb\nc")},
        {"many dashes", QStringLiteral("a\nb\nc\n------------\nsig"), QStringLiteral("a\nb\nc")},
        {"blanks only", QStringLiteral("   \t "), kNoContent},
        {"unicode line separators", QStringLiteral("From: a\u2028\u2028Role\u2029More"), QStringLiteral("Role\nMore")},
        {"empty clipboard", QString(), QStringLiteral("Clipboard is empty. Copy an email body first.")},
    };
    for (const Case &c : cases) {
        const auto result = EmailBodyExtractor::extract(c.clipboard);
        const QString got = result.body ? *result.body : result.error.value_or(QStringLiteral("<nothing>"));
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_NE(result.body.has_value(), result.error.has_value()) << c.name;
    }
    EXPECT_EQ(EmailBodyExtractor::extract(std::nullopt).error, QStringLiteral("Clipboard is empty. Copy an email body first."));
}
