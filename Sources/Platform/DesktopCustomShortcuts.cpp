#include "DesktopCustomShortcuts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <dconf.h>
#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcShortcuts, "com.kelvrin.app.hotkeys", QtInfoMsg)

// Where each desktop keeps its custom shortcuts.
struct Layout
{
    DesktopCustomShortcuts::Desktop desktop;
    const char *name;
    // The list of entries (none: the desktop lists the folder itself).
    const char *listSchema;
    const char *listKey;
    // The list holds whole paths (GNOME) or only the entries' names (Cinnamon).
    bool listHoldsPaths;
    // One entry, a relocatable schema under the folder.
    const char *entrySchema;
    const char *folder;
    const char *commandKey;
    // Cinnamon keeps a list of keys per entry, the others one key.
    bool bindingIsList;
    // Schemas of the desktop's own shortcuts, read for keys in use.
    QList<const char *> builtIns;
};

const Layout &layoutOf(DesktopCustomShortcuts::Desktop desktop)
{
    static const Layout gnome{DesktopCustomShortcuts::Desktop::Gnome,
                              "GNOME",
                              "org.gnome.settings-daemon.plugins.media-keys",
                              "custom-keybindings",
                              true,
                              "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding",
                              "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/",
                              "command",
                              false,
                              {"org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
                               "org.gnome.mutter.keybindings", "org.gnome.mutter.wayland.keybindings",
                               "org.gnome.settings-daemon.plugins.media-keys"}};
    static const Layout mate{DesktopCustomShortcuts::Desktop::Mate,
                             "MATE",
                             nullptr,
                             nullptr,
                             false,
                             "org.mate.control-center.keybinding",
                             "/org/mate/desktop/keybindings/",
                             "action",
                             false,
                             {"org.mate.Marco.global-keybindings", "org.mate.Marco.window-keybindings",
                              "org.mate.SettingsDaemon.plugins.media-keys"}};
    static const Layout cinnamon{DesktopCustomShortcuts::Desktop::Cinnamon,
                                 "Cinnamon",
                                 "org.cinnamon.desktop.keybindings",
                                 "custom-list",
                                 false,
                                 "org.cinnamon.desktop.keybindings.custom-keybinding",
                                 "/org/cinnamon/desktop/keybindings/custom-keybindings/",
                                 "command",
                                 true,
                                 {"org.cinnamon.desktop.keybindings", "org.cinnamon.desktop.keybindings.wm",
                                  "org.cinnamon.desktop.keybindings.media-keys"}};
    switch (desktop) {
    case DesktopCustomShortcuts::Desktop::Gnome:
        return gnome;
    case DesktopCustomShortcuts::Desktop::Mate:
        return mate;
    case DesktopCustomShortcuts::Desktop::Cinnamon:
        return cinnamon;
    }
    return gnome;
}

