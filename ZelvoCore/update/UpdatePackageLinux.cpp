/*
 * Implements the Linux side of updating: checking a package, unpacking it, checking the
 * application folder in it, swapping that folder in and restarting the program. Trust rests on one
 * Ed25519 key used twice: verifyPackage checks the raw package bytes, and verifySignature checks a
 * signed JSON seal that records each file's digest and executable flag and each link's target.
 * writeSeal produces the seal that verifySignature later compares with the disk, so the two must
 * agree on paths, flags and exact bytes. folderInfo reads the same seal without checking it, so
 * its answer proves nothing until verifySignature has passed. Staging happens beside the installed
 * item because replaceItem works by renaming.
 */
#include "update/UpdatePackageLinux.h"

#include "update/UpdateInstaller.h"

#include "base/JSONFile.h"
#include "base/SharedLibrary.h"
#include "base/Spawn.h"
#include "base/Uuid.h"
#include "base/WriterTag.h"
#include "platform/Folders.h"
#include "update/UpdateFiles.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>


namespace zelvo::platform {

namespace fs = std::filesystem;

namespace {

// Upper bound of 16777216 bytes passed when a seal is read. folderInfo reads the seal before any
// signature check on it, so its size must not be left to the file.
constexpr size_t maxSealBytes = 16 * 1024 * 1024;

// Turns two digits at a time into one byte, in either letter case: "4f" gives 4, then 4 * 16 + 15
// = 79. An odd length or any other character gives none. Empty input gives an empty string rather
// than none, which is why callers also test for 32 bytes.
std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (size_t j = 0; j < 2; ++j) {
            const char c = hex[i + j];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        out.push_back(static_cast<char>(value));
    }
    return out;
}

// One-shot check over the whole message. Ed25519 has fixed sizes, a 32-byte key and a 64-byte
// signature, so anything else is refused before OpenSSL is called.
bool verifyEd25519(const std::string& rawKey, std::string_view message, std::string_view signature)
{
    if (rawKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawKey.data()), 32),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest named here.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature. A mismatch gives 0 and other errors can be negative, so
    // testing for non-zero would accept failures.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size())
        == 1;
}

std::optional<std::string> readRegularFile(const fs::path& path, size_t maxBytes)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link put in place of the seal or signature
    // gives none, as does a missing file.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return std::nullopt;
    return update_files::readWhole(path, maxBytes);
}

// Hashes through one descriptor: type check and digest both concern the file that was opened, even
// if the path is changed meanwhile. O_NOFOLLOW makes the open fail when the last path component is
// a link.
std::optional<std::string> hashRegularFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> digest;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        digest = update_files::sha256(fd);
    ::close(fd);
    return digest;
}

// A relative entry name without "..": "./" pieces are dropped; none for anything else.
std::optional<std::string> safeEntryName(const char* raw)
{
    if (!raw || !*raw || raw[0] == '/')
        return std::nullopt;
    std::string out;
    std::string_view rest(raw);
    // Rebuilds the name piece by piece: "./app//lib/" becomes "app/lib", while "app/../x" is
    // refused outright instead of being resolved.
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..")
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out += piece;
    }
    // A name that comes down to nothing, such as "./", gives none, and unpack then refuses the
    // whole package.
    if (out.empty())
        return std::nullopt;
    return out;
}

// The mode an unpacked item gets: never the archive's. An executable file keeps its executable
// flag (which the seal must confirm), nothing else: no set-id bits, no write access for others.
mode_t fixedMode(mode_t type, mode_t archived)
{
    if (type == AE_IFDIR)
        return 0755;
    // Only the owner's executable bit is looked at: 0700 becomes 0755 and 0666 becomes 0644.
    // writeSeal and verifySignature test that same bit, so the change of mode does not disturb the
    // seal.
    return (archived & S_IXUSR) ? 0755 : 0644;
}

// Limits for one unpack call: the total of file contents written, and the number of archive
// entries, where folders and links count too.
struct Caps {
    uint64_t bytes;
    uint64_t entries;
};

