#include "update/UpdateInstaller.h"

#include "base/FileIO.h"
#include "base/JSONFile.h"
#include "platform/HttpClient.h"
#include "store/AppPaths.h"
#include "text/Unicode.h"
#include "update/UpdateFiles.h"
#include "update/UpdatePackage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zelvo {

namespace fs = std::filesystem;
using platform::UpdatePackage;

namespace {

using fileio::UniqueFd;

// The folder's identifier and version as its seal names them, and its program; none when a check fails.
std::optional<UpdateInstaller::Failure> verifyBundleInfo(UpdatePackage& backend, const fs::path& bundle,
                                                         std::string_view version, const UpdateInstaller::Target& target)
{
    using Failure = UpdateInstaller::Failure;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(bundle, ec)))
        return Failure::badBundle;
    const auto info = backend.folderInfo(bundle);
    if (!info || info->identifier != UpdateInstaller::bundleID)
        return Failure::badBundle;
    // What the target needs: the program for a folder, the new AppImage for an AppImage.
    const bool appImage = target.kind == UpdateInstaller::Target::Kind::appImage;
    const fs::path needed = bundle / (appImage ? UpdateInstaller::appImageName : UpdateInstaller::executableName);
    if (!fs::is_regular_file(fs::symlink_status(needed, ec)))
        return Failure::badBundle;
    // Both versions must be dotted integers: an unreadable one would otherwise compare as equal to anything.
    if (!info->version || !UpdateChecker::versionComponents(*info->version) || !UpdateChecker::versionComponents(version)
        || UpdateChecker::compare(*info->version, version) != std::weak_ordering::equivalent)
        return Failure::version;
    return std::nullopt;
}

// The installed application as a plain path: a folder URL's trailing "/" would otherwise make its
// own folder the parent.
fs::path itemPath(const fs::path& path)
{
    fs::path p = path.lexically_normal();
    return p.has_filename() || !p.has_relative_path() ? p : p.parent_path();
}

// A GET of one file of a release (the package or its signature): the updater's own agent, 30 s
// to connect and between bytes, and the caller's limits on the whole exchange and the body.
platform::HttpRequest updateFileRequest(std::string url, double totalSeconds, std::int64_t maxBytes,
                                        const CancelTokenPtr& token)
{
    platform::HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"User-Agent", "ZelvoRirEdarede-Update"}};
    request.connectTimeoutSeconds = 30;
    request.idleTimeoutSeconds = 30;
    request.totalTimeoutSeconds = totalSeconds;
    request.maxBodyBytes = maxBytes;
    request.cancel = token;
    return request;
}

} // namespace

fs::path UpdateInstaller::downloadsDirectory()
{
    return AppPaths::dataDirectory() / "updates";
}

std::string UpdateInstaller::packageFileName(std::string_view version)
{
    return std::string(appName) + "-" + std::string(version) + UpdatePackage::current()->packageExtension();
}

std::string UpdateInstaller::signatureURL(const std::string& packageURL)
{
    const size_t cut = packageURL.find_first_of("?#");
    if (cut == std::string::npos)
        return packageURL + std::string(signatureSuffix);
    return packageURL.substr(0, cut) + std::string(signatureSuffix) + packageURL.substr(cut);
}