// Owns one GLib object reference.
template<typename T>
struct GRef
{
    T *p = nullptr;
    GRef() = default;
    explicit GRef(T *object)
        : p(object)
    {
    }
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    GRef(GRef &&other) noexcept
        : p(std::exchange(other.p, nullptr))
    {
    }
    GRef &operator=(GRef &&other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
    explicit operator bool() const { return p != nullptr; }
};

struct SchemaRef
{
    GSettingsSchema *p = nullptr;
    explicit SchemaRef(GSettingsSchema *schema)
        : p(schema)
    {
    }
    SchemaRef(const SchemaRef &) = delete;
    SchemaRef &operator=(const SchemaRef &) = delete;
    ~SchemaRef()
    {
        if (p)
            g_settings_schema_unref(p);
    }
};

SchemaRef lookupSchema(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    return SchemaRef(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

QStringList fromStrv(gchar **strv)
{
    QStringList list;
    for (gchar **item = strv; item && *item; ++item)
        list.append(QString::fromUtf8(*item));
    g_strfreev(strv);
    return list;
}

QStringList readStrings(GSettings *settings, const char *key)
{
    return fromStrv(g_settings_get_strv(settings, key));
}

QString readString(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

bool writeStrings(GSettings *settings, const char *key, const QStringList &values)
{
    QList<QByteArray> bytes;
    for (const QString &value : values)
        bytes.append(value.toUtf8());
    std::vector<const gchar *> strv;
    for (const QByteArray &value : bytes)
        strv.push_back(value.constData());
    strv.push_back(nullptr);
    return g_settings_set_strv(settings, key, strv.data());
}

bool writeString(GSettings *settings, const char *key, const QString &value)
{
    return g_settings_set_string(settings, key, value.toUtf8().constData());
}

// A command line split into its words by the shell's quoting rules, as the
// desktops split it before they run it; empty when it does not parse.
QStringList commandWords(const QString &command)
{
    gchar **words = nullptr;
    if (command.isEmpty() || !g_shell_parse_argv(command.toUtf8().constData(), nullptr, &words, nullptr))
        return {};
    return fromStrv(words);
}

// One custom entry as the desktop holds it.
struct Entry
{
    QString name;      // the last part of its path ("custom0", "kelvrin-panic")
    QString path;      // its folder in the settings store, ending in "/"
    QString title;     // the user's name for it
    QString command;
    QStringList bindings;

    bool isEmpty() const { return title.isEmpty() && command.isEmpty() && bindings.isEmpty(); }
};

} // namespace

struct DesktopCustomShortcuts::Private
{
    const Layout &layout;
    explicit Private(const Layout &l)
        : layout(l)
    {
    }

    GRef<GSettings> listSettings() const
    {
        if (!layout.listSchema)
            return {};
        return GRef<GSettings>(g_settings_new(layout.listSchema));
    }

    GRef<GSettings> entrySettings(const QString &path) const
    {
        SchemaRef schema = lookupSchema(layout.entrySchema);
        if (!schema.p)
            return {};
        return GRef<GSettings>(g_settings_new_full(schema.p, nullptr, path.toUtf8().constData()));
    }

    QString pathOf(const QString &listItem) const
    {
        if (layout.listHoldsPaths)
            return listItem;
        return QString::fromLatin1(layout.folder) + listItem + QLatin1Char('/');
    }

    static QString nameOf(const QString &path)
    {
        QString trimmed = path;
        while (trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        return trimmed.section(QLatin1Char('/'), -1);
    }

    QString listItemFor(const QString &name) const
    {
        return layout.listHoldsPaths ? QString::fromLatin1(layout.folder) + name + QLatin1Char('/') : name;
    }

    // The entries the desktop knows now.
    QStringList entryPaths() const
    {
        QStringList paths;
        if (layout.listSchema) {
            GRef<GSettings> list = listSettings();
            for (const QString &item : readStrings(list.p, layout.listKey)) {
                // Cinnamon keeps a placeholder in its list to force change notices.
                if (item.isEmpty() || item == QLatin1String("__dummy__"))
                    continue;
                paths.append(pathOf(item));
            }
            return paths;
        }
        DConfClient *client = dconf_client_new();
        gint count = 0;
        gchar **names = dconf_client_list(client, layout.folder, &count);
        for (const QString &name : fromStrv(names)) {
            if (name.endsWith(QLatin1Char('/')))
                paths.append(QString::fromLatin1(layout.folder) + name);
        }
        g_object_unref(client);
        return paths;
    }

    Entry readEntry(const QString &path) const
    {
        Entry entry;
        entry.path = path;
        entry.name = nameOf(path);
        GRef<GSettings> settings = entrySettings(path);
        if (!settings)
            return entry;
        entry.title = readString(settings.p, "name");
        entry.command = readString(settings.p, layout.commandKey);
        if (layout.bindingIsList)
            entry.bindings = readStrings(settings.p, "binding");
        else
            entry.bindings = {readString(settings.p, "binding")};
        entry.bindings.removeAll(QString());
        return entry;
    }

    QList<Entry> entries() const
    {
        QList<Entry> list;
        for (const QString &path : entryPaths())
            list.append(readEntry(path));
        return list;
    }

    // Named for an action and running the app on it: "PROGRAM --action
    // NAME", with "--data-folder FOLDER" after it. Whatever the program (it
    // may have moved since); any other command is the user's own.
    static bool isOurs(const Entry &entry)
    {
        if (!entry.name.startsWith(DesktopCustomShortcuts::entryPrefix()))
            return false;
        const QStringList words = commandWords(entry.command);
        const QString id = entry.name.mid(DesktopCustomShortcuts::entryPrefix().size());
        return (words.size() == 3 || (words.size() == 5 && words[3] == QLatin1String("--data-folder")))
            && words[1] == QLatin1String("--action") && words[2] == id;
    }

    // Every key the desktop's own shortcuts use, with what uses it.
    QHash<QString, QString> keysInUse(const QList<Entry> &custom) const
    {
        QHash<QString, QString> used;
        for (const char *schemaId : layout.builtIns) {
            SchemaRef schema = lookupSchema(schemaId);
            if (!schema.p)
                continue;
            GRef<GSettings> settings(g_settings_new_full(schema.p, nullptr, nullptr));
            gchar **keys = g_settings_schema_list_keys(schema.p);
            for (gchar **key = keys; key && *key; ++key) {
                GSettingsSchemaKey *schemaKey = g_settings_schema_get_key(schema.p, *key);
                const GVariantType *type = g_settings_schema_key_get_value_type(schemaKey);
                QStringList values;
                if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING))
                    values = {readString(settings.p, *key)};
                else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY))
                    values = readStrings(settings.p, *key);
                const char *summary = g_settings_schema_key_get_summary(schemaKey);
                const QString usedBy = summary && *summary ? QString::fromUtf8(summary) : QString::fromUtf8(*key);
                for (const QString &value : values) {
                    const QString normalized = normalizedAccelerator(value);
                    if (!normalized.isEmpty() && !used.contains(normalized))
                        used.insert(normalized, usedBy);
                }
                g_settings_schema_key_unref(schemaKey);
            }
            g_strfreev(keys);
        }
        for (const Entry &entry : custom) {
            if (isOurs(entry))
                continue;
            for (const QString &binding : entry.bindings) {
                const QString key = normalizedAccelerator(binding);
                if (!key.isEmpty())
                    used.insert(key, entry.title.isEmpty() ? QStringLiteral("a custom shortcut") : entry.title);
            }
        }
        return used;
    }