// libarchive, opened for the first update that is unpacked rather than with every start: it and the
// libraries it loads are needed for nothing else.
#define ZELVO_ARCHIVE_FUNCTIONS(X) \
    X(archive_read_new) \
    X(archive_read_free) \
    X(archive_write_disk_new) \
    X(archive_write_free) \
    X(archive_read_support_filter_gzip) \
    X(archive_read_support_format_tar) \
    X(archive_read_support_format_gnutar) \
    X(archive_write_disk_set_options) \
    X(archive_read_open_fd) \
    X(archive_read_next_header) \
    X(archive_entry_filetype) \
    X(archive_entry_hardlink) \
    X(archive_entry_pathname) \
    X(archive_entry_size) \
    X(archive_entry_set_pathname) \
    X(archive_entry_set_perm) \
    X(archive_entry_perm) \
    X(archive_write_header) \
    X(archive_read_data_block) \
    X(archive_write_data_block) \
    X(archive_write_finish_entry) \
    X(archive_write_close)

// Table of function pointers, one for each name in the list above. The slot types come from
// libarchive's header through decltype, so calls are still type-checked. A new libarchive call
// needs its name added to the list first.
struct ArchiveLibrary {
#define ZELVO_ARCHIVE_SLOT(name) decltype(&::name) name = nullptr;
    ZELVO_ARCHIVE_FUNCTIONS(ZELVO_ARCHIVE_SLOT)
#undef ZELVO_ARCHIVE_SLOT

    // nullptr when the library cannot be loaded.
    static const ArchiveLibrary* get()
    {
        // Runs once in the process, and concurrent first callers wait for it. A failure is
        // remembered as well: later calls return nullptr without another attempt.
        static const std::optional<ArchiveLibrary> library = []() -> std::optional<ArchiveLibrary> {
            ArchiveLibrary out;
            SharedLibrary so(ZELVO_ARCHIVE_SONAME);
            bool ok = so.loaded();
// Once a name fails to resolve, the remaining ones are skipped, so a partly filled table is never
// handed out.
#define ZELVO_ARCHIVE_RESOLVE(name) ok = ok && so.resolve(out.name, #name);
            ZELVO_ARCHIVE_FUNCTIONS(ZELVO_ARCHIVE_RESOLVE)
#undef ZELVO_ARCHIVE_RESOLVE
            if (!ok) {
                std::fprintf(stderr, "%s\n", so.error().c_str());
                return std::nullopt;
            }
            return out;
        }();
        return library ? &*library : nullptr;
    }
};

