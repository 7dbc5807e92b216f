#include "AccessibleTree.h"
#include "DesktopSession.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// Spoken into the default output as the other side of the call, after a
// greeting. At 140 words a minute PocketSphinx mostly hears espeak-ng's en-us
// voice say the key words; the question word less often, so the test does not
// depend on it. On a loaded machine it sometimes mishears them ("the price up
// rocket"), so the other side asks again, as a person would.
const QString kGreeting = QStringLiteral("Good morning, thanks for making the time to talk with me today.");
const QString kQuestion = QStringLiteral("What is the price of the product?");
const QStringList kKeyWords = {QStringLiteral("price"), QStringLiteral("product")};

QString snapshotPath(const QString &name)
{
    const QString folder = QStringLiteral(KELVRIN_BINARY_DIR "/Tests/EndToEnd/snapshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Lower-case words, the way a listener compares two texts whatever their
// punctuation or markup.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\w']+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (auto match = word.globalMatch(text.toLower()); match.hasNext();)
        words.append(match.next().captured());
    return words;
}

bool containsRun(const QStringList &haystack, const QStringList &needle)
{
    if (needle.isEmpty())
        return false;
    for (qsizetype start = 0; start + needle.size() <= haystack.size(); ++start) {
        if (haystack.mid(start, needle.size()) == needle)
            return true;
    }
    return false;
}

// The texts of the showing "SAY THIS" card, its title and the bullets' marks
// (labels without a word) left out.
QStringList sayThisCard(const AccessibleTree &tree)
{
    QStringList texts;
    for (const AccessibleTree::Node &label :
         tree.showingInside(QStringLiteral("frame"), QStringLiteral("SAY THIS"), QStringLiteral("label"))) {
        if (label.name != QLatin1String("SAY THIS") && !wordsOf(label.name).isEmpty())
            texts.append(label.name);
    }
    return texts;
}

// The README's run command, started on the test's desktop as a user starts
// it from a terminal; stopped (Ctrl+C's signal, then the whole group) at the end.
class RunCommand
{
public:
    explicit RunCommand(const DesktopSession &desktop)
        : m_desktop(desktop)
    {
        QProcessEnvironment environment = desktop.environment();
        environment.insert(QStringLiteral("KELVRIN_BUILD_DIR"), QStringLiteral(KELVRIN_BINARY_DIR));
        // The test's build already holds the app and the stand-in.
        environment.insert(QStringLiteral("KELVRIN_RUN_NO_BUILD"), QStringLiteral("1"));
        // The stand-in says which answer it gave to each request.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kelvrin.standin.chat.debug=true"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(QStringLiteral(KELVRIN_SOURCE_DIR));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        DesktopSession::startInOwnGroup(m_process, QStringLiteral("bash"),
                                        {QStringLiteral(KELVRIN_SOURCE_DIR "/scripts/run.sh")});
    }
    ~RunCommand() { DesktopSession::stopGroup(m_process, 20000); }

    QString output() const { return QString::fromUtf8(m_output); }
    QProcess &process() { return m_process; }

    // The stand-in process this run started: its command line and environment
    // (each a list of NUL-ended strings), as /proc shows them.
    struct Process
    {
        QString pid;
        QByteArray commandLine;
        QByteArray environment;
    };
    std::optional<Process> standIn() const
    {
        const QByteArray ours = "TMPDIR=" + QFile::encodeName(m_desktop.temporaryFolder()) + '\0';
        const auto read = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QString base = QStringLiteral("/proc/") + pid;
            if (!QFileInfo(base + QStringLiteral("/exe")).symLinkTarget().endsWith(QLatin1String("/kelvrin-standin")))
                continue;
            const Process process{pid, read(base + QStringLiteral("/cmdline")), read(base + QStringLiteral("/environ"))};
            if (process.environment.startsWith(ours) || process.environment.contains('\0' + ours))
                return process;
        }
        return std::nullopt;
    }

    // The stand-in's log: its output, read through the process itself, as
    // the run command may keep its folder outside TMPDIR (a long TMPDIR
    // leaves no room there for the sockets of its services).
    QString standInLog() const
    {
        if (m_standInPid.isEmpty()) {
            if (const auto process = standIn())
                m_standInPid = process->pid;
        }
        if (m_standInPid.isEmpty())
            return {};
        QFile log(QStringLiteral("/proc/%1/fd/1").arg(m_standInPid));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Every chat answer the stand-in streamed, in order.
    QStringList standInAnswers() const
    {
        QStringList answers;
        static const QRegularExpression line(QStringLiteral("kelvrin\\.standin\\.chat: answer: (\".*\")$"),
                                             QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(standInLog()); match.hasNext();) {
            const QJsonArray parsed = QJsonDocument::fromJson("[" + match.next().captured(1).toUtf8() + "]").array();
            if (parsed.size() == 1)
                answers.append(parsed.first().toString());
        }
        return answers;
    }

private:
    const DesktopSession &m_desktop;
    QProcess m_process;
    QByteArray m_output;
    mutable QString m_standInPid;
};

class NewUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "openbox", "dbus-daemon", "dbus-send", "xdotool", "xprop", "espeak-ng", "paplay",
                                 "pulseaudio", "gnome-keyring-daemon", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh --tests installs it)";
        }
        QString reason;
        if (!AccessibleTree::helperAvailable(&reason))
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(m_desktop.start(&reason, withDisplay())) << reason.toStdString();
    }

    // The user's own desktop gives the run a display; without one the run starts its own.
    virtual bool withDisplay() const { return true; }

    AccessibleTree tree() const { return AccessibleTree::read(m_desktop.environment(), QStringLiteral("Kelvrin")); }

    // Reads the tree until the condition holds; the last reading either way.
    AccessibleTree waitForTree(const std::function<bool(const AccessibleTree &)> &holds,
                               std::chrono::milliseconds timeout = 30s) const
    {
        AccessibleTree last;
        waitUntil(
            [&] {
                last = tree();
                return holds(last);
            },
            timeout);
        return last;
    }

    std::optional<AccessibleTree::Node> waitForShowing(const QString &role, const QString &name) const
    {
        return waitForTree([&](const AccessibleTree &t) { return t.find(role, name).has_value(); }).find(role, name);
    }

    // A click in the middle of the object, as the user's mouse would.
    bool click(const AccessibleTree::Node &node) const
    {
        const QPoint centre = node.box.center();
        return m_desktop.xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                                  QStringLiteral("click"), QStringLiteral("1")});
    }

    bool clickShowing(const QString &role, const QString &name) const
    {
        const auto node = waitForShowing(role, name);
        return node && click(*node);
    }

    bool type(const QString &text) const
    {
        return m_desktop.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    // Saves the panel, as the screen shows it, for the developer to look at.
    void grabPanel(const AccessibleTree &reading, const QString &name) const
    {
        for (const AccessibleTree::Node &node : reading.nodes()) {
            if (node.parent == 0 && node.showing && node.box.isValid()) {
                const QRect box = node.box;
                const QString geometry = QStringLiteral("%1x%2+%3+%4").arg(box.width()).arg(box.height()).arg(box.x()).arg(box.y());
                EXPECT_TRUE(m_desktop.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                                     QStringLiteral("-crop"), geometry, QStringLiteral("+repage"),
                                                                     snapshotPath(name)}))
                    << "grabbing " << name.toStdString();
                return;
            }
        }
        ADD_FAILURE() << "no showing window to grab for " << name.toStdString();
    }

    // Speaks the text into the default output of the audio server the run
    // started (it prints where), where the app hears the other side of the call.
    void playIntoDefaultOutput(const QString &text, const QString &server) const
    {
        const QString wav = m_desktop.root() + QStringLiteral("/speech.wav");
        ASSERT_TRUE(m_desktop.run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"),
                                                                QStringLiteral("-s"), QStringLiteral("140"),
                                                                QStringLiteral("-w"), wav, text}));
        ASSERT_TRUE(m_desktop.run(QStringLiteral("paplay"), {QStringLiteral("--server=") + server, wav}, 30000));
    }

    DesktopSession m_desktop;
};