    bool writeEntry(const QString &path, const Shortcut &shortcut) const
    {
        GRef<GSettings> settings = entrySettings(path);
        if (!settings)
            return false;
        bool ok = writeString(settings.p, "name", shortcut.name);
        ok = writeString(settings.p, layout.commandKey, shortcut.command) && ok;
        if (layout.bindingIsList)
            ok = writeStrings(settings.p, "binding", {shortcut.accelerator}) && ok;
        else
            ok = writeString(settings.p, "binding", shortcut.accelerator) && ok;
        return ok;
    }

    bool writeCommand(const QString &path, const QString &command) const
    {
        GRef<GSettings> settings = entrySettings(path);
        return settings && writeString(settings.p, layout.commandKey, command);
    }

    // Whether this process reads the store the desktop's settings service
    // writes. It reads the store's file under its own XDG config home, which
    // need not be the service's (a start with another XDG_CONFIG_HOME); a
    // list written from another file's view would drop the user's own
    // shortcuts. A mark is written through the service, at a path of ours
    // that no list names, and read back.
    bool readsTheDesktopsStore() const
    {
        const QString path = QString::fromLatin1(layout.folder) + DesktopCustomShortcuts::entryPrefix()
            + QStringLiteral("store-check/");
        GRef<GSettings> writer = entrySettings(path);
        if (!writer)
            return false;
        const QString mark = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
        writeString(writer.p, "name", mark);
        g_settings_sync();
        GRef<GSettings> reader = entrySettings(path);
        const bool same = reader && readString(reader.p, "name") == mark;
        g_settings_reset(writer.p, "name");
        g_settings_sync();
        return same;
    }

