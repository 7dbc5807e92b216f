#include "PendingAtQuit.h"
#include "PortalAvailability.h"
#include "PortalScreenGrabber.h"
#include "PortalScreenshot.h"
#include "ScreenVisionManager.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

// A screenshot portal that answers as it is told: the real ones only ever
// succeed on a headless desktop, and a user's refusal must still read well.
class ScriptedScreenshotPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    ScriptedScreenshotPortal()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("scripted-screenshot")))
        , m_service(QStringLiteral("org.kelvrin.test.Screenshot%1").arg(QCoreApplication::applicationPid()))
    {
    }
    ~ScriptedScreenshotPortal() override
    {
        m_connection.unregisterService(m_service);
        QDBusConnection::disconnectFromBus(QStringLiteral("scripted-screenshot"));
    }

    bool start()
    {
        return m_connection.registerService(m_service)
            && m_connection.registerObject(PortalScreenshot::objectPath(), this, QDBusConnection::ExportScriptableSlots);
    }
    QString service() const { return m_service; }

    uint code = 0;
    QVariantMap results;
    // Another program on the bus answers the request first with this picture.
    QString impostorUri;
    // The answer waits for answerNow(), as a desktop's does while it asks the user.
    bool holdAnswer = false;
    void answerNow()
    {
        if (m_heldAnswer)
            std::exchange(m_heldAnswer, {})();
    }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusObjectPath Screenshot(const QString &parentWindow, const QVariantMap &options)
    {
        Q_UNUSED(parentWindow);
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = PortalScreenshot::objectPath() + QStringLiteral("/request/") + sender + QLatin1Char('/')
            + options.value(QStringLiteral("handle_token")).toString();
        const QString client = message().service();
        // The answer comes after the reply, as from a desktop that asks first.
        const auto answer = [this, client, path] {
            if (!impostorUri.isEmpty()) {
                QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                         QStringLiteral("screenshot-impostor"));
                QDBusMessage fake = QDBusMessage::createTargetedSignal(
                    client, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
                fake << 0u << QVariantMap{{QStringLiteral("uri"), impostorUri}};
                impostor.send(fake);
                // A round trip: the bus has passed the fake on before the real answer goes out.
                impostor.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("GetId")));
                QDBusConnection::disconnectFromBus(QStringLiteral("screenshot-impostor"));
            }
            QDBusMessage response = QDBusMessage::createTargetedSignal(
                client, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << code << results;
            m_connection.send(response);
        };
        if (holdAnswer)
            m_heldAnswer = answer;
        else
            QTimer::singleShot(0, this, answer);
        return QDBusObjectPath(path);
    }

private:
    std::function<void()> m_heldAnswer;
    QDBusConnection m_connection;
    QString m_service;
};

class PortalAnswers : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(portal.start()); }
    void TearDown() override { ScreenVisionManager::setGrabber(nullptr); }

    PortalScreenshot::Outcome take()
    {
        PortalScreenshot shot(QDBusConnection::sessionBus(), portal.service());
        return TestEnvironment::runTask(shot.take(std::chrono::seconds(10)));
    }

    ScriptedScreenshotPortal portal;
};

TEST_F(PortalAnswers, APictureIsReadAndItsFileRemoved)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Screenshot.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    ASSERT_TRUE(picture.save(file));
    portal.results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(file).toString());

    const PortalScreenshot::Outcome outcome = take();
    ASSERT_TRUE(outcome.image.has_value()) << outcome.error.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.image->size(), QSize(64, 48));
    EXPECT_FALSE(QFile::exists(file));
}

// The desktop answers after we stopped waiting (it asked the user, who took
// their time): the picture it wrote is removed all the same, and until that
// answer comes a quit waits for it.
TEST_F(PortalAnswers, APictureThatComesAfterTheWaitIsRemovedAndTheQuitWaitsForIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Screenshot.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    ASSERT_TRUE(picture.save(file));
    portal.results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(file).toString());
    portal.holdAnswer = true;
    PendingAtQuit &pending = PendingAtQuit::instance();
    QSignalSpy allDone(&pending, &PendingAtQuit::allDone);

    PortalScreenshot shot(QDBusConnection::sessionBus(), portal.service());
    const PortalScreenshot::Outcome outcome = TestEnvironment::runTask(shot.take(std::chrono::milliseconds(300)));
    EXPECT_FALSE(outcome.image.has_value());
    EXPECT_EQ(outcome.error, QStringLiteral("the desktop's screenshot portal gave no answer"));
    EXPECT_EQ(pending.count(), 1) << "a quit would not wait for the answer still due";

    portal.answerNow();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !QFile::exists(file); })) << "the late picture stays on disk";
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return pending.count() == 0; }));
    EXPECT_EQ(allDone.count(), 1);
}

