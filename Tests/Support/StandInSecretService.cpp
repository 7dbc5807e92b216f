#include "StandInSecretService.h"

#include "ProcessTie.h"
#include "TestEnvironment.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString controlPath = QStringLiteral("/com/kelvrin/Test/SecretService");
const QString controlInterface = QStringLiteral("com.kelvrin.Test.SecretService");

} // namespace

StandInSecretService::StandInSecretService()
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

StandInSecretService::~StandInSecretService()
{
    if (m_connection)
        QDBusConnection::disconnectFromBus(m_connection->name());
    // The bus goes after the service, with its own destruction.
    if (m_service.state() != QProcess::NotRunning) {
        m_service.terminate();
        if (!m_service.waitForFinished(5000)) {
            m_service.kill();
            m_service.waitForFinished(5000);
        }
    }
}

bool StandInSecretService::start(const QList<Item> &items, QString *reason)
{
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!m_folder.isValid())
        return fail(QStringLiteral("no temporary folder"));

    // A session bus that starts no service by itself: nothing but the
    // stand-in can own the Secret Service's name on it.
    QString why;
    if (!m_bus.start(&why))
        return fail(why);
    m_address = m_bus.address();

    QJsonArray seeded;
    for (const Item &item : items) {
        QJsonObject attributes;
        for (auto it = item.attributes.cbegin(); it != item.attributes.cend(); ++it)
            attributes.insert(it.key(), it.value());
        seeded.append(QJsonObject{{QStringLiteral("attributes"), attributes},
                                  {QStringLiteral("label"), QStringLiteral("seeded")},
                                  {QStringLiteral("secret"), item.secret}});
    }
    const QString seedFile = m_folder.filePath(QStringLiteral("items.json"));
    QFile seed(seedFile);
    if (!seed.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the items"));
    seed.write(QJsonDocument(QJsonObject{{QStringLiteral("items"), seeded}}).toJson());
    seed.close();

    m_service.setProcessChannelMode(QProcess::MergedChannels);
    ProcessTie::toThisProcess(m_service);
    m_service.start(TestEnvironment::sourcePath(QStringLiteral("Tests/Support/secret-service-standin.py")),
                    {m_address, seedFile});
    if (!m_service.waitForStarted(10'000))
        return fail(QStringLiteral("the stand-in did not start: ") + m_service.errorString());
    if (!waitUntilSaid(QStringLiteral("ready")))
        return fail(QStringLiteral("the stand-in did not get ready: ") + m_said);

    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_address, QStringLiteral("standin-secrets-%1").arg(QUuid::createUuid().toString(QUuid::Id128))));
    if (!m_connection->isConnected())
        return fail(QStringLiteral("cannot reach the private bus: ") + m_connection->lastError().message());
    return true;
}

QDBusMessage StandInSecretService::control(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, controlPath, controlInterface, method);
    call.setArguments(arguments);
    return m_connection ? m_connection->call(call) : QDBusMessage();
}

void StandInSecretService::hold(const QStringList &methods, std::chrono::milliseconds hold)
{
    control(QStringLiteral("Hold"), {methods, double(hold.count()) / 1000.0});
}

void StandInSecretService::release()
{
    control(QStringLiteral("Release"), {});
}

QStringList StandInSecretService::secrets(const QMap<QString, QString> &attributes)
{
    const QDBusMessage reply = control(QStringLiteral("Secrets"), {QVariant::fromValue(attributes)});
    return reply.arguments().isEmpty() ? QStringList() : reply.arguments().first().toStringList();
}

bool StandInSecretService::hasSaid(const QString &line)
{
    return timesSaid(line) > 0;
}

int StandInSecretService::timesSaid(const QString &line)
{
    m_said += QString::fromUtf8(m_service.readAll());
    return int(m_said.split(QLatin1Char('\n')).count(line));
}

bool StandInSecretService::waitUntilSaid(const QString &line, std::chrono::milliseconds timeout)
{
    return TestEnvironment::waitUntil([&] { return hasSaid(line) || m_service.state() == QProcess::NotRunning; }, timeout)
        && hasSaid(line);
}