    static QString foreignStoreError()
    {
        return QStringLiteral("Kelvrin cannot see its changes in the desktop's settings store, so it changed "
                              "nothing: the dconf service (dconf-service) is missing, or Kelvrin reads the store "
                              "under another settings folder (%1) than the desktop's. Start Kelvrin with the "
                              "desktop session's XDG_CONFIG_HOME.")
            .arg(QString::fromUtf8(g_get_user_config_dir()));
    }

    bool clearEntry(const QString &path) const
    {
        GRef<GSettings> settings = entrySettings(path);
        if (!settings)
            return false;
        for (const char *key : {"name", layout.commandKey, "binding"})
            g_settings_reset(settings.p, key);
        return true;
    }

    QStringList listItems() const
    {
        GRef<GSettings> list = listSettings();
        return readStrings(list.p, layout.listKey);
    }

    bool writeList(const QStringList &items) const
    {
        GRef<GSettings> list = listSettings();
        // An empty list goes back to the desktop's default rather than
        // standing in the store as a value of its own.
        if (items.isEmpty()) {
            g_settings_reset(list.p, layout.listKey);
            return true;
        }
        return writeStrings(list.p, layout.listKey, items);
    }
};

std::optional<DesktopCustomShortcuts::Desktop> DesktopCustomShortcuts::desktopFromSessionName(
    const QByteArray &currentDesktop)
{
    // The variable lists names from the most to the least specific.
    for (const QByteArray &raw : currentDesktop.split(':')) {
        const QByteArray name = raw.trimmed().toLower();
        if (name == "gnome" || name == "gnome-classic" || name == "gnome-flashback" || name == "budgie")
            return Desktop::Gnome;
        if (name == "mate")
            return Desktop::Mate;
        if (name == "x-cinnamon" || name == "cinnamon")
            return Desktop::Cinnamon;
    }
    return std::nullopt;
}

std::optional<DesktopCustomShortcuts::Desktop> DesktopCustomShortcuts::currentDesktop()
{
    return desktopFromSessionName(qgetenv("XDG_CURRENT_DESKTOP"));
}