TEST_F(PortalAnswers, EveryOtherAnswerIsAFailureInTheUsersWords)
{
    struct Row
    {
        const char *name;
        uint code;
        QString uri;
        QString error;
        bool refused;
    };
    const Row rows[] = {
        {"the user said no", 1, QString(),
         QStringLiteral("the desktop declined the screenshot request. Ask again and choose Allow when the desktop asks "
                        "whether Kelvrin may take screenshots"),
         true},
        {"the desktop failed", 2, QString(), QStringLiteral("the desktop could not take the screenshot"), true},
        {"success without a picture", 0, QString(), QStringLiteral("the desktop's screenshot portal gave no picture"),
         false},
        {"a picture that is not there", 0, QStringLiteral("file:///nonexistent/kelvrin-shot.png"),
         QStringLiteral("the desktop's screenshot portal gave no readable picture"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        portal.code = row.code;
        portal.results.clear();
        if (!row.uri.isEmpty())
            portal.results.insert(QStringLiteral("uri"), row.uri);
        const PortalScreenshot::Outcome outcome = take();
        EXPECT_FALSE(outcome.image.has_value());
        EXPECT_EQ(outcome.error, row.error);
        EXPECT_EQ(outcome.refused, row.refused);
    }
}

TEST_F(PortalAnswers, OnlyThePortalItselfCanAnswer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("users-own.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    portal.impostorUri = QUrl::fromLocalFile(file).toString();
    portal.code = 1;

    const PortalScreenshot::Outcome outcome = take();
    EXPECT_FALSE(outcome.image.has_value());
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(QFile::exists(file)) << "a file another program named is never deleted";
}

TEST_F(PortalAnswers, ARefusalReachesTheScreenQuestionAsACaptureFailure)
{
    portal.code = 1;
    auto grabber = std::make_shared<PortalScreenGrabber>(QDBusConnection::sessionBus(), ScreenGrabber::KeepHiddenCheck(),
                                                         portal.service());
    grabber->setSettleTime(std::chrono::milliseconds(0));
    ScreenVisionManager::setGrabber(grabber);
    try {
        TestEnvironment::runTask(ScreenVisionManager::captureMainDisplayBase64JPEG(1280, 0.6));
        ADD_FAILURE() << "a refused picture is a failure";
    } catch (const ScreenVisionManager::VisionError &error) {
        EXPECT_EQ(error.errorCase(), ScreenVisionManager::VisionError::Case::captureFailed);
        EXPECT_TRUE(error.description().startsWith(
            QStringLiteral("Screen capture failed: the desktop declined the screenshot request.")));
    }
}

TEST(PortalMissing, ADesktopWithoutThePortalSaysWhatToInstall)
{
    PortalAvailability availability(QDBusConnection::sessionBus(), QStringLiteral("org.kelvrin.test.NoSuchPortal"));
    QSignalSpy answered(&availability, &PortalAvailability::answered);
    availability.refresh();
    ASSERT_TRUE(answered.wait(10'000));
    EXPECT_FALSE(availability.isAvailable());
    PortalScreenshot shot(QDBusConnection::sessionBus(), QStringLiteral("org.kelvrin.test.NoSuchPortal"));
    const PortalScreenshot::Outcome outcome = TestEnvironment::runTask(shot.take(std::chrono::seconds(10)));
    EXPECT_FALSE(outcome.image.has_value());
    EXPECT_TRUE(outcome.error.value_or(QString()).startsWith(QStringLiteral("this desktop offers no screenshot portal")));
}

} // namespace

#include "PortalScreenshotAnswersTest.moc"