void UpdateInstaller::cleanDownloads()
{
    const std::string extension = UpdatePackage::current()->packageExtension();
    const std::string signature = extension + std::string(signatureSuffix);
    std::error_code ec;
    fs::directory_iterator it(downloadsDirectory(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(extension) || name.ends_with(signature)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

Fallible<fs::path, UpdateInstaller::Failure> UpdateInstaller::Download::run(const std::string& url,
                                                                           const std::string& version,
                                                                           const Progress& progress)
{
    auto token = makeCancelToken();
    {
        std::lock_guard lock(m_lock);
        m_task = token;
    }
    // The version names the file: only a dotted version may, and the link must be one we allow.
    if (!UpdateChecker::versionComponents(version) || !UpdateChecker::safeURL(url))
        return Failure::network;

    const fs::path folder = downloadsDirectory();
    const fs::path destination = folder / packageFileName(version);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Received into a hidden file beside the destination, moved into place only after every check;
    // a leftover carries the package ending, so the next start-up clean removes it.
    const std::string extension = UpdatePackage::current()->packageExtension();
    std::string temp = (folder / (".download-XXXXXX" + extension)).string();
    UniqueFd fd(::mkostemps(temp.data(), static_cast<int>(extension.size()), O_CLOEXEC));
    if (fd.get() < 0)
        return Failure::network;
    struct RemoveTemp {
        const std::string& path;
        bool keep = false;
        ~RemoveTemp()
        {
            if (!keep)
                ::unlink(path.c_str());
        }
    } removeTemp{temp};

    const platform::HttpRequest request = updateFileRequest(url, 1800, maxPackageBytes, token);
    platform::HttpHandlers handlers;
    handlers.fd = fd.get();
    double lastFraction = -1;
    handlers.onProgress = [&](const platform::HttpProgress& p) {
        if (progress && p.expected > 0) {
            const double fraction = std::clamp(static_cast<double>(p.received) / static_cast<double>(p.expected), 0.0, 1.0);
            if (fraction != lastFraction && p.received > 0) {
                lastFraction = fraction;
                progress(fraction);
            }
        }
        return true;
    };
    const auto response = platform::HttpClient::current()->perform(request, handlers);
    // The status decides before the size: an error page is a network failure, never tooLarge.
    if (response.status != 200 || (!response.ok() && response.error != platform::HttpError::tooLarge))
        return Failure::network;
    struct stat st {};
    if (!response.ok() || ::fstat(fd.get(), &st) != 0 || st.st_size < 1 || st.st_size > maxPackageBytes)
        return Failure::tooLarge;
    if (::fsync(fd.get()) != 0)
        return Failure::network;
    const auto signature = fetchSignature(url, token);
    if (!signature)
        return Failure::network;
    fs::remove_all(destination, ec);
    const fs::path signatureFile = destination.string() + std::string(signatureSuffix);
    fs::remove_all(signatureFile, ec);
    if (std::rename(temp.c_str(), destination.c_str()) != 0)
        return Failure::network;
    removeTemp.keep = true;
    // Without a signature the package stays for a manual install; verification refuses it.
    if (!signature->empty() && !jsonfile_detail::writeAtomically(signatureFile, *signature))
        return Failure::network;
    return destination;
}

std::optional<std::string> UpdateInstaller::Download::fetchSignature(const std::string& packageURL, const CancelTokenPtr& token)
{
    const platform::HttpRequest request = updateFileRequest(signatureURL(packageURL), 60, maxSignatureBytes, token);
    const auto response = platform::HttpClient::current()->perform(request);
    if (response.status == 404)
        return std::string(); // none published (the page itself may be long)
    if (!response.ok() || response.status != 200 || response.body.empty())
        return std::nullopt;
    return response.body;
}

void UpdateInstaller::Download::cancel()
{
    std::lock_guard lock(m_lock);
    if (m_task)
        m_task->cancel();
}

std::optional<std::string> UpdateInstaller::sha256(const fs::path& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    return update_files::sha256(fd.get());
}

bool UpdateInstaller::mayReplace(const Target& target)
{
    const fs::path item = itemPath(target.path);
    const uid_t me = ::geteuid();
    const auto mine = [me](const fs::path& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0 && st.st_uid == me; };
    struct stat st {};
    if (item.empty() || !item.has_relative_path() || !mine(item, st)
        || ::access(item.parent_path().c_str(), W_OK) != 0 || ::access(item.c_str(), W_OK) != 0)
        return false;
    if (target.kind == Target::Kind::appImage)
        return S_ISREG(st.st_mode);
    if (!S_ISDIR(st.st_mode))
        return false;
    // The swap moves the whole folder: every file in it must be this user's own.
    std::error_code ec;
    fs::recursive_directory_iterator it(item, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        struct stat entry {};
        if (!mine(it->path(), entry))
            return false;
    }
    return !ec;
}

Fallible<fs::path, UpdateInstaller::Failure> UpdateInstaller::prepare(const fs::path& package,
                                                                      std::string_view expectedSHA256,
                                                                      std::string_view version,
                                                                      const fs::path& installedApp)
{
    return prepare(package, expectedSHA256, version, Target{Target::Kind::folder, installedApp});
}

Fallible<fs::path, UpdateInstaller::Failure> UpdateInstaller::prepare(const fs::path& package,
                                                                      std::string_view expectedSHA256,
                                                                      std::string_view version,
                                                                      const Target& given)
{
    const Target target{given.kind, itemPath(given.path)};
    const auto backend = UpdatePackage::current();

    // The package is hashed, its signature checked and then unpacked from this one descriptor, so
    // what was checked is what is opened.
    UniqueFd fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    const auto digest = fd.get() >= 0 ? update_files::sha256(fd.get()) : std::nullopt;
    if (!digest || *digest != unicode::asciiLower(expectedSHA256))
        return Failure::checksum;
    // The maker's signature over the package's bytes, before anything parses them.
    const auto signature = fileio::readFile(package.string() + std::string(signatureSuffix),
        static_cast<size_t>(maxSignatureBytes), fileio::OverLimit::fail, O_NOFOLLOW);
    if (!signature || !backend->verifyPackage(fd.get(), *signature))
        return Failure::signature;

    const auto mountPoint = backend->attach(fd.get());
    if (!mountPoint)
        return Failure::mount;
    struct Detach {
        const std::shared_ptr<UpdatePackage>& backend;
        const fs::path& mountPoint;
        ~Detach() { backend->detach(mountPoint); }
    } detach{backend, *mountPoint};

    const fs::path candidate = *mountPoint / appName;
    if (auto failure = verifyBundleInfo(*backend, candidate, version, target))
        return *failure;
    if (!backend->verifySignature(candidate, bundleID))
        return Failure::signature;

    if (!mayReplace(target))
        return Failure::notWritable;
    const auto staging = backend->makeStagingFolder(target.path);
    if (!staging)
        return Failure::notWritable;
    const fs::path staged = *staging / appName;
    std::optional<Failure> failure;
    if (!backend->copyBundle(candidate, staged))
        failure = Failure::install;
    else if (!backend->verifySignature(staged, bundleID))
        failure = Failure::signature;
    if (failure) {
        std::error_code ec;
        fs::remove_all(*staging, ec);
        return *failure;
    }
    return staged;
}

std::optional<UpdateInstaller::Failure> UpdateInstaller::install(const fs::path& staged, const fs::path& installedApp)
{
    return install(staged, Target{Target::Kind::folder, installedApp});
}

std::optional<UpdateInstaller::Failure> UpdateInstaller::install(const fs::path& staged, const Target& given)
{
    const fs::path replacing = itemPath(given.path);
    // Only a folder staged by prepare: its own folder, never the folder the target lies in itself.
    const fs::path staging = staged.parent_path();
    if (staged.filename() != appName || !staging.has_relative_path() || staging == replacing.parent_path())
        return Failure::install;
    // An AppImage copy takes only the new AppImage, in the place of the file it was started from.
    const fs::path incoming = given.kind == Target::Kind::appImage ? staged / appImageName : staged;
    if (!UpdatePackage::current()->replaceItem(replacing, incoming))
        return Failure::install;
    // The staging folder now holds only what was replaced.
    std::error_code ec;
    fs::remove_all(staging, ec);
    return std::nullopt;
}

void UpdateInstaller::relaunchAfterExit(const fs::path& app)
{
    UpdatePackage::current()->relaunchAfterExit(::getpid(), app);
}

} // namespace zelvo
