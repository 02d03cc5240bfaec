#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::test {

void writeFile(const std::filesystem::path& path, const std::string& bytes, bool executable = false);

// An Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    const std::string& publicHex() const { return m_publicHex; }
    std::string sign(const std::string& message) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    std::string m_publicHex;
};

// An application folder as a release would ship it; its seal names the identifier and version.
struct TestBundle {
    std::string identifier = "com.zelvo.riredarede";
    std::optional<std::string> shortVersion = "2.1.0";
    std::string executableName = "zelvo-riredarede";
    std::string executableText = "#!/bin/sh\nexit 0\n";
    std::string payload = "resources of this version";
    // The contents of the new AppImage a package for AppImage copies carries; none: no AppImage.
    std::optional<std::string> appImage{};

    // Writes the folder at `bundle`: the program, a resource and a link to it, the AppImage when
    // there is one (no seal).
    void write(const std::filesystem::path& bundle) const;
};

// Signs a folder as the maker's release tool does (seal of every file and link with the identifier
// and version, Ed25519 signature).
void sealBundle(const std::filesystem::path& bundle, const SigningKey& key, const std::string& identifier,
                const std::optional<std::string>& version);
// Writes and seals `bundle` with its own identifier and version.
void writeSealed(const TestBundle& bundle, const std::filesystem::path& at, const SigningKey& key);

// One archive entry written as given, for packages made to break the rules.
struct ArchiveEntry {
    enum class Type { file, directory, symlink, hardlink, fifo };
    std::string name{};
    Type type = Type::file;
    std::string data{};       // file contents
    std::string linkTarget{}; // symlink or hardlink target
    int mode = 0644;
};

// Everything under `root` as archive entries: names relative to it, modes as on disk, links kept.
std::vector<ArchiveEntry> folderEntries(const std::filesystem::path& root);
// A gzip'ed tar of everything under `root` (names relative to it), links kept.
void archiveFolder(const std::filesystem::path& root, const std::filesystem::path& archive);
void writeArchive(const std::filesystem::path& archive, const std::vector<ArchiveEntry>& entries);

std::string sha256Hex(const std::string& bytes);

} // namespace zelvo::test