std::unique_ptr<DesktopCustomShortcuts> DesktopCustomShortcuts::forDesktop(Desktop desktop)
{
    // Without the dconf backend GSettings keeps values in memory only: the
    // desktop would never see them.
    GSettingsBackend *backend = g_settings_backend_get_default();
    const bool inMemory = backend && std::strcmp(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend") == 0;
    if (backend)
        g_object_unref(backend);
    if (!backend || inMemory)
        return nullptr;
    const Layout &layout = layoutOf(desktop);
    SchemaRef entry = lookupSchema(layout.entrySchema);
    if (!entry.p)
        return nullptr;
    if (layout.listSchema) {
        SchemaRef list = lookupSchema(layout.listSchema);
        if (!list.p || !g_settings_schema_has_key(list.p, layout.listKey))
            return nullptr;
    }
    return std::unique_ptr<DesktopCustomShortcuts>(new DesktopCustomShortcuts(std::make_unique<Private>(layout)));
}

DesktopCustomShortcuts::DesktopCustomShortcuts(std::unique_ptr<Private> p)
    : d(std::move(p))
{
}

DesktopCustomShortcuts::~DesktopCustomShortcuts() = default;

DesktopCustomShortcuts::Desktop DesktopCustomShortcuts::desktop() const
{
    return d->layout.desktop;
}

QString DesktopCustomShortcuts::desktopName() const
{
    return QString::fromLatin1(d->layout.name);
}

QString DesktopCustomShortcuts::entryPrefix()
{
    return QStringLiteral("kelvrin-");
}

DesktopCustomShortcuts::AddResult DesktopCustomShortcuts::add(const QList<Shortcut> &shortcuts)
{
    AddResult result;
    if (!d->readsTheDesktopsStore()) {
        qCWarning(lcShortcuts) << "the settings store read here is not the one the desktop's settings service writes";
        result.error = Private::foreignStoreError();
        return result;
    }
    const QList<Entry> existing = d->entries();
    const QHash<QString, QString> used = d->keysInUse(existing);
    QHash<QString, Entry> listed;
    for (const Entry &entry : existing)
        listed.insert(entry.name, entry);

    QStringList newItems;
    QHash<QString, QString> expectedCommands;
    for (const Shortcut &shortcut : shortcuts) {
        const QString name = entryPrefix() + shortcut.id;
        const QString path = QString::fromLatin1(d->layout.folder) + name + QLatin1Char('/');
        // An entry at our path that the desktop no longer lists may still
        // hold what the user wrote there.
        const bool isListed = listed.contains(name);
        const Entry current = isListed ? listed.value(name) : d->readEntry(path);
        if (!current.isEmpty() && !Private::isOurs(current)) {
            result.changedByUser.append({shortcut.id, current.title});
            continue;
        }
        if (!current.isEmpty() && isListed) {
            if (current.command == shortcut.command) {
                result.alreadyPresent.append(shortcut.id);
                continue;
            }
            // Ours, but its program has moved or is another copy: the command
            // is brought up to date; the key and the name stay the user's.
            if (!d->writeCommand(path, shortcut.command)) {
                result.error = QStringLiteral("The desktop's settings refused the shortcut for “%1”.").arg(shortcut.name);
                break;
            }
            result.repaired.append(shortcut.id);
            expectedCommands.insert(shortcut.id, shortcut.command);
            continue;
        }
        const QString key = normalizedAccelerator(shortcut.accelerator);
        if (const auto holder = used.constFind(key); holder != used.cend()) {
            result.taken.append({shortcut.id, holder.value()});
            continue;
        }
        // The entry first, then the list: a settings daemon that sees the
        // list change reads complete entries.
        if (!d->writeEntry(path, shortcut)) {
            d->clearEntry(path);
            result.error = QStringLiteral("The desktop's settings refused the shortcut for “%1”.").arg(shortcut.name);
            break;
        }
        newItems.append(d->listItemFor(name));
        result.added.append(shortcut.id);
        expectedCommands.insert(shortcut.id, shortcut.command);
    }
    if (d->layout.listSchema) {
        // Each entry once: a desktop lists a path twice only by mistake.
        const QStringList before = d->listItems();
        QStringList items;
        for (const QString &item : before + newItems) {
            if (!items.contains(item))
                items.append(item);
        }
        if (items != before && !d->writeList(items)) {
            for (const QString &id : std::as_const(result.added))
                d->clearEntry(QString::fromLatin1(d->layout.folder) + entryPrefix() + id + QLatin1Char('/'));
            result.added.clear();
            result.error = QStringLiteral("The desktop's settings refused the list of custom shortcuts.");
        }
    }
    g_settings_sync();

    // A settings store that is not running loses the writes without a word:
    // read back what the desktop will see.
    QHash<QString, QString> present;
    for (const AddedEntry &entry : addedEntries())
        present.insert(entry.id, entry.command);
    const auto kept = [&](QStringList &ids) {
        const qsizetype before = ids.size();
        ids.removeIf([&](const QString &id) { return present.value(id) != expectedCommands.value(id); });
        return ids.size() == before;
    };
    const qsizetype written = result.added.size() + result.repaired.size();
    const bool addedKept = kept(result.added);
    const bool repairedKept = kept(result.repaired);
    if (!addedKept || !repairedKept) {
        qCWarning(lcShortcuts) << "custom shortcuts did not reach the settings store:" << written << "written,"
                               << result.added.size() + result.repaired.size() << "read back";
        result.error = QStringLiteral("The desktop's settings store did not keep the shortcuts. Is the dconf "
                                      "service (dconf-service) installed?");
    }
    return result;
}

DesktopCustomShortcuts::RemoveResult DesktopCustomShortcuts::removeAdded(const QList<Shortcut> &shortcuts)
{
    RemoveResult result;
    if (!d->readsTheDesktopsStore()) {
        qCWarning(lcShortcuts) << "the settings store read here is not the one the desktop's settings service writes";
        result.error = Private::foreignStoreError();
        return result;
    }
    QHash<QString, QString> keyOf;
    for (const Shortcut &shortcut : shortcuts)
        keyOf.insert(shortcut.id, shortcut.accelerator);
    QSet<QString> removedItems;
    for (const Entry &entry : d->entries()) {
        if (!Private::isOurs(entry))
            continue;
        const QString id = entry.name.mid(entryPrefix().size());
        // Bound to a key of the user's own: their shortcut now. (An action
        // the app no longer has gave no key to keep.)
        if (keyOf.contains(id) && !bindsOnly(entry.bindings, keyOf.value(id))) {
            result.usersOwn.append(id);
            continue;
        }
        if (d->clearEntry(entry.path)) {
            result.removed.append(id);
            removedItems.insert(d->listItemFor(entry.name));
        }
    }
    if (d->layout.listSchema && !removedItems.isEmpty()) {
        QStringList items = d->listItems();
        items.removeIf([&](const QString &item) { return removedItems.contains(item); });
        if (!d->writeList(items))
            result.error = QStringLiteral("The desktop's settings refused the list of custom shortcuts.");
    }
    g_settings_sync();
    QStringList left = addedIds();
    left.removeIf([&](const QString &id) { return result.usersOwn.contains(id); });
    if (!left.isEmpty() && !result.error)
        result.error = QStringLiteral("The desktop's settings store still holds %1 of Kelvrin's shortcuts.").arg(left.size());
    result.removed.removeIf([&](const QString &id) { return left.contains(id); });
    return result;
}

QStringList DesktopCustomShortcuts::addedIds() const
{
    QStringList ids;
    for (const AddedEntry &entry : addedEntries())
        ids.append(entry.id);
    return ids;
}

QList<DesktopCustomShortcuts::AddedEntry> DesktopCustomShortcuts::addedEntries() const
{
    QList<AddedEntry> ours;
    for (const Entry &entry : d->entries()) {
        if (Private::isOurs(entry))
            ours.append({entry.name.mid(entryPrefix().size()), entry.command, commandWords(entry.command), entry.bindings});
    }
    return ours;
}

QList<DesktopCustomShortcuts::Taken> DesktopCustomShortcuts::heldElsewhere(const QList<Shortcut> &shortcuts) const
{
    const QHash<QString, QString> used = d->keysInUse(d->entries());
    QList<Taken> held;
    for (const Shortcut &shortcut : shortcuts) {
        if (const auto holder = used.constFind(normalizedAccelerator(shortcut.accelerator)); holder != used.cend())
            held.append({shortcut.id, holder.value()});
    }
    return held;
}

QString DesktopCustomShortcuts::normalizedAccelerator(const QString &accelerator)
{
    static const QRegularExpression modifier(QStringLiteral("^<([^<>]+)>"));
    QString rest = accelerator.trimmed();
    QStringList mods;
    for (QRegularExpressionMatch match = modifier.match(rest); match.hasMatch(); match = modifier.match(rest)) {
        const QString mod = match.captured(1).toLower();
        QString canonical;
        if (mod == QLatin1String("control") || mod == QLatin1String("ctrl") || mod == QLatin1String("ctl")
            || mod == QLatin1String("primary"))
            canonical = QStringLiteral("ctrl");
        else if (mod == QLatin1String("alt") || mod == QLatin1String("mod1"))
            canonical = QStringLiteral("alt");
        else if (mod == QLatin1String("shift") || mod == QLatin1String("shft"))
            canonical = QStringLiteral("shift");
        else if (mod == QLatin1String("super") || mod == QLatin1String("mod4"))
            canonical = QStringLiteral("super");
        else if (mod == QLatin1String("release"))
            canonical = QString(); // the same key, acted on when let go
        else
            canonical = mod;
        if (!canonical.isEmpty() && !mods.contains(canonical))
            mods.append(canonical);
        rest = rest.mid(match.capturedLength());
    }
    rest = rest.trimmed();
    // "disabled" and the empty string bind nothing; a list of paths is no key.
    if (rest.isEmpty() || rest.compare(QLatin1String("disabled"), Qt::CaseInsensitive) == 0
        || rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char(' ')))
        return {};
    mods.sort();
    return mods.join(QLatin1Char('+')) + QLatin1Char('+') + rest.toLower();
}