// Reads the archive entry by entry and writes each one below `into`. The first irregularity ends
// it with false, and what was already written stays there; attach removes it.
bool unpack(int fd, const fs::path& into, const Caps& caps)
{
    const ArchiveLibrary* la = ArchiveLibrary::get();
    // The descriptor may have been read before, and its position is shared by all who use it, so
    // reading starts again from byte 0.
    if (!la || ::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    std::unique_ptr<archive, decltype(la->archive_read_free)> reader(la->archive_read_new(), la->archive_read_free);
    std::unique_ptr<archive, decltype(la->archive_write_free)> writer(la->archive_write_disk_new(), la->archive_write_free);
    if (!reader || !writer)
        return false;
    // Only what the package is named for: other filters may start outside decompressor programs.
    la->archive_read_support_filter_gzip(reader.get());
    la->archive_read_support_format_tar(reader.get());
    la->archive_read_support_format_gnutar(reader.get());
    // Entry names are checked below and prefixed with our private folder (so they are absolute by then);
    // these refuse ".." and writing through a link that an earlier entry made. The modes set below
    // are applied exactly, whatever the umask.
    la->archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_PERM);
    // The reader takes the data in blocks of 65536 bytes. The descriptor remains the caller's to
    // close.
    if (la->archive_read_open_fd(reader.get(), fd, 65536) != ARCHIVE_OK)
        return false;
    // Set once an entry has been fully written; an archive without entries is not accepted as a
    // package.
    bool any = false;
    uint64_t entries = 0, bytes = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = la->archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings count as failures too, since only ARCHIVE_OK passes. The entry count is raised
        // before the comparison: with a limit of 3, the fourth header is refused.
        if (r != ARCHIVE_OK || ++entries > caps.entries)
            return false;
        const auto type = la->archive_entry_filetype(entry);
        // Devices, pipes and sockets are refused, and so are hard links, which libarchive reports
        // through a separate field rather than the file type.
        if ((type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) || la->archive_entry_hardlink(entry))
            return false;
        const auto name = safeEntryName(la->archive_entry_pathname(entry));
        if (!name)
            return false;
        // The declared size first, so an oversized entry is refused before a byte is written.
        if (type == AE_IFREG
            && (la->archive_entry_size(entry) < 0 || static_cast<uint64_t>(la->archive_entry_size(entry)) > caps.bytes - bytes))
            return false;
        // The entry is redirected into the private folder by rewriting its path, as the disk
        // writer would otherwise resolve the relative name against the current directory.
        const std::string target = (into / *name).string();
        la->archive_entry_set_pathname(entry, target.c_str());
        la->archive_entry_set_perm(entry, fixedMode(type, la->archive_entry_perm(entry)));
        if (la->archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return false;
        if (type == AE_IFREG && la->archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int d;
            while ((d = la->archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                // Counted as written, so a sparse or lying entry cannot get past the cap either.
                if (size > caps.bytes - bytes)
                    return false;
                bytes += size;
                if (la->archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return false;
            }
            // The loop also ends on read errors and warnings; only ARCHIVE_EOF means that the
            // entry's data is complete.
            if (d != ARCHIVE_EOF)
                return false;
        }
        if (la->archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return false;
        any = true;
    }
    // Closing is part of the work: libarchive puts off some folder attributes until then, so its
    // result counts as well.
    return any && la->archive_write_close(writer.get()) == ARCHIVE_OK;
}

// Gives every folder 0755 and every file 0644, or 0755 when it is executable, below `root`.
bool fixModes(const fs::path& root)
{
    // The iterator does not descend through links to folders, so the walk stays below `root`. It
    // does not visit `root` itself, which is handled at the end.
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            return false;
        // chmod follows links and would change the target, which may lie outside the tree.
        if (S_ISLNK(st.st_mode))
            continue;
        const mode_t mode = S_ISDIR(st.st_mode) ? 0755 : (st.st_mode & S_IXUSR) ? 0755 : 0644;
        if (::chmod(it->path().c_str(), mode) != 0)
            return false;
    }
    return !ec && ::chmod(root.c_str(), 0755) == 0;
}

} // namespace

std::shared_ptr<UpdatePackage> UpdatePackage::makeDefault()
{
    return std::make_shared<LinuxUpdatePackage>(LinuxUpdatePackage::defaultOptions());
}

LinuxUpdatePackage::LinuxUpdatePackage(Options options) : m_options(std::move(options)) {}

const uint64_t LinuxUpdatePackage::defaultMaxUnpackedBytes = ZELVO_UPDATE_MAX_UNPACKED_BYTES;
const uint64_t LinuxUpdatePackage::defaultMaxEntries = ZELVO_UPDATE_MAX_ENTRIES;

LinuxUpdatePackage::Options LinuxUpdatePackage::defaultOptions()
{
    return Options{ZELVO_UPDATE_SIGNING_KEY, {}};
}

// An explicitly set folder comes first, then the user's temporary folder, then /tmp. When the path
// cannot be resolved, it is returned as it stands and the later mkdir in attach decides.
fs::path LinuxUpdatePackage::tempRoot() const
{
    fs::path root = m_options.tempRoot;
    if (root.empty()) {
        const auto own = Folders::current()->userTemporary();
        root = own ? fs::path(*own) : fs::path("/tmp");
    }
    std::error_code ec;
    // Resolved, so that the link check while unpacking does not trip over a linked temporary folder.
    fs::path real = fs::canonical(root, ec);
    return ec ? root : real;
}

// Refuses a malformed key or signature, a descriptor that is no regular file, and an empty file,
// which mmap could not map. Mapping starts at offset 0 and leaves the descriptor's position alone.
bool LinuxUpdatePackage::verifyPackage(int packageFd, std::string_view signature)
{
    const auto key = fromHex(m_options.publicKeyHex);
    struct stat st {};
    if (!key || key->size() != 32 || signature.size() != 64 || ::fstat(packageFd, &st) != 0 || !S_ISREG(st.st_mode)
        || st.st_size < 1)
        return false;
    // Ed25519 signs the whole message at once; the package is mapped, not read into memory.
    const size_t size = static_cast<size_t>(st.st_size);
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, packageFd, 0);
    if (bytes == MAP_FAILED)
        return false;
    const bool ok = verifyEd25519(*key, std::string_view(static_cast<const char*>(bytes), size), signature);
    ::munmap(bytes, size);
    return ok;
}

