#include "platform/FavoriteApps.h"

#include <gio/gio.h>

namespace zelvo::platform {

namespace {

constexpr const char* kSchema = "org.gnome.shell";
constexpr const char* kKey = "favorite-apps";

struct SettingsRef {
    GSettings* settings = nullptr;
    SettingsRef() = default;
    SettingsRef(const SettingsRef&) = delete;
    SettingsRef& operator=(const SettingsRef&) = delete;
    ~SettingsRef()
    {
        if (settings)
            g_object_unref(settings);
    }
};

// The settings object, only where the schema and its key exist: GSettings aborts the process on a
// schema it does not know.
bool open(SettingsRef& ref)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (!schema)
        return false;
    const bool hasKey = g_settings_schema_has_key(schema, kKey);
    if (hasKey) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kKey);
        const bool strings = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING_ARRAY);
        g_settings_schema_key_unref(key);
        if (strings)
            ref.settings = g_settings_new_full(schema, nullptr, nullptr);
    }
    g_settings_schema_unref(schema);
    return ref.settings != nullptr;
}

class GnomeFavorites final : public FavoriteApps {
public:
    std::optional<std::vector<std::string>> read() override
    {
        SettingsRef ref;
        if (!open(ref))
            return std::nullopt;
        std::vector<std::string> ids;
        gchar** values = g_settings_get_strv(ref.settings, kKey);
        for (gchar** v = values; v && *v; ++v)
            ids.emplace_back(*v);
        g_strfreev(values);
        return ids;
    }

    bool write(const std::vector<std::string>& ids) override
    {
        SettingsRef ref;
        if (!open(ref) || !g_settings_is_writable(ref.settings, kKey))
            return false;
        std::vector<const gchar*> values;
        for (const auto& id : ids)
            values.push_back(id.c_str());
        values.push_back(nullptr);
        const bool ok = g_settings_set_strv(ref.settings, kKey, values.data()) != FALSE;
        g_settings_sync();
        return ok;
    }
};

} // namespace

std::shared_ptr<FavoriteApps> FavoriteApps::makeDefault() { return std::make_shared<GnomeFavorites>(); }

} // namespace zelvo::platform
