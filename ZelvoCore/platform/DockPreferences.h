#pragma once

#include "platform/Plist.h"
#include "platform/Service.h"

#include <memory>
#include <optional>
#include <string>

namespace zelvo::platform {

// The Dock's preference domain and its restart. The default backend keeps the domain in the
// property list "Library/Preferences/com.apple.dock.plist" of the home folder, where one exists.
class DockPreferences : public Service<DockPreferences> {
public:
    // None when the domain or the key is missing.
    virtual std::optional<PlistValue> value(const std::string& key) = 0;
    // Held until synchronize() writes the domain.
    virtual void setValue(const std::string& key, PlistValue value) = 0;
    virtual bool synchronize() = 0;
    // False when the domain holds values that could not be written back unchanged; its tiles are
    // then not to be edited.
    virtual bool heldExactly() { return true; }
    // Makes the Dock read its preferences again; nothing where no Dock runs. Bounded in time.
    virtual void restartDock() = 0;

    // A backend on one property-list file, restarting nothing.
    static std::shared_ptr<DockPreferences> makeForFile(std::string path);
    static std::shared_ptr<DockPreferences> makeDefault();
};

} // namespace zelvo::platform