std::optional<fs::path> LinuxUpdatePackage::attach(int packageFd)
{
    const auto uuid = newSecureUpperUuid();
    if (!uuid)
        return std::nullopt;
    // Tagged with this process, so a later start can remove what a killed copy left.
    const fs::path mountPoint = tempRoot() / ("zelvo-update-" + WriterTag::ownTag() + *uuid);
    // mkdir fails if the name already exists, so the folder is certainly new, and mode 0700 keeps
    // other users out while it is being filled.
    if (::mkdir(mountPoint.c_str(), 0700) != 0)
        return std::nullopt;
    if (!unpack(packageFd, mountPoint, Caps{m_options.maxUnpackedBytes, m_options.maxEntries})) {
        detach(mountPoint);
        return std::nullopt;
    }
    return mountPoint;
}

void LinuxUpdatePackage::detach(const fs::path& mountPoint)
{
    std::error_code ec;
    fs::remove_all(mountPoint, ec);
}

// A link in place of the folder gives none. The identifier is required, but a missing or
// non-string version only leaves that field empty, so callers must handle its absence.
std::optional<UpdatePackage::FolderInfo> LinuxUpdatePackage::folderInfo(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return std::nullopt;
    const auto seal = readRegularFile(folder / sealPath, maxSealBytes);
    if (!seal)
        return std::nullopt;
    // With exceptions turned off, bad JSON yields a discarded value, which is_object() then
    // rejects.
    const auto doc = nlohmann::json::parse(*seal, nullptr, false);
    if (!doc.is_object() || !doc.contains("identifier") || !doc["identifier"].is_string())
        return std::nullopt;
    FolderInfo info{doc["identifier"].get<std::string>(), std::nullopt};
    if (doc.contains("version") && doc["version"].is_string())
        info.version = doc["version"].get<std::string>();
    return info;
}

// Works in two stages: the signature over the seal's exact bytes, then a comparison of the seal
// with the disk in both directions. The walk finds added or changed items, and the counts at the
// end find missing ones.
bool LinuxUpdatePackage::verifySignature(const fs::path& bundle, std::string_view identifier)
{
    const auto key = fromHex(m_options.publicKeyHex);
    if (!key || key->size() != 32)
        return false;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(bundle, ec)))
        return false;
    const auto seal = readRegularFile(bundle / sealPath, maxSealBytes);
    const auto signature = readRegularFile(bundle / signaturePath, 64);
    // The signature is checked before the seal is parsed, so only JSON signed with the key reaches
    // the code below.
    if (!seal || !signature || !verifyEd25519(*key, *seal, *signature))
        return false;

    std::map<std::string, std::pair<std::string, bool>> files; // digest, executable
    std::map<std::string, std::string> links;
    // A missing key, a wrong type and bad syntax all throw nlohmann exceptions, so each ends as a
    // failed check. "links" alone may be absent.
    try {
        const auto doc = nlohmann::json::parse(*seal);
        if (doc.at("identifier").get<std::string>() != identifier)
            return false;
        for (const auto& [path, info] : doc.at("files").items())
            files[path] = {info.at("sha256").get<std::string>(), info.at("exec").get<bool>()};
        if (doc.contains("links"))
            for (const auto& [path, target] : doc.at("links").items())
                links[path] = target.get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return false;
    }

    size_t seenFiles = 0, seenLinks = 0;
    fs::recursive_directory_iterator it(bundle, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string rel = path.lexically_relative(bundle).generic_string();
        // These two cannot be listed in the seal: it cannot hold its own digest, and the signature
        // is made after it. writeSeal leaves out the same two.
        if (rel == sealPath || rel == signaturePath)
            continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return false;
        // Folders have no record in the seal; the walk continues into them and judges what they
        // contain.
        if (S_ISDIR(st.st_mode))
            continue;
        if (S_ISREG(st.st_mode)) {
            auto found = files.find(rel);
            const auto digest = hashRegularFile(path);
            // The path must be listed, the digest equal, and the executable flag the same in both
            // directions: a program that lost its flag fails just like a data file that gained
            // one.
            if (found == files.end() || !digest || *digest != found->second.first
                || ((st.st_mode & S_IXUSR) != 0) != found->second.second)
                return false;
            ++seenFiles;
        } else if (S_ISLNK(st.st_mode)) {
            auto found = links.find(rel);
            std::error_code linkError;
            // The link's text is compared, not what it leads to, so a link is never followed here.
            const fs::path target = fs::read_symlink(path, linkError);
            if (found == links.end() || linkError || target.string() != found->second)
                return false;
            ++seenLinks;
        } else {
            return false;
        }
    }
    // Each path is visited once and had to match a record, so equal counts mean that nothing
    // listed is missing. If the seal lists 3 files and the disk holds 2, then 2 != 3 fails. `ec`
    // is included because a walk cut short by an error proves nothing.
    return !ec && seenFiles == files.size() && seenLinks == links.size();
}