bool DesktopCustomShortcuts::sameAccelerator(const QString &a, const QString &b)
{
    const QString first = normalizedAccelerator(a);
    return !first.isEmpty() && first == normalizedAccelerator(b);
}

bool DesktopCustomShortcuts::bindsOnly(const QStringList &bindings, const QString &accelerator)
{
    QStringList keys;
    for (const QString &binding : bindings) {
        if (const QString key = normalizedAccelerator(binding); !key.isEmpty())
            keys.append(key);
    }
    const QString wanted = normalizedAccelerator(accelerator);
    return !wanted.isEmpty() && !keys.isEmpty() && std::all_of(keys.cbegin(), keys.cend(), [&](const QString &key) {
        return key == wanted;
    });
}

QString DesktopCustomShortcuts::keycapOf(const QString &accelerator)
{
    static const QRegularExpression modifier(QStringLiteral("^<([^<>]+)>"));
    QString rest = accelerator.trimmed();
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    for (QRegularExpressionMatch match = modifier.match(rest); match.hasMatch(); match = modifier.match(rest)) {
        const QString mod = match.captured(1).toLower();
        ctrl |= mod == QLatin1String("control") || mod == QLatin1String("ctrl") || mod == QLatin1String("ctl")
            || mod == QLatin1String("primary");
        alt |= mod == QLatin1String("alt") || mod == QLatin1String("mod1");
        shift |= mod == QLatin1String("shift") || mod == QLatin1String("shft");
        super |= mod == QLatin1String("super") || mod == QLatin1String("mod4");
        rest = rest.mid(match.capturedLength());
    }
    rest = rest.trimmed();
    if (normalizedAccelerator(accelerator).isEmpty())
        return {};
    // A key that types a character shows it as its cap does (a letter in
    // upper case); any other by its name ("Return", "F5").
    QString key = rest;
    xkb_keysym_t symbol = xkb_keysym_from_name(rest.toUtf8().constData(), XKB_KEYSYM_NO_FLAGS);
    if (symbol == XKB_KEY_NoSymbol)
        symbol = xkb_keysym_from_name(rest.toUtf8().constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    const char32_t character = symbol == XKB_KEY_NoSymbol ? 0 : xkb_keysym_to_utf32(symbol);
    if (character > 0x20 && character != 0x7f && !(character >= 0x80 && character < 0xa0)) {
        const char32_t upper = char32_t(QChar::toUpper(character));
        key = QString::fromUcs4(&upper, 1);
    }
    QStringList parts;
    if (ctrl)
        parts.append(QStringLiteral("Ctrl"));
    if (alt)
        parts.append(QStringLiteral("Alt"));
    if (shift)
        parts.append(QStringLiteral("Shift"));
    if (super)
        parts.append(QStringLiteral("Super"));
    parts.append(key);
    return parts.join(QLatin1Char('+'));
}
