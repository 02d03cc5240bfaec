#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// One key of the desktop's settings (GSettings), opened only where its schema and a key of that
// name and value type are installed: GSettings aborts the process on a schema or key it does not
// know. Where they are not, the key reads nothing and writes nothing.
class DesktopSetting {
public:
    enum class Type { string, strings };

    DesktopSetting(const char* schema, const char* key, Type type);
    ~DesktopSetting();
    DesktopSetting(const DesktopSetting&) = delete;
    DesktopSetting& operator=(const DesktopSetting&) = delete;

    // Whether the schema holds the key with that value type.
    explicit operator bool() const { return m_settings != nullptr; }
    // The value of a string key; none where the key is not there.
    std::optional<std::string> string() const;
    // The value of a string-list key; none where the key is not there.
    std::optional<std::vector<std::string>> strings() const;
    // Replaces a string-list value and makes the change durable; false when it could not be.
    bool setStrings(const std::vector<std::string>& values);

private:
    void* m_settings = nullptr; // GSettings*: GLib's headers stay inside the core's sources
    std::string m_key;
};

} // namespace zelvo::platform