// Counterpart of verifySignature: records the bundle as it is on disk, so contents, flags and
// links must be final before the call. Any later change makes the check fail.
bool LinuxUpdatePackage::writeSeal(const fs::path& bundle, std::string_view identifier,
                                   const std::optional<std::string>& version,
                                   const std::function<std::string(const std::string&)>& sign)
{
    nlohmann::json files = nlohmann::json::object(), links = nlohmann::json::object();
    std::error_code ec;
    fs::recursive_directory_iterator it(bundle, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(bundle).generic_string();
        if (rel == sealPath || rel == signaturePath)
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode)) {
            links[rel] = fs::read_symlink(it->path(), ec).string();
        } else if (S_ISREG(st.st_mode)) {
            const auto digest = hashRegularFile(it->path());
            if (!digest)
                return false;
            files[rel] = {{"sha256", *digest}, {"exec", (st.st_mode & S_IXUSR) != 0}};
        } else if (!S_ISDIR(st.st_mode)) {
            // verifySignature rejects anything that is not a file, link or folder, so such a
            // bundle is not sealed at all.
            return false;
        }
    }
    if (ec)
        return false;
    nlohmann::json doc{{"identifier", identifier}, {"files", files}, {"links", links}};
    if (version)
        doc["version"] = *version;
    const std::string seal = doc.dump(1);
    // `sign` receives the same string that is written to disk, because verification runs over the
    // file's bytes; another layout of equal JSON would not match. It is called only after the seal
    // has been written.
    return jsonfile_detail::writeAtomically(bundle / sealPath, seal)
        && jsonfile_detail::writeAtomically(bundle / signaturePath, sign(seal));
}

