/*
 * Wraps one GSettings key so that a missing schema, key or type turns into an empty result instead
 * of an abort. The constructor does all the checking and leaves m_settings null on failure; the
 * accessors and the destructor test that pointer before they touch GLib.
 */
#include "platform/DesktopSettings.h"

#include <gio/gio.h>

namespace zelvo::platform {

namespace {

GSettings* settingsOf(void* settings) { return static_cast<GSettings*>(settings); }

} // namespace

DesktopSetting::DesktopSetting(const char* schemaId, const char* key, Type type) : m_key(key)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return;
    // TRUE also searches the parent sources, so schemas in the system directories behind the
    // default source are found.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, key)) {
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key);
        const GVariantType* wanted = type == Type::string ? G_VARIANT_TYPE_STRING : G_VARIANT_TYPE_STRING_ARRAY;
        const bool typed = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), wanted);
        g_settings_schema_key_unref(schemaKey);
        if (typed)
            m_settings = g_settings_new_full(schema, nullptr, nullptr);
    }
    // The settings object holds its own reference to the schema, so this one is released on both
    // paths.
    g_settings_schema_unref(schema);
}

DesktopSetting::~DesktopSetting()
{
    if (m_settings)
        g_object_unref(settingsOf(m_settings));
}

std::optional<std::string> DesktopSetting::string() const
{
    if (!m_settings)
        return std::nullopt;
    gchar* value = g_settings_get_string(settingsOf(m_settings), m_key.c_str());
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

std::optional<std::vector<std::string>> DesktopSetting::strings() const
{
    if (!m_settings)
        return std::nullopt;
    std::vector<std::string> out;
    gchar** values = g_settings_get_strv(settingsOf(m_settings), m_key.c_str());
    for (gchar** v = values; v && *v; ++v)
        out.emplace_back(*v);
    g_strfreev(values);
    return out;
}

bool DesktopSetting::setStrings(const std::vector<std::string>& values)
{
    if (!m_settings || !g_settings_is_writable(settingsOf(m_settings), m_key.c_str()))
        return false;
    std::vector<const gchar*> list;
    for (const auto& value : values)
        list.push_back(value.c_str());
    // GLib finds the end of the list by a null pointer, so an empty list is passed as one null.
    // The other pointers borrow from values, which outlives the call.
    list.push_back(nullptr);
    const bool ok = g_settings_set_strv(settingsOf(m_settings), m_key.c_str(), list.data()) != FALSE;
    // Writes are asynchronous; this blocks until they have been handed to the backend, so a
    // process that exits soon after keeps the change.
    g_settings_sync();
    return ok;
}

} // namespace zelvo::platform
