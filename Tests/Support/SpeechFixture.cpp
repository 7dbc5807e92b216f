#include "SpeechFixture.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <cstring>

namespace {

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray render(const QString &text, const QStringList &soxFormat, const QString &suffix)
{
    const QString folder = TestEnvironment::tempRoot() + QStringLiteral("/speech");
    QDir().mkpath(folder);
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString wav = folder + QLatin1Char('/') + key + QStringLiteral(".wav");
    const QString raw = folder + QLatin1Char('/') + key + suffix;
    if (!QFile::exists(raw)) {
        if (!runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav, text}))
            return {};
        QStringList arguments{wav};
        arguments << soxFormat << raw;
        if (!runTool(QStringLiteral("sox"), arguments))
            return {};
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << raw.toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace

namespace SpeechFixture {

std::vector<float> speak24k(const QString &text)
{
    const QByteArray bytes = render(text,
                                    {QStringLiteral("-r"), QStringLiteral("24000"), QStringLiteral("-c"),
                                     QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("floating-point"),
                                     QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-t"),
                                     QStringLiteral("raw")},
                                    QStringLiteral(".f32"));
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

std::vector<std::int16_t> speak16k(const QString &text)
{
    const QByteArray bytes = render(text,
                                    {QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                     QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                     QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-t"),
                                     QStringLiteral("raw")},
                                    QStringLiteral(".s16"));
    std::vector<std::int16_t> samples(std::size_t(bytes.size()) / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(std::int16_t));
    return samples;
}

std::vector<float> silence24k(double seconds)
{
    return std::vector<float>(std::size_t(seconds * 24000), 0.0f);
}

int digitWordCount(const QString &text)
{
    static const QSet<QString> digits{QStringLiteral("one"), QStringLiteral("two"),   QStringLiteral("three"),
                                      QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
                                      QStringLiteral("seven"), QStringLiteral("eight"), QStringLiteral("nine"),
                                      QStringLiteral("ten")};
    int count = 0;
    const QStringList words = text.toLower().split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
    for (const QString &word : words)
        count += digits.contains(word) ? 1 : 0;
    return count;
}

} // namespace SpeechFixture