std::optional<fs::path> LinuxUpdatePackage::makeStagingFolder(const fs::path& installed)
{
    // A sibling of the installed item, because a rename cannot cross file systems. For
    // "<prefix>/lib/zelvo-riredarede" the folder becomes "<prefix>/lib/.zelvo-update-", the tag
    // and six characters that mkdtemp writes over the X's in place. mkdtemp creates it with mode
    // 0700.
    std::string pattern = (installed.parent_path() / (".zelvo-update-" + WriterTag::ownTag() + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return fs::path(pattern);
}

bool LinuxUpdatePackage::copyBundle(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // Looks at the path itself, so even a dangling link counts as existing. Copying onto an
    // existing folder would mix old and new files.
    if (fs::exists(fs::symlink_status(to, ec)))
        return false;
    // Without copy_symlinks the links would be followed and their targets copied, and the result
    // would no longer match the seal. A partial copy is left for the caller to remove.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return !ec && fixModes(to);
}

// Returns 0 or the errno value, so that replaceItem can tell an unsupported exchange from a real
// failure. An exchange needs both paths to exist.
int LinuxUpdatePackage::renameItem(const fs::path& from, const fs::path& to, bool exchange)
{
    const int r = exchange ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE)
                           : ::rename(from.c_str(), to.c_str());
    return r == 0 ? 0 : errno;
}

bool LinuxUpdatePackage::replaceItem(const fs::path& installed, const fs::path& staged)
{
    // Swap in one step where the file system can; the old bundle then sits at the staged path.
    const int swapped = renameItem(staged, installed, true);
    if (swapped == 0)
        return true;
    // These three codes mean that the kernel or file system offers no exchange. Any other error,
    // such as EACCES, is final, and nothing has been moved at this point.
    if (swapped != EINVAL && swapped != ENOSYS && swapped != EOPNOTSUPP)
        return false;
    // Otherwise move the old one aside first and put it back when the new one cannot take its place.
    const fs::path aside = staged.parent_path() / ".previous";
    if (renameItem(installed, aside, false) != 0)
        return false;
    if (renameItem(staged, installed, false) != 0) {
        renameItem(aside, installed, false);
        return false;
    }
    return true;
}

// Accepts either a program file, such as an AppImage, or an application folder, in which it looks
// for executableName. Gives none unless this user may execute the result.
std::optional<fs::path> LinuxUpdatePackage::executableOf(const fs::path& given)
{
    std::error_code ec;
    // Absolute, so the shell never takes it for an option or looks it up on the search path.
    const fs::path app = fs::absolute(given, ec);
    if (ec)
        return std::nullopt;
    const auto status = fs::status(app, ec);
    if (fs::is_regular_file(status))
        return ::access(app.c_str(), X_OK) == 0 ? std::optional(app) : std::nullopt;
    if (!fs::is_directory(status))
        return std::nullopt;
    const fs::path exe = app / UpdateInstaller::executableName;
    if (!fs::is_regular_file(fs::status(exe, ec)) || ::access(exe.c_str(), X_OK) != 0)
        return std::nullopt;
    // A link in the program's place must not lead out of the folder.
    const fs::path realApp = fs::canonical(app, ec);
    if (ec)
        return std::nullopt;
    const fs::path realExe = fs::canonical(exe, ec);
    // Compares path components, not characters: for the folder /opt/app, the program /opt/app/run
    // passes, while /opt/app2/run fails although the text begins alike. Both sides are resolved
    // first so that links cannot distort the comparison.
    if (ec || std::mismatch(realApp.begin(), realApp.end(), realExe.begin(), realExe.end()).first != realApp.end())
        return std::nullopt;
    return exe;
}

bool LinuxUpdatePackage::startAfterExit(pid_t pid, const std::vector<std::string>& argv)
{
    // For kill, 0 and negative numbers stand for process groups rather than one process, so the
    // wait would watch the wrong thing.
    if (argv.empty() || pid <= 0)
        return false;
    // After `sh -c script`, the first argument becomes $0 and the rest become "$@": pid 4711 with
    // {"/opt/app/run"} polls 4711 every 0.2 seconds, then runs /opt/app/run. Paths travel as
    // arguments and not as script text, so spaces and quotes in them have no effect. exec replaces
    // the shell, leaving no helper behind.
    static const char* script = "while /bin/kill -0 \"$0\" 2>/dev/null; do /bin/sleep 0.2; done; exec \"$@\"";
    // A session of its own: the helper and the new copy outlive us, start like any launch (no
    // signal left ignored or blocked) and hold nothing of ours open.
    Spawn::Options options;
    options.program = "/bin/sh";
    options.argv0 = "sh";
    options.args = {"-c", script, std::to_string(pid)};
    options.args.insert(options.args.end(), argv.begin(), argv.end());
    return Spawn::startDetached(std::move(options)).ok();
}

// The program is looked up now, while this process still runs, so a missing or unsuitable one is
// reported as false instead of failing unseen in the helper. True means only that the helper was
// started.
bool LinuxUpdatePackage::relaunchAfterExit(pid_t pid, const fs::path& app)
{
    const auto exe = executableOf(app);
    return exe && startAfterExit(pid, {exe->string()});
}

} // namespace zelvo::platform
