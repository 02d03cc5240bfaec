/*
 * Builds the update packages that tests feed to the updater: an application folder, its signed
 * seal and a gzip'ed tar of the result. A folder is written first, then sealed with a key
 * generated for the test, and archived last, since a later change to its files would no longer
 * match the seal. Archives can also be written from hand-made entries, without any folder on disk.
 */
#include "UpdateTestSupport.h"

#include "TestEnv.h"

#include "update/UpdatePackageLinux.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zelvo::test {

namespace fs = std::filesystem;

// Replaces an existing file. The temporary stream closes at the end of its statement, so the bytes
// are on file before the mode is set, and the explicit mode makes the result independent of the
// umask.
void writeFile(const fs::path& path, const std::string& bytes, bool executable)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

namespace {

std::string hex(const unsigned char* data, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        // Two digits and the terminating null; byte 10 becomes "0a".
        char two[3];
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out;
}

} // namespace

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Sets `length` to 32 for SHA-256, so the result has 64 lower-case digits although the buffer
    // has room for longer digests.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return hex(digest, length);
}

// Defined here so the header needs no OpenSSL types; the destructor is in this file too because
// `unique_ptr` needs the complete type to delete it.
struct SigningKey::Key {
    EVP_PKEY* pkey = nullptr;
};

SigningKey::SigningKey() : m_key(std::make_unique<Key>())
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                   &EVP_PKEY_CTX_free);
    // `pkey` starts as null, which makes the key generation allocate the key; the destructor frees
    // it.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &m_key->pkey) != 1)
        throw std::runtime_error("key generation failed");
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(m_key->pkey, raw, &length);
    m_publicHex = hex(raw, length);
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(m_key->pkey);
}

// Ed25519 takes no separate digest and signs the whole message in one call, hence the null digest
// type. The result is 64 raw bytes, not hex, and may contain null bytes.
std::string SigningKey::sign(const std::string& message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t length = sizeof signature;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key->pkey) != 1
        || EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size())
            != 1)
        throw std::runtime_error("signing failed");
    return std::string(reinterpret_cast<char*>(signature), length);
}

void TestBundle::write(const fs::path& bundle) const
{
    writeFile(bundle / executableName, executableText, true);
    writeFile(bundle / "share/payload.txt", payload);
    // The target is relative to the link's own folder, so it still resolves after the bundle is
    // moved or unpacked elsewhere. Creating a link that exists throws, so each bundle needs a
    // fresh folder.
    fs::create_symlink("payload.txt", bundle / "share/current.txt");
    if (appImage)
        writeFile(bundle / "zelvo-riredarede.AppImage", *appImage, true);
}

void sealBundle(const fs::path& bundle, const SigningKey& key, const std::string& identifier,
                const std::optional<std::string>& version)
{
    if (!platform::LinuxUpdatePackage::writeSeal(bundle, identifier, version,
                                                 [&](const std::string& seal) { return key.sign(seal); }))
        throw std::runtime_error("cannot seal " + bundle.string());
}

// The seal has to come after the last file is written, as it covers the folder's contents.
void writeSealed(const TestBundle& bundle, const fs::path& at, const SigningKey& key)
{
    bundle.write(at);
    sealBundle(at, key, bundle.identifier, bundle.shortVersion);
}

// Entries keep their given order, and names and link targets go in unchecked, so a test can
// produce paths an honest archive would not have.
void writeArchive(const fs::path& path, const std::vector<ArchiveEntry>& entries)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write archive");
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.type) {
        case ArchiveEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A tar header carries the size ahead of the data, so it must be known before the
            // header is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case ArchiveEntry::Type::directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.c_str());
            break;
        case ArchiveEntry::Type::hardlink:
            // A hard link is a regular entry that names its target; it carries no data of its own,
            // even if `data` is filled.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.linkTarget.c_str());
            break;
        case ArchiveEntry::Type::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer.get(), entry);
        if (e.type == ArchiveEntry::Type::file && !e.data.empty())
            archive_write_data(writer.get(), e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer.get());
}

std::vector<ArchiveEntry> folderEntries(const fs::path& root)
{
    std::vector<ArchiveEntry> entries;
    // Does not descend into linked folders, and the order of entries is unspecified. The root
    // itself gets no entry.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ArchiveEntry e;
        // For root `/a`, the file `/a/share/payload.txt` becomes `share/payload.txt`.
        e.name = entry.path().lexically_relative(root).generic_string();
        e.mode = static_cast<int>(fs::symlink_status(entry.path()).permissions() & fs::perms::mask);
        // Links are tested first because `is_directory()` follows them and would turn a link to a
        // folder into a folder.
        if (entry.is_symlink()) {
            e.type = ArchiveEntry::Type::symlink;
            e.linkTarget = fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            e.type = ArchiveEntry::Type::directory;
        } else {
            e.data = readText(entry.path());
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

void archiveFolder(const fs::path& root, const fs::path& archive)
{
    // The entries are read in full before the archive is opened, so a new archive placed under
    // `root` does not include itself.
    writeArchive(archive, folderEntries(root));
}

} // namespace zelvo::test