TEST_F(NewUser, SignsInHearsAQuestionGetsAdviceAndHidesItAllOnPanic)
{
    RunCommand run(m_desktop);

    // The run command names the account and the code to sign in with.
    static const QRegularExpression signIn(QStringLiteral("sign in as (\\S+) with code (\\S+)"));
    QRegularExpressionMatch printed;
    ASSERT_TRUE(waitUntil(
        [&] {
            printed = signIn.match(run.output());
            return printed.hasMatch() || run.process().state() == QProcess::NotRunning;
        },
        120s));
    ASSERT_TRUE(printed.hasMatch()) << run.output().toStdString();
    const QString account = printed.captured(1);
    const QString code = printed.captured(2);

    // The stand-in's signing key reaches it through its environment, which
    // only this user can read, never on its command line, which every user can.
    const auto standIn = run.standIn();
    ASSERT_TRUE(standIn) << "the stand-in process of this run";
    static const QByteArray secretName = "COACHING_PROFILE_SIGNING_SECRET=";
    QByteArray secret;
    for (const QByteArray &variable : standIn->environment.split('\0')) {
        if (variable.startsWith(secretName))
            secret = variable.mid(secretName.size());
    }
    EXPECT_GE(secret.size(), 16) << "the run's fresh key";
    EXPECT_FALSE(!secret.isEmpty() && standIn->commandLine.contains(secret));
    EXPECT_FALSE(standIn->commandLine.contains("secret"));

    // A first start opens the welcome window above the panel; a new user reads
    // it and presses "Get Started" before anything else.
    ASSERT_TRUE(clickShowing(QStringLiteral("push button"), QStringLiteral("Get Started")))
        << run.output().toStdString();
    waitForTree([](const AccessibleTree &t) {
        return !t.find(QStringLiteral("push button"), QStringLiteral("Get Started"));
    });

    // Signing in through the card: address, "Email me a code", the code, "Log in".
    ASSERT_TRUE(clickShowing(QStringLiteral("text"), QStringLiteral("Email address"))) << run.output().toStdString();
    ASSERT_TRUE(type(account));
    ASSERT_TRUE(clickShowing(QStringLiteral("push button"), QStringLiteral("Email me a code")));
    ASSERT_TRUE(clickShowing(QStringLiteral("text"), QStringLiteral("Sign-in code"))) << run.output().toStdString();
    ASSERT_TRUE(type(code));
    ASSERT_TRUE(clickShowing(QStringLiteral("push button"), QStringLiteral("Log in")));

    // Signed in, the card is gone and transcription runs: the strip says
    // "Silent" until speech arrives.
    const AccessibleTree signedIn = waitForTree([](const AccessibleTree &t) {
        return !t.find(QStringLiteral("text"), QStringLiteral("Sign-in code"))
            && (t.find(QStringLiteral("label"), QStringLiteral("Silent"))
                || t.find(QStringLiteral("label"), QStringLiteral("Transcribing")));
    });
    ASSERT_TRUE(signedIn.find(QStringLiteral("label"), QStringLiteral("Silent"))
                || signedIn.find(QStringLiteral("label"), QStringLiteral("Transcribing")))
        << run.output().toStdString();

    const QString server =
        QRegularExpression(QStringLiteral("audio server (unix:\\S+);")).match(run.output()).captured(1);
    ASSERT_FALSE(server.isEmpty()) << run.output().toStdString();
    playIntoDefaultOutput(kGreeting, server);

    // The transcript shows the question as the other side's line.
    ASSERT_TRUE(clickShowing(QStringLiteral("push button"), QStringLiteral("Transcript")));
    const auto heardLine = [](const AccessibleTree &t) {
        for (const AccessibleTree::Node &item :
             t.showingInside(QStringLiteral("list"), QStringLiteral("Transcript"), QStringLiteral("list item"))) {
            const QStringList words = wordsOf(item.name);
            if (std::all_of(kKeyWords.begin(), kKeyWords.end(), [&](const QString &key) { return words.contains(key); }))
                return std::optional<QString>(item.name);
        }
        return std::optional<QString>();
    };
    constexpr int kAskings = 3;
    AccessibleTree withTranscript;
    for (int asked = 0; asked < kAskings && !heardLine(withTranscript); ++asked) {
        ASSERT_NO_FATAL_FAILURE(playIntoDefaultOutput(kQuestion, server));
        withTranscript = waitForTree([&](const AccessibleTree &t) { return heardLine(t).has_value(); });
    }
    const std::optional<QString> line = heardLine(withTranscript);
    ASSERT_TRUE(line.has_value()) << "transcript lines: "
                                  << [&] {
                                         QStringList names;
                                         for (const auto &node : withTranscript.nodes())
                                             if (node.role == QLatin1String("list item"))
                                                 names.append(node.name);
                                         return names.join(QStringLiteral(" | ")).toStdString();
                                     }();
    EXPECT_TRUE(line->contains(QLatin1String("Participant"))) << line->toStdString();
    grabPanel(withTranscript, QStringLiteral("transcript"));

    // Back to the advice, then "What should I say?": the "SAY THIS" card
    // shows what the stand-in answered to that request.
    ASSERT_TRUE(clickShowing(QStringLiteral("push button"), QStringLiteral("Transcript")));
    const qsizetype answersBefore = run.standInAnswers().size();
    ASSERT_TRUE(clickShowing(QStringLiteral("push button"), QStringLiteral("What should I say?")));
    // Other requests (the proactive advice on the question) may be answered
    // meanwhile: the card holds one of the answers given since the click,
    // every text of it.
    QStringList answers;
    QStringList card;
    const auto cardShowsAnAnswerSince = [&](qsizetype first, const AccessibleTree &t) {
        answers = run.standInAnswers().mid(first);
        card = sayThisCard(t);
        return !card.isEmpty() && std::any_of(answers.begin(), answers.end(), [&](const QString &answer) {
            const QStringList words = wordsOf(answer);
            return std::all_of(card.begin(), card.end(),
                               [&](const QString &text) { return containsRun(words, wordsOf(text)); });
        });
    };
    const auto cardReport = [&] {
        return ("card: " + card.join(QStringLiteral(" | ")) + "\nstand-in answers: " + answers.join(QStringLiteral(" | "))
                + "\nthe run's output, its end:\n" + run.output().right(8000) + "\nthe stand-in's log, its end:\n"
                + run.standInLog().right(4000))
            .toStdString();
    };
    const auto clickAnswered = [&](const AccessibleTree &t) { return cardShowsAnAnswerSince(answersBefore, t); };
    // A loaded machine may take a while to hear, transcribe and answer.
    const AccessibleTree withAdvice = waitForTree(clickAnswered, 60s);
    grabPanel(withAdvice, QStringLiteral("say-this"));
    ASSERT_TRUE(clickAnswered(withAdvice)) << cardReport();

    // The same request by its global hot key, Ctrl+Alt+Return: another answer
    // from the stand-in, shown in the card.
    const qsizetype answersBeforeKey = run.standInAnswers().size();
    ASSERT_TRUE(m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Return")}));
    ASSERT_TRUE(waitUntil([&] { return run.standInAnswers().size() > answersBeforeKey; }, 30s))
        << "no request after Ctrl+Alt+Return";
    const auto keyAnswered = [&](const AccessibleTree &t) { return cardShowsAnAnswerSince(answersBeforeKey, t); };
    EXPECT_TRUE(keyAnswered(waitForTree(keyAnswered))) << cardReport();

    // The panic hide, Ctrl+Alt+E: every window of the app leaves the screen...
    const QStringList mappedAppWindows = {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--classname"), QStringLiteral("^kelvrin$")};
    ASSERT_TRUE(m_desktop.xdotool(mappedAppWindows)) << "the panel is not mapped before the panic";
    ASSERT_TRUE(m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+e")}));
    const auto nothingShowing = [](const AccessibleTree &t) {
        return !t.isEmpty() && !t.anyShowing([](const AccessibleTree::Node &node) { return node.parent >= 0; });
    };
    EXPECT_TRUE(nothingShowing(waitForTree(nothingShowing))) << "a window of the app is still showing";
    EXPECT_FALSE(m_desktop.xdotool(mappedAppWindows)) << "an app window is still mapped";

    // ...and shown again (Ctrl+Alt+C), the panel holds neither the line nor the advice.
    ASSERT_TRUE(m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")}));
    const auto panelBack = [](const AccessibleTree &t) {
        return t.find(QStringLiteral("push button"), QStringLiteral("What should I say?")).has_value();
    };
    const AccessibleTree afterPanic = waitForTree(panelBack);
    ASSERT_TRUE(panelBack(afterPanic));
    EXPECT_FALSE(afterPanic.anyShowing([](const AccessibleTree::Node &node) {
        return node.role == QLatin1String("frame") && node.name == QLatin1String("SAY THIS");
    }));
    for (const AccessibleTree::Node &node : afterPanic.nodes())
        EXPECT_FALSE(node.role == QLatin1String("list item") && wordsOf(node.name).contains(kKeyWords.first()))
            << node.name.toStdString();
    grabPanel(afterPanic, QStringLiteral("after-panic"));

    // Ctrl+C in the terminal: the app quits cleanly and the run command with it.
    ::kill(pid_t(run.process().processId()), SIGINT);
    ASSERT_TRUE(run.process().waitForFinished(30000)) << run.output().toStdString();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0) << run.output().toStdString();
    // The run took its folder (its audio server's socket was in it) and
    // whatever its services kept in TMPDIR with it.
    const QString runFolder = QDir::cleanPath(server.mid(int(qstrlen("unix:"))) + QStringLiteral("/../../.."));
    EXPECT_FALSE(QFileInfo::exists(runFolder)) << runFolder.toStdString();
    const QDir temporary(m_desktop.temporaryFolder());
    const QDir::Filters everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    EXPECT_TRUE(temporary.isEmpty(everything)) << "left in TMPDIR: "
                                               << temporary.entryList(everything).join(QLatin1Char(' ')).toStdString();
}

// A new user on a machine without a desktop: the run command starts a
// display of its own, where every window of the app can be reached and moved.
class NewUserWithoutADesktop : public NewUser
{
protected:
    bool withDisplay() const override { return false; }
};

TEST_F(NewUserWithoutADesktop, ClicksGetStartedOnTheRunsOwnDisplay)
{
    RunCommand run(m_desktop);
    static const QRegularExpression started(QStringLiteral("on display (:\\d+), cookie in (\\S+);"));
    QRegularExpressionMatch display;
    ASSERT_TRUE(waitUntil(
        [&] {
            display = started.match(run.output());
            return display.hasMatch() || run.process().state() == QProcess::NotRunning;
        },
        120s));
    ASSERT_TRUE(display.hasMatch()) << run.output().toStdString();
    QProcessEnvironment onDisplay = m_desktop.environment();
    onDisplay.insert(QStringLiteral("DISPLAY"), display.captured(1));
    onDisplay.insert(QStringLiteral("XAUTHORITY"), display.captured(2));
    const auto onTheDisplay = [&](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(onDisplay);
        process.start(program, arguments);
        return process.waitForFinished(20000) && process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
    };

    // The welcome window comes up with the panel; its button takes a click at
    // its very centre, as the user's mouse gives it, the panel beside it.
    const auto getStarted = waitForShowing(QStringLiteral("push button"), QStringLiteral("Get Started"));
    ASSERT_TRUE(getStarted) << run.output().toStdString();
    const QPoint centre = getStarted->box.center();
    onTheDisplay(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                             QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    const AccessibleTree after = waitForTree([](const AccessibleTree &t) {
        return !t.isEmpty() && !t.find(QStringLiteral("push button"), QStringLiteral("Get Started"));
    });
    EXPECT_FALSE(after.find(QStringLiteral("push button"), QStringLiteral("Get Started")))
        << "the click at the button's centre went elsewhere";

    // A window manager runs there: windows have frames the user can drag.
    EXPECT_TRUE(onTheDisplay(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains("window id"));
}

} // namespace
