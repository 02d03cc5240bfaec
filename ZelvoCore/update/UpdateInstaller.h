#pragma once

#include "update/UpdateChecker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Downloads, verifies, stages and installs an update package, and relaunches the application.
class UpdateInstaller {
public:
    enum class Failure { noPackage, network, tooLarge, checksum, mount, badBundle, version, signature, notWritable, install };

    static constexpr std::string_view bundleID = "com.zelvo.riredarede";
    // The application folder: its name at the top of a package and in the staging folder, and the
    // installed folder's own name ("<prefix>/lib/zelvo-riredarede").
    static constexpr std::string_view appName = "zelvo-riredarede";
    // The program in that folder.
    static constexpr std::string_view executableName = "zelvo-riredarede";
    // A package for an AppImage copy carries the new AppImage in its folder under this name.
    static constexpr std::string_view appImageName = "zelvo-riredarede.AppImage";
    static constexpr int64_t maxPackageBytes = 209715200;
    // The detached signature of a package lies beside it under the package's name plus this, and
    // is published beside the package's link likewise.
    static constexpr std::string_view signatureSuffix = ".sig";
    static constexpr int64_t maxSignatureBytes = 1024;

    // "updates" in the data folder.
    static std::filesystem::path downloadsDirectory();
    // What an update replaces: the installed application folder, or the AppImage file the program
    // was started from (never the read-only folder that file is mounted at).
    struct Target {
        enum class Kind { folder, appImage };
        Kind kind = Kind::folder;
        std::filesystem::path path;
        bool operator==(const Target&) const = default;
    };

    // "zelvo-riredarede-<version>" plus the platform's package extension.
    static std::string packageFileName(std::string_view version);
    // The signature's link for a package link: ".sig" added to the path, before any query.
    static std::string signatureURL(const std::string& packageURL);
    // Deletes every stored package and signature; errors ignored.
    static void cleanDownloads();

    // One download attempt; cancel() may be called from any thread.
    class Download {
    public:
        using Progress = std::function<void(double)>;
        Download() = default;
        Download(const Download&) = delete;
        Download& operator=(const Download&) = delete;

        // Blocks until the package is stored in the downloads folder, with its signature beside it
        // when the server has one; fails with network or tooLarge.
        Fallible<std::filesystem::path, Failure> run(const std::string& url, const std::string& version,
                                                     const Progress& progress);
        void cancel();

    private:
        // The package's signature: empty when the server has none, none on a failed transfer.
        static std::optional<std::string> fetchSignature(const std::string& packageURL, const CancelTokenPtr& token);

        std::mutex m_lock;
        CancelTokenPtr m_task;
    };

    // SHA-256 of a file as 64 lower-case hex digits; none when it cannot be opened.
    static std::optional<std::string> sha256(const std::filesystem::path& file);

    // Whether this process may replace the target, tested before anything is downloaded: the
    // target and the folder it lies in are writable, and the target (a folder: everything in it)
    // belongs to this user; an update never writes over files of another user.
    static bool mayReplace(const Target& target);

    // Checks the package (digest, the detached signature over its bytes before anything parses it,
    // then the application folder's identity, version and seal) and stages its folder next to the
    // target. Blocks; returns the staged folder.
    static Fallible<std::filesystem::path, Failure> prepare(const std::filesystem::path& package,
                                                            std::string_view expectedSHA256, std::string_view version,
                                                            const Target& target);
    // The same for an installed application folder.
    static Fallible<std::filesystem::path, Failure> prepare(const std::filesystem::path& package,
                                                            std::string_view expectedSHA256, std::string_view version,
                                                            const std::filesystem::path& replacing);
    // Swaps the staged folder into place (or, for an AppImage, its AppImage over that file) and
    // removes the staging folder; none on success.
    static std::optional<Failure> install(const std::filesystem::path& staged, const Target& target);
    static std::optional<Failure> install(const std::filesystem::path& staged, const std::filesystem::path& replacing);
    // Opens `app` once this process has exited; never waits, failures ignored.
    static void relaunchAfterExit(const std::filesystem::path& app);
};

} // namespace zelvo
