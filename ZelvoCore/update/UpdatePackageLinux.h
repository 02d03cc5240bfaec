#pragma once

#include "update/UpdatePackage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvo::platform {

// Linux packages: a gzip'ed tar archive of the application folder, unpacked into a private folder,
// with a detached signature: the raw Ed25519 signature of the archive's bytes by the maker's key.
// An application folder is signed by "seal.json" at its top (identifier, version, digest and
// executable flag of every file, every link) and "seal.sig" beside it, the raw Ed25519 signature of
// that file's bytes.
// Modes never come from the archive: folders and executables get 0755, other files 0644.
class LinuxUpdatePackage : public UpdatePackage {
public:
    // The build's caps on unpacking.
    static const uint64_t defaultMaxUnpackedBytes;
    static const uint64_t defaultMaxEntries;

    struct Options {
        std::string publicKeyHex;     // 32-byte Ed25519 public key as 64 hex digits; anything else refuses all
        std::filesystem::path tempRoot; // where attach makes its folders; empty: the user's own temporary folder
        uint64_t maxUnpackedBytes = defaultMaxUnpackedBytes; // file contents in all
        uint64_t maxEntries = defaultMaxEntries;
    };

    static constexpr std::string_view sealPath = "seal.json";
    static constexpr std::string_view signaturePath = "seal.sig";

    explicit LinuxUpdatePackage(Options options);
    // The maker's key from the build configuration.
    static Options defaultOptions();

    std::string packageExtension() const override { return ".tar.gz"; }
    bool verifyPackage(int packageFd, std::string_view signature) override;
    std::optional<std::filesystem::path> attach(int packageFd) override;
    void detach(const std::filesystem::path& mountPoint) override;
    std::optional<FolderInfo> folderInfo(const std::filesystem::path& folder) override;
    bool verifySignature(const std::filesystem::path& bundle, std::string_view identifier) override;
    std::optional<std::filesystem::path> makeStagingFolder(const std::filesystem::path& installed) override;
    bool copyBundle(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool replaceItem(const std::filesystem::path& installed, const std::filesystem::path& staged) override;
    bool relaunchAfterExit(pid_t pid, const std::filesystem::path& app) override;

    // Writes the seal of a folder for `identifier` and `version` (none: no version named) and its
    // signature made by `sign` (the maker's release step; the private key stays with the caller).
    // False when the folder cannot be read.
    static bool writeSeal(const std::filesystem::path& bundle, std::string_view identifier,
                          const std::optional<std::string>& version,
                          const std::function<std::string(const std::string& seal)>& sign);

    // Starts argv[0] with argv once process `pid` no longer exists; a fixed shell loop does the waiting and
    // receives pid and argv as its own arguments.
    static bool startAfterExit(pid_t pid, const std::vector<std::string>& argv);
    // The program of an application folder ("<folder>/zelvo-riredarede", not leading out of it) or
    // the file itself (an AppImage).
    static std::optional<std::filesystem::path> executableOf(const std::filesystem::path& app);

protected:
    // One rename; `exchange` swaps both names atomically. Returns 0 or an errno value.
    virtual int renameItem(const std::filesystem::path& from, const std::filesystem::path& to, bool exchange);

private:
    std::filesystem::path tempRoot() const;

    Options m_options;
};

} // namespace zelvo::platform
