#include "LibsecretBackend.h"

#include <QFileInfo>

#include <libsecret/secret.h>

#include <memory>
#include <thread>

namespace {

const SecretSchema *itemSchema()
{
    // Items match by their two attributes alone, so entries made by other tools
    // (secret-tool, an older build) with the same attributes are found too.
    static const SecretSchema schema = {
        "com.kelvrin.app.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// The attribute table libsecret takes, with the UTF-8 strings it points into.
class Attributes
{
public:
    Attributes(const QString &service, const QString &account)
        : m_service(service.toUtf8())
        , m_account(account.toUtf8())
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table, const_cast<char *>("service"), m_service.data());
        g_hash_table_insert(m_table, const_cast<char *>("account"), m_account.data());
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;

    GHashTable *table() const { return m_table; }

private:
    QByteArray m_service;
    QByteArray m_account;
    GHashTable *m_table;
};

struct ErrorDeleter
{
    void operator()(GError *error) const { g_error_free(error); }
};

QString takeMessage(GError *error)
{
    std::unique_ptr<GError, ErrorDeleter> owned(error);
    return owned ? QString::fromUtf8(owned->message) : QStringLiteral("Unknown Secret Service error");
}

SecretBackend::Result noBus()
{
    return SecretBackend::Result::failed(QStringLiteral("No D-Bus session bus is available"));
}

SecretValue *newTextValue(const QByteArray &value)
{
    return secret_value_new(value.constData(), value.size(), "text/plain");
}

} // namespace

bool LibsecretBackend::sessionBusAvailable()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return !address.startsWith("autolaunch:");
    // Without the variable, GDBus looks for the bus in the runtime folder.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

void LibsecretBackend::connectAhead()
{
    if (!sessionBusAvailable())
        return;
    // Detached: it holds nothing of the caller's, and quitting must not wait
    // for a bus that is slow to answer. libsecret keeps the connection and
    // the session for the whole process, whichever thread opened them.
    std::thread([] {
        GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>("com.kelvrin.app"));
        g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>("connection-check"));
        GError *error = nullptr;
        if (SecretValue *value = secret_password_lookupv_binary_sync(itemSchema(), attributes, nullptr, &error))
            secret_value_unref(value);
        g_clear_error(&error);
        g_hash_table_unref(attributes);
    }).detach();
}

SecretBackend::Result LibsecretBackend::lookup(const QString &service, const QString &account)
{
    if (!sessionBusAvailable())
        return noBus();
    Attributes attributes(service, account);
    GError *error = nullptr;
    SecretValue *value = secret_password_lookupv_binary_sync(itemSchema(), attributes.table(), nullptr, &error);
    if (error)
        return Result::failed(takeMessage(error));
    if (!value)
        return Result::notFound();
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    QByteArray bytes(data, qsizetype(length));
    secret_value_unref(value);
    return Result::success(std::move(bytes));
}

SecretBackend::Result LibsecretBackend::update(const QString &service, const QString &account, const QByteArray &value)
{
    if (!sessionBusAvailable())
        return noBus();
    GError *error = nullptr;
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!secretService)
        return Result::failed(takeMessage(error));

    Attributes attributes(service, account);
    // Unlocking may bring up the desktop's prompt; the call waits for the user.
    GList *items = secret_service_search_sync(secretService, itemSchema(), attributes.table(),
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &error);
    Result result = Result::success();
    if (error) {
        result = Result::failed(takeMessage(error));
    } else if (!items) {
        result = Result::notFound();
    } else {
        SecretValue *secret = newTextValue(value);
        for (GList *node = items; node; node = node->next) {
            auto *item = SECRET_ITEM(node->data);
            if (!secret_item_set_secret_sync(item, secret, nullptr, &error)) {
                result = Result::failed(takeMessage(error));
                break;
            }
        }
        secret_value_unref(secret);
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(secretService);
    return result;
}

SecretBackend::Result LibsecretBackend::add(const QString &service, const QString &account, const QByteArray &value)
{
    if (!sessionBusAvailable())
        return noBus();
    Attributes attributes(service, account);
    // The label is what keyring managers list; libsecret requires one.
    const QByteArray label = (service + QStringLiteral(": ") + account).toUtf8();
    SecretValue *secret = newTextValue(value);
    GError *error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(itemSchema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                                               label.constData(), secret, nullptr, &error);
    secret_value_unref(secret);
    if (!stored || error)
        return Result::failed(takeMessage(error));
    return Result::success();
}

SecretBackend::Result LibsecretBackend::remove(const QString &service, const QString &account)
{
    if (!sessionBusAvailable())
        return noBus();
    Attributes attributes(service, account);
    GError *error = nullptr;
    const gboolean removed = secret_password_clearv_sync(itemSchema(), attributes.table(), nullptr, &error);
    if (error)
        return Result::failed(takeMessage(error));
    return removed ? Result::success() : Result::notFound();
}
