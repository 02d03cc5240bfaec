/*
 * Takes an update from a signed archive to the replaced application and its restart, inside
 * temporary folders. prepare checks the digest and the archive's detached signature, opens the
 * package, judges the bundle and stages a copy beside the installed application; install then
 * swaps in the path that prepare returned and removes the staging folder. The relaunch functions
 * wait for a process to end before they start a program. The fixture puts a TestPackage in place
 * through UpdatePackage::Scoped, so UpdateInstaller's static functions work on a backend whose
 * copy and rename steps a test can disturb. After a failure the tests look for the exact reason,
 * for leftovers in both folders and for an untouched old application.
 */
#include "MessyParent.h"
#include "Patience.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "UpdateTestSupport.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePackageLinux.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

using namespace zelvo;
using namespace zelvo::test;
using Failure = UpdateInstaller::Failure;
using platform::LinuxUpdatePackage;
using platform::UpdatePackage;
namespace fs = std::filesystem;

namespace {

const std::string kApp(UpdateInstaller::appName);

// A Linux backend with the test's key and temporary folder; hooks let a test break one step.
class TestPackage : public LinuxUpdatePackage {
public:
    using LinuxUpdatePackage::LinuxUpdatePackage;
    // Runs after the real copy has succeeded and gets the source and the destination. It may alter
    // the copy, and returning false makes the whole step count as failed.
    std::function<bool(const fs::path&, const fs::path&)> afterCopy;
    // Runs before the real rename. A returned number is passed on as that step's error code and
    // nothing is moved; an empty result lets the rename go ahead. The last argument says whether
    // two items are to be exchanged in one step.
    std::function<std::optional<int>(const fs::path&, const fs::path&, bool)> onRename;

    bool copyBundle(const fs::path& from, const fs::path& to) override
    {
        return LinuxUpdatePackage::copyBundle(from, to) && (!afterCopy || afterCopy(from, to));
    }

protected:
    int renameItem(const fs::path& from, const fs::path& to, bool exchange) override
    {
        if (onRename)
            if (auto forced = onRename(from, to, exchange))
                return *forced;
        return LinuxUpdatePackage::renameItem(from, to, exchange);
    }
};

// The error code keeps a missing folder from throwing, so it gives the same empty list as an empty
// one. Directory order is unspecified, hence the sort before lists are compared.
std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UpdateInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(temp());
        fs::create_directories(applications());
        // The backend gets only the public half of the test key, so nothing sealed or signed with
        // another key can pass.
        backend = std::make_shared<TestPackage>(LinuxUpdatePackage::Options{key.publicHex(), temp()});
        guard.emplace(backend);
        TestBundle old;
        // Lower than the 2.1.0 that the test packages carry, and with a payload of its own, so a
        // look at one file tells which version is in place.
        old.shortVersion = "2.0.0";
        old.payload = "old version";
        writeSealed(old, installed(), key);
    }

    fs::path temp() const { return dir / "tmp"; }
    fs::path applications() const { return dir / "Applications"; }
    fs::path installed() const { return applications() / kApp; }

    // A package holding `bundle` at its top, sealed with `signer` for `sealIdentifier` (the bundle's own by default).
    fs::path package(const TestBundle& bundle, const SigningKey* signer = nullptr,
                     std::optional<std::string> sealIdentifier = std::nullopt,
                     const std::function<void(const fs::path&)>& afterSealing = {})
    {
        // The counter gives each package its own content folder and archive, so one test can build
        // many of them and use them side by side.
        const fs::path root = dir / ("content-" + std::to_string(++count));
        bundle.write(root / kApp);
        if (signer)
            sealBundle(root / kApp, *signer, sealIdentifier.value_or(bundle.identifier), bundle.shortVersion);
        // The hook runs after sealing but before packing and signing. The archive's own signature
        // is therefore valid, and only the seal inside can give the change away.
        if (afterSealing)
            afterSealing(root / kApp);
        const fs::path file = dir / ("package-" + std::to_string(count) + ".tar.gz");
        archiveFolder(root, file);
        // The outer signature comes from the fixture's key even when the seal is missing or made
        // by a stranger, so that the package gets as far as the checks on the bundle.
        return signedBy(key, file);
    }

    // Writes the detached signature of `file` made with `signer` beside it, as a release does.
    static fs::path signedBy(const SigningKey& signer, const fs::path& file)
    {
        // The signature covers the file's bytes at this moment and replaces an earlier one, so an
        // archive that is written anew has to be signed again.
        writeFile(file.string() + ".sig", signer.sign(readText(file)));
        return file;
    }

    Fallible<fs::path, Failure> prepare(const fs::path& file, std::string_view version = "2.1.0")
    {
        // The digest is computed from the file itself and thus matches, which lets a test reach
        // the later checks. Wrong digests are passed to UpdateInstaller::prepare directly.
        return UpdateInstaller::prepare(file, sha256Hex(readText(file)), version, installed());
    }

    void expectOldAppWhole()
    {
        // The payload shows that the old version is still there; the seal check then covers the
        // rest, since an added, missing or altered file would make it fail.
        EXPECT_EQ(readText(installed() / "share/payload.txt"), "old version");
        EXPECT_TRUE(backend->verifySignature(installed(), "com.zelvo.riredarede"));
    }

    TempDir dir;
    SigningKey key;
    std::shared_ptr<TestPackage> backend;
    // Declared after dir and backend and so destroyed before them: the backend is taken out of use
    // while its temporary folder still exists.
    std::optional<UpdatePackage::Scoped> guard;
    int count = 0;
};

} // namespace

TEST_F(UpdateInstall, Sha256OfFile)
{
    writeFile(dir / "f", "abc");
    // The well-known SHA-256 value for "abc", in lower-case hexadecimal. A missing file gives no
    // digest, rather than the digest of empty input.
    EXPECT_EQ(UpdateInstaller::sha256(dir / "f"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(UpdateInstaller::sha256(dir / "missing"), std::nullopt);
}

TEST_F(UpdateInstall, PrepareStagesAVerifiedBundle)
{
    const fs::path file = package(TestBundle{}, &key);
    const std::string upper = [&] {
        std::string d = sha256Hex(readText(file));
        for (auto& c : d)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return d;
    }();
    // Three loose spellings at once: capitals in the digest, "2.1" for a bundle marked 2.1.0, and
    // a slash at the end of the target. With that slash a path has an empty filename and its
    // parent is the application itself, so taking the parent without trimming would stage inside
    // the old bundle.
    auto staged = UpdateInstaller::prepare(file, upper, "2.1", installed().string() + "/");
    ASSERT_TRUE(staged.ok()) << int(staged.error());
    EXPECT_EQ(staged.value().filename(), kApp);
    // The staged bundle lies in a folder of its own directly below the applications folder. That
    // keeps it on the same file system, where a rename can move it into place.
    EXPECT_EQ(staged.value().parent_path().parent_path(), applications());
    EXPECT_EQ(readText(staged.value() / "share/payload.txt"), "resources of this version");
    // The copy has to keep a link as a link. Following it would leave a plain file where the seal
    // lists a link.
    EXPECT_TRUE(fs::is_symlink(staged.value() / "share/current.txt"));
    EXPECT_EQ(fs::status(staged.value() / "zelvo-riredarede").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_TRUE(entriesOf(temp()).empty()) << "the opened package is closed again";
    expectOldAppWhole();
}

TEST_F(UpdateInstall, PrepareRefusesWhatFailsACheck)
{
    // Its signatures are well formed but belong to a key the backend doesn't know.
    SigningKey stranger;
    TestBundle good;
    auto with = [&](auto change) {
        TestBundle b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        fs::path file;
        std::string version;
        Failure expected;
    };
    // The same bytes are written twice, signed here and unsigned below. Signed, they get as far as
    // being opened and fail with mount; unsigned, they fail earlier with signature, which fixes
    // the order of the two steps.
    writeFile(dir / "not-an-archive.tar.gz", std::string(5000, 'x'));
    signedBy(key, dir / "not-an-archive.tar.gz");
    writeFile(dir / "unsigned-garbage.tar.gz", std::string(5000, 'x'));
    writeArchive(dir / "nested.tar.gz", {{.name = "folder/" + kApp + "/seal.json", .data = "x"}});
    signedBy(key, dir / "nested.tar.gz");
    const auto withoutSignature = [&] {
        const fs::path file = package(good, &key);
        fs::remove(file.string() + ".sig");
        return file;
    };
    // package() has already signed the archive with the right key; signing once more overwrites
    // that signature.
    const auto archiveSignedBy = [&](const SigningKey& signer) { return signedBy(signer, package(good, &key)); };
    // The borrowed signature is genuine and from the right key, but it covers the bytes of another
    // archive. It shows that a signature is tied to its file and not just to its maker.
    const auto othersSignature = [&] {
        const fs::path file = package(good, &key);
        const fs::path other = package(with([](TestBundle& b) { b.payload = "another release"; }), &key);
        fs::copy_file(other.string() + ".sig", file.string() + ".sig", fs::copy_options::overwrite_existing);
        return file;
    };
    // The expected values divide the causes: mount when a signed file can't be opened as a
    // package, badBundle when no proper bundle with our identifier is found in it, version when
    // the number is missing, unreadable or different, and signature when the archive or the sealed
    // content doesn't match what was signed. All packages are built before the loop starts.
    const std::vector<Case> cases{
        {"not a package", dir / "not-an-archive.tar.gz", "2.1.0", Failure::mount},
        // The signature comes before anything reads the archive.
        {"not a package and not signed", dir / "unsigned-garbage.tar.gz", "2.1.0", Failure::signature},
        {"package without its signature", withoutSignature(), "2.1.0", Failure::signature},
        {"package signed by another key", archiveSignedBy(stranger), "2.1.0", Failure::signature},
        {"signature of another package", othersSignature(), "2.1.0", Failure::signature},
        {"no bundle at the top", dir / "nested.tar.gz", "2.1.0", Failure::badBundle},
        {"other identifier", package(with([](TestBundle& b) { b.identifier = "com.other.app"; }), &key), "2.1.0", Failure::badBundle},
        {"newer bundle version", package(good, &key), "2.1.1", Failure::version},
        {"no bundle version", package(with([](TestBundle& b) { b.shortVersion.reset(); }), &key), "2.1.0", Failure::version},
        {"bundle version not dotted integers", package(with([](TestBundle& b) { b.shortVersion = "2.1-beta"; }), &key), "2.1.0", Failure::version},
        {"expected version not dotted integers", package(good, &key), "next", Failure::version},
        // Without a seal nothing names the folder.
        {"unsigned", package(good), "2.1.0", Failure::badBundle},
        {"without the program", package(good, &key, std::nullopt, [](const fs::path& b) {
             fs::remove(b / "zelvo-riredarede");
         }), "2.1.0", Failure::badBundle},
        {"signed by another key", package(good, &stranger), "2.1.0", Failure::signature},
        {"seal for another identifier", package(good, &key, "com.other.app"), "2.1.0", Failure::badBundle},
        {"file changed after signing", package(good, &key, std::nullopt, [](const fs::path& b) {
             writeFile(b / "share/payload.txt", "changed");
         }), "2.1.0", Failure::signature},
        {"file added after signing", package(good, &key, std::nullopt, [](const fs::path& b) {
             // No entry of the seal names this file. Checking only the files the seal lists would
             // miss it, so the verifier has to compare the folder with the seal in both
             // directions.
             writeFile(b / "share/extra.txt", "more");
         }), "2.1.0", Failure::signature},
        {"file removed after signing", package(good, &key, std::nullopt, [](const fs::path& b) {
             fs::remove(b / "share/payload.txt");
         }), "2.1.0", Failure::signature},
        {"link removed after signing", package(good, &key, std::nullopt, [](const fs::path& b) {
             fs::remove(b / "share/current.txt");
         }), "2.1.0", Failure::signature},
        {"link retargeted after signing", package(good, &key, std::nullopt, [](const fs::path& b) {
             // remove deletes the link and not what it points to. It has to come first, since
             // create_symlink fails on an existing name.
             fs::remove(b / "share/current.txt");
             fs::create_symlink("/etc/passwd", b / "share/current.txt");
         }), "2.1.0", Failure::signature},
        {"executable bit changed after signing", package(good, &key, std::nullopt, [](const fs::path& b) {
             // The content and its digest stay the same; only the executable flag recorded in the
             // seal no longer fits.
             fs::permissions(b / "share/payload.txt", fs::perms(0755));
         }), "2.1.0", Failure::signature},
    };
    for (const auto& c : cases) {
        auto r = prepare(c.file, c.version);
        // ASSERT here, because asking for the error makes sense only when there is one.
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.expected) << c.name;
        EXPECT_TRUE(entriesOf(temp()).empty()) << c.name << ": package left open";
        EXPECT_EQ(entriesOf(applications()), std::vector<std::string>{kApp}) << c.name << ": staging left behind";
    }
    auto wrongDigest = UpdateInstaller::prepare(package(good, &key), std::string(64, '0'), "2.1.0", installed());
    EXPECT_EQ(wrongDigest.error(), Failure::checksum);
    // A file that isn't there has no digest to compare and is reported as a checksum failure, not
    // as a reason of its own.
    EXPECT_EQ(UpdateInstaller::prepare(dir / "missing.tar.gz", std::string(64, '0'), "2.1.0", installed()).error(),
              Failure::checksum);
    expectOldAppWhole();
}

TEST_F(UpdateInstall, UnpackingStaysInsideItsFolder)
{
    // Should stay empty throughout: an entry that ends up here has left the folder the package is
    // unpacked into.
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    using T = ArchiveEntry::Type;
    // In "through a link" the first entry places a link under the bundle's name and the second
    // would be written through it, though neither name looks odd by itself. Links are allowed as
    // such, so the unpacking has to watch what it writes through and not just the names.
    const std::vector<std::pair<const char*, std::vector<ArchiveEntry>>> archives{
        {"dot-dot", {{.name = kApp + "/../../outside/evil", .data = "x"}}},
        {"absolute", {{.name = (outside / "evil").string(), .data = "x"}}},
        {"through a link", {{.name = kApp, .type = T::symlink, .linkTarget = outside.string()},
                            {.name = kApp + "/evil", .data = "x"}}},
        {"hard link", {{.name = kApp + "/evil", .type = T::hardlink, .linkTarget = (outside / "target").string()}}},
        {"fifo", {{.name = kApp + "/pipe", .type = T::fifo}}},
        {"set-uid bit dropped, still unsigned", {{.name = kApp + "/zelvo-riredarede", .data = "x", .mode = 04755}}},
        {"empty", {}},
    };
    for (const auto& [name, entries] : archives) {
        // Signed by the maker, so that the unpacking itself is what is tried.
        const fs::path file = dir / "evil.tar.gz";
        writeArchive(file, entries);
        signedBy(key, file);
        auto r = prepare(file);
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_TRUE(entriesOf(outside).empty()) << name;
        EXPECT_TRUE(entriesOf(temp()).empty()) << name;
    }
    // The set-uid archive unpacks (and is refused later); its mode must not carry the bit.
    writeArchive(dir / "suid.tar.gz", {{.name = "f", .data = "x", .mode = 04755},
                                        {.name = "closed", .type = ArchiveEntry::Type::directory, .mode = 0},
                                        {.name = "closed/g", .data = "y", .mode = 0}});
    // attach takes an open descriptor, and the caller keeps it. It can be closed right after the
    // call, because the content has been unpacked by then and is read from the folder.
    const int fd = ::open((dir / "suid.tar.gz").c_str(), O_RDONLY);
    auto mount = backend->attach(fd);
    ::close(fd);
    ASSERT_TRUE(mount);
    struct stat st {};
    ASSERT_EQ(::stat((*mount / "f").c_str(), &st), 0);
    // 07000 covers the set-uid, set-gid and sticky bits. The archive asks for 04755, and only the
    // ordinary permissions may survive.
    EXPECT_EQ(st.st_mode & 07000, 0u);
    EXPECT_EQ(st.st_mode & 0700, 0700u);
    struct stat folder {};
    ::stat(mount->c_str(), &folder);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "private folder";
    EXPECT_EQ(mount->filename().string().rfind("zelvo-update-", 0), 0u);
    // The archive gives this folder mode 0. Unless the owner's bits are added, an ordinary user
    // could neither write "closed/g" into it nor clear it away in detach.
    EXPECT_EQ(fs::status(*mount / "closed").permissions() & fs::perms::owner_all, fs::perms::owner_all);
    EXPECT_EQ(readText(*mount / "closed/g"), "y");
    // Each successful attach needs its detach, which removes the unpacked folder.
    backend->detach(*mount);
    EXPECT_FALSE(fs::exists(*mount));
}

// A release packed with loose modes (everything 0777) installs with the fixed ones under a
// permissive umask: folders and executables 0755, every other file 0644.
TEST_F(UpdateInstall, ModesNeverComeFromTheArchive)
{
    const fs::path root = dir / "loose";
    writeSealed(TestBundle{}, root / kApp, key);
    // Everything writable by everybody; executable where the seal says so.
    std::vector<ArchiveEntry> entries = folderEntries(root);
    // The condition groups as (file and not the program) ? 0666 : 0777. The executable bit has to
    // go on agreeing with the seal, or the package would be refused before its modes could be
    // looked at.
    for (ArchiveEntry& e : entries)
        e.mode = e.type == ArchiveEntry::Type::file && e.name != kApp + "/zelvo-riredarede" ? 0666 : 0777;
    const fs::path file = dir / "loose.tar.gz";
    writeArchive(file, entries);
    signedBy(key, file);

    // The umask belongs to the whole process, so it is put back right after the call and before an
    // ASSERT can leave the test. With a usual value like 022 the system would clear the write bits
    // itself and the test would prove nothing.
    const mode_t previous = ::umask(0);
    auto staged = prepare(file);
    ::umask(previous);
    ASSERT_TRUE(staged.ok()) << int(staged.error());
    std::map<std::string, mode_t> modes;
    for (const auto& entry : fs::recursive_directory_iterator(staged.value())) {
        // lstat looks at a link itself instead of its target. Links are then left out, because on
        // Linux their own mode has no effect.
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        if (!S_ISLNK(st.st_mode))
            modes[entry.path().lexically_relative(staged.value()).generic_string()] = st.st_mode & 07777;
    }
    EXPECT_EQ(modes.at("share"), 0755u);
    EXPECT_EQ(modes.at("zelvo-riredarede"), 0755u);
    EXPECT_EQ(modes.at("seal.json"), 0644u);
    EXPECT_EQ(modes.at("share/payload.txt"), 0644u);
    for (const auto& [name, mode] : modes)
        EXPECT_EQ(mode & 022, 0u) << name << " is writable by others";
}

// Unpacking stops at the build's caps on bytes and entries; nothing is left behind.
TEST_F(UpdateInstall, UnpackingIsCapped)
{
    // The two numbers are the caps for this backend: 1000 unpacked bytes and 5 entries per
    // package.
    auto capped = std::make_shared<TestPackage>(LinuxUpdatePackage::Options{key.publicHex(), temp(), 1000, 5});
    UpdatePackage::Scoped scoped(capped);
    const auto open = [&](const std::vector<ArchiveEntry>& entries) {
        const fs::path file = dir / "capped.tar.gz";
        writeArchive(file, entries);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        auto mount = capped->attach(fd);
        ::close(fd);
        // An opened package has to be closed again here, or the later look at the temporary folder
        // would find it.
        if (mount)
            capped->detach(*mount);
        return mount.has_value();
    };
    using T = ArchiveEntry::Type;
    // The byte cap counts all entries together and is inclusive: 600 + 400 = 1000 passes, while
    // 600 + 401 = 1001 below is refused, although no single file comes near the cap.
    EXPECT_TRUE(open({{.name = "a", .data = std::string(600, 'a')}, {.name = "b", .data = std::string(400, 'b')}}));
    // A thousand zero bytes compress to almost nothing; one more byte is refused all the same.
    EXPECT_FALSE(open({{.name = "a", .data = std::string(600, '\0')}, {.name = "b", .data = std::string(401, '\0')}}));
    // Folders count as entries: "d" and four files make five and pass, and a fifth file makes six.
    // These files are empty, so the byte cap plays no part.
    EXPECT_TRUE(open({{.name = "d", .type = T::directory}, {.name = "d/1"}, {.name = "d/2"}, {.name = "d/3"}, {.name = "d/4"}}));
    EXPECT_FALSE(open({{.name = "d", .type = T::directory}, {.name = "d/1"}, {.name = "d/2"}, {.name = "d/3"}, {.name = "d/4"},
        {.name = "d/5"}}));
    EXPECT_TRUE(entriesOf(temp()).empty());
    // Through prepare the refused package is one that cannot be opened.
    const fs::path big = package(TestBundle{.payload = std::string(2000, 'p')}, &key);
    EXPECT_EQ(prepare(big).error(), Failure::mount);
    EXPECT_TRUE(entriesOf(temp()).empty());
}

// The verifier reads the seal format itself: a seal written by hand passes, and so does its
// check of the signed links (one removed after signing is refused).
TEST_F(UpdateInstall, SealWrittenByHandFromTheFormat)
{
    const fs::path bundle = dir / "hand" / kApp;
    writeFile(bundle / "share/notes.txt", "notes");
    writeFile(bundle / "zelvo-riredarede", "#!/bin/sh\n", true);
    fs::create_symlink("zelvo-riredarede", bundle / "current");
    // The spacing is irregular, and "exec" comes before "sha256" in one entry and after it in the
    // other. The verifier has to read this as JSON and can't rely on one fixed layout.
    const std::string seal = "{ \"files\": {\n"
                             "    \"zelvo-riredarede\": {\"exec\": true, \"sha256\": \"" + sha256Hex("#!/bin/sh\n") + "\"},\n"
                             "    \"share/notes.txt\": {\"sha256\": \"" + sha256Hex("notes") + "\", \"exec\": false} },\n"
                             "  \"links\": {\"current\": \"zelvo-riredarede\"},\n"
                             "  \"version\": \"2.1.0\",\n"
                             "  \"identifier\": \"com.zelvo.riredarede\" }\n";
    writeFile(bundle / "seal.json", seal);
    // The signature covers the exact bytes of seal.json, so the same string has to be written and
    // signed; the same JSON with other spacing would need a new signature.
    writeFile(bundle / "seal.sig", key.sign(seal));
    EXPECT_TRUE(backend->verifySignature(bundle, "com.zelvo.riredarede"));
    // A genuine seal isn't enough: it also has to name the identifier the caller asks for.
    EXPECT_FALSE(backend->verifySignature(bundle, "com.other.app"));
    const auto info = backend->folderInfo(bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->identifier, "com.zelvo.riredarede");
    EXPECT_EQ(info->version, "2.1.0");

    // From here on each step builds on the state the last one left. The link is removed, pointed
    // elsewhere and then restored, and the check passing again shows that nothing but the link was
    // the cause.
    fs::remove(bundle / "current");
    EXPECT_FALSE(backend->verifySignature(bundle, "com.zelvo.riredarede")) << "a signed link removed";
    fs::create_symlink("elsewhere", bundle / "current");
    EXPECT_FALSE(backend->verifySignature(bundle, "com.zelvo.riredarede")) << "a signed link retargeted";
    fs::remove(bundle / "current");
    fs::create_symlink("zelvo-riredarede", bundle / "current");
    EXPECT_TRUE(backend->verifySignature(bundle, "com.zelvo.riredarede"));
    fs::create_symlink("zelvo-riredarede", bundle / "extra");
    EXPECT_FALSE(backend->verifySignature(bundle, "com.zelvo.riredarede")) << "a link added";
}

TEST_F(UpdateInstall, StagedCopyIsVerifiedAgain)
{
    // The opened package is intact and passes its check; only the copy beside the application is
    // damaged. The refusal can therefore come only from a second check made on the staged bundle
    // itself.
    backend->afterCopy = [](const fs::path&, const fs::path& to) {
        writeFile(to / "share/payload.txt", "damaged on the way");
        return true;
    };
    auto r = prepare(package(TestBundle{}, &key));
    EXPECT_EQ(r.error(), Failure::signature);
    // A copy that reports failure ends as install, not as signature, and the staging folder is
    // cleared away in this case too.
    backend->afterCopy = [](const fs::path&, const fs::path&) { return false; };
    EXPECT_EQ(prepare(package(TestBundle{}, &key)).error(), Failure::install);
    EXPECT_EQ(entriesOf(applications()), std::vector<std::string>{kApp});
    EXPECT_TRUE(entriesOf(temp()).empty());
    expectOldAppWhole();
}

TEST_F(UpdateInstall, UnwritableApplicationFolderIsRefusedAfterTheImageChecks)
{
    const fs::path file = package(TestBundle{}, &key);
    const std::string digest = sha256Hex(readText(file));
    // Everything the check reads stays open to others; only the application folder is closed.
    fs::permissions(dir.path(), fs::perms(0755));
    // The process without rights has to create its own folder in here for the unpacked package, so
    // this one is opened to everybody.
    fs::permissions(temp(), fs::perms(0777));
    fs::permissions(applications(), fs::perms(0555));
    const fs::path app = installed();
    // Root isn't held back by permission bits, so the closed folder means something only to a
    // process that has dropped its rights.
    EXPECT_TRUE(runUnprivileged([&] {
        if (geteuid() == 0)
            return true; // cannot drop rights: nothing to show
        auto r = UpdateInstaller::prepare(file, digest, "2.1.0", app);
        // The folder is closed for this call as well, yet the reason is version: the content of
        // the package is judged before anyone asks whether the folder can be written.
        auto bad = UpdateInstaller::prepare(file, digest, "9.9", app);
        return !r.ok() && r.error() == Failure::notWritable && !bad.ok() && bad.error() == Failure::version;
    }));
    // Gives the write permission back, because without it an ordinary user couldn't remove the
    // entries when the temporary folder is cleared.
    fs::permissions(applications(), fs::perms(0755));
    EXPECT_TRUE(entriesOf(temp()).empty());
}

// The installed folder itself given as the staged one: its folder would be taken for the staging
// folder and removed with everything beside the program. Nothing is installed and nothing goes.
TEST_F(UpdateInstall, AnInstallFromTheApplicationsOwnFolderIsRefused)
{
    writeText(applications() / "notes.txt", "the user's");
    EXPECT_EQ(UpdateInstaller::install(installed(), installed()), Failure::install);
    EXPECT_EQ(readText(installed() / "share/payload.txt"), "old version");
    EXPECT_EQ(readText(applications() / "notes.txt"), "the user's");
}

TEST_F(UpdateInstall, InstallSwapsAndCleansUp)
{
    auto staged = prepare(package(TestBundle{}, &key));
    ASSERT_TRUE(staged.ok());
    // An empty result means success; a value is the reason for a failure.
    EXPECT_EQ(UpdateInstaller::install(staged.value(), installed().string() + "/"), std::nullopt);
    EXPECT_EQ(readText(installed() / "share/payload.txt"), "resources of this version");
    EXPECT_TRUE(backend->verifySignature(installed(), "com.zelvo.riredarede"));
    EXPECT_EQ(entriesOf(applications()), std::vector<std::string>{kApp}) << "staging folder and old bundle removed";
}

// An AppImage copy: the new AppImage from the package takes the place of the file the program was
// started from, beside which it is staged; the folder it runs from (the read-only mount) is never
// written, and the new copy is started from the file.
TEST_F(UpdateInstall, AnAppImageIsReplacedByTheNewOne)
{
    const fs::path mount = dir / ".mount_ZelvoAb12";
    writeFile(mount / "usr/bin/zelvo-riredarede", "running program", true);
    // Stands in for the read-only mount, so an attempt to write there fails for an ordinary user.
    // It is opened again at the end so that the folder can be deleted.
    fs::permissions(mount, fs::perms(0555));
    const fs::path appImage = applications() / "Zelvo_Rir_Edarede-x86_64.AppImage";
    writeFile(appImage, "old AppImage", true);
    // The target names the AppImage file and not the folder the program runs from, so the staging
    // and the swap take place beside that file.
    const UpdateInstaller::Target target{UpdateInstaller::Target::Kind::appImage, appImage};
    EXPECT_TRUE(UpdateInstaller::mayReplace(target));

    const fs::path folderOnly = package(TestBundle{}, &key);
    // The same package serves a folder installation well. For an AppImage target the AppImage has
    // to be in the package, and the bundle folder isn't used in its stead.
    EXPECT_EQ(UpdateInstaller::prepare(folderOnly, sha256Hex(readText(folderOnly)), "2.1.0", target).error(),
              Failure::badBundle)
        << "a package without an AppImage";

    const fs::path file = package(TestBundle{.appImage = "new AppImage"}, &key);
    auto staged = UpdateInstaller::prepare(file, sha256Hex(readText(file)), "2.1.0", target);
    ASSERT_TRUE(staged.ok()) << int(staged.error());
    EXPECT_EQ(staged.value().parent_path().parent_path(), applications()) << "staged beside the AppImage";
    EXPECT_EQ(readText(appImage), "old AppImage");

    EXPECT_EQ(UpdateInstaller::install(staged.value(), target), std::nullopt);
    EXPECT_EQ(readText(appImage), "new AppImage");
    EXPECT_EQ(fs::status(appImage).permissions() & fs::perms::mask, fs::perms(0755));
    EXPECT_EQ(entriesOf(applications()), (std::vector<std::string>{appImage.filename().string(), kApp}))
        << "the staging folder and the old AppImage are gone";
    EXPECT_EQ(readText(mount / "usr/bin/zelvo-riredarede"), "running program");
    EXPECT_EQ(entriesOf(mount), std::vector<std::string>{"usr"});
    // For an AppImage the file itself is what gets started, unlike an application folder, where
    // the program inside is looked up.
    EXPECT_EQ(LinuxUpdatePackage::executableOf(appImage), appImage);
    expectOldAppWhole();
    fs::permissions(mount, fs::perms(0755));
}

TEST_F(UpdateInstall, FailedSwapLeavesTheOldApplicationWhole)
{
    // No atomic exchange on this file system, and the new bundle cannot be moved in.
    int renames = 0;
    // Refusing the exchange forces the fallback, which uses plain renames. The first of these goes
    // through, the second fails with an I/O error, and later ones work again, so the old
    // application can be put back. The count has to be 0 when install begins.
    backend->onRename = [&](const fs::path&, const fs::path&, bool exchange) -> std::optional<int> {
        if (exchange)
            return EINVAL;
        return ++renames == 2 ? std::optional<int>(EIO) : std::nullopt;
    };
    auto staged = prepare(package(TestBundle{}, &key));
    ASSERT_TRUE(staged.ok());
    EXPECT_EQ(UpdateInstaller::install(staged.value(), installed()), Failure::install);
    expectOldAppWhole();
    EXPECT_TRUE(fs::exists(staged.value())) << "the staged copy stays";

    // Without the failure the fallback path installs as well.
    renames = 10;
    // Counting goes on from 10, so the rename that fails at 2 is never reached again. The exchange
    // is still refused, which means that it is the fallback that succeeds here. The staged copy
    // left by the failed attempt is used again.
    EXPECT_EQ(UpdateInstaller::install(staged.value(), installed()), std::nullopt);
    EXPECT_EQ(readText(installed() / "share/payload.txt"), "resources of this version");
    EXPECT_EQ(entriesOf(applications()), std::vector<std::string>{kApp});

    // Neither path leads to a staged bundle, and install reports a failure without touching the
    // new application's name.
    EXPECT_EQ(UpdateInstaller::install(applications() / "elsewhere" / kApp, installed()), Failure::install);
    EXPECT_EQ(UpdateInstaller::install(dir / "x", installed()), Failure::install);
}

namespace {

// Gives the relaunch tests a process whose end they control. The caller has to kill and reap it;
// the 60 seconds only limit how long it could outlive an aborted test. The arguments are arrays
// because posix_spawn takes pointers to non-const characters.
pid_t spawnSleeper()
{
    char sleep[] = "/bin/sleep", seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

// Looks again every 50 ms until the deadline, which patience may adjust. The last look after the
// loop still counts a file that appeared just as time ran out.
bool waitForFile(const fs::path& path)
{
    const auto until = std::chrono::steady_clock::now() + test::patience(std::chrono::seconds(30));
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path);
}

} // namespace

TEST(UpdateRelaunch, StartsTheProgramOnceTheProcessIsGone)
{
    TempDir dir;
    // The blank in the name shows that the argument reaches the program in one piece.
    const fs::path marker = dir / "it ran";
    const pid_t watched = spawnSleeper();
    ASSERT_TRUE(LinuxUpdatePackage::startAfterExit(watched, {"/usr/bin/touch", marker.string()}));
    // Half a second in which a helper that doesn't wait would start the program and give itself
    // away.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(marker)) << "started while the watched process still runs";
    ::kill(watched, SIGKILL);
    ::waitpid(watched, nullptr, 0);
    // Killing the sleeper leaves a zombie that still holds its process id. Only after waitpid is
    // it really gone, which is why the test reaps it before it waits for the marker.
    EXPECT_TRUE(waitForFile(marker));
    // An empty command has nothing to start and is refused at once.
    EXPECT_FALSE(LinuxUpdatePackage::startAfterExit(watched, {}));
}

// The new copy starts like any launch even when we ignore SIGPIPE and hold inheritable
// descriptors: its own session, no standard signal ignored, nothing of ours open.
TEST(UpdateRelaunch, TheNewCopyStartsClean)
{
    TempDir dir;
    const fs::path done = dir / "done";
    // "$1" is the path of `done`, since the word "sh" in the command takes the place of $0. That
    // file is touched last, so once it exists the status and the list of descriptors are already
    // written.
    const std::string script = test::shellStatusInto("\"$1.status\"") + "; ls -1 /proc/$$/fd > \"$1.fds\"; touch \"$1\"";
    const pid_t watched = spawnSleeper();
    {
        // The block ends right after the start, so the disturbed state covers just the call under
        // test and not the waiting and reading below.
        MessyParent parent;
        ASSERT_TRUE(LinuxUpdatePackage::startAfterExit(watched, {"/bin/sh", "-c", script, "sh", done.string()}));
    }
    ::kill(watched, SIGKILL);
    ::waitpid(watched, nullptr, 0);
    ASSERT_TRUE(waitForFile(done));
    const std::string status = readText(done.string() + ".status");
    // Lines in the status file look like "Pid:", a tab and the value; the 2 skips the colon and
    // the tab. The first match counts, which is right for "Pid" because that line comes before
    // "PPid". A missing field gives "?", which fails the comparisons or the number conversion.
    const auto field = [&](const std::string& name) {
        const size_t at = status.find(name + ":\t");
        return at == std::string::npos ? std::string("?") : status.substr(at + name.size() + 2, status.find('\n', at) - at - name.size() - 2);
    };
    // A process whose session id is its own process id leads a session of its own.
    EXPECT_EQ(field("NSsid"), field("Pid"));
    EXPECT_EQ(std::stoull(field("SigBlk"), nullptr, 16), 0u);
    // Signal n is bit n - 1 of the mask, so 0x7fffffff covers signals 1 to 31. Real-time signals
    // are left out of the comparison.
    EXPECT_EQ(std::stoull(field("SigIgn"), nullptr, 16) & 0x7fffffffull, 0u);
    // The line break in front lets the first line match like the others, and searching for a
    // number between two breaks keeps 7 from being found in 17.
    const std::string fds = "\n" + readText(done.string() + ".fds");
    for (int fd : MessyParent::planted)
        EXPECT_EQ(fds.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << fd;
}

TEST(UpdateRelaunch, OpensTheApplicationFolderByItsExecutable)
{
    TempDir dir;
    const fs::path marker = dir / "started";
    // Quotes, blanks and a dollar sign in the path reach the program as one plain argument.
    const fs::path app = dir / "it's \"new\" $HOME" / kApp;
    TestBundle bundle;
    // The program writes down the path it was started with, so the marker shows whether the odd
    // characters arrived unchanged.
    bundle.executableText = "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n";
    bundle.write(app);
    const auto exe = LinuxUpdatePackage::executableOf(app);
    ASSERT_TRUE(exe);
    EXPECT_EQ(*exe, app / "zelvo-riredarede");

    const pid_t watched = spawnSleeper();
    // Starting the program needs neither a key nor a temporary folder, so empty options are
    // enough.
    LinuxUpdatePackage backend({});
    ASSERT_TRUE(backend.relaunchAfterExit(watched, app));
    ::kill(watched, SIGKILL);
    ::waitpid(watched, nullptr, 0);
    ASSERT_TRUE(waitForFile(marker));
    // The shell creates the marker when it sets up the redirection, before printf writes to it.
    // The file may thus exist while still empty, and a second, shorter wait is needed for the
    // text.
    const auto written = std::chrono::steady_clock::now() + test::patience(std::chrono::seconds(2));
    while (readText(marker).empty() && std::chrono::steady_clock::now() < written)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readText(marker), exe->string());

    EXPECT_FALSE(LinuxUpdatePackage::executableOf(dir / "missing"));
    TestBundle otherName; // a folder without the program of that name is not ours to start
    otherName.executableName = "zelvo";
    otherName.write(dir / "bad" / kApp);
    EXPECT_FALSE(LinuxUpdatePackage::executableOf(dir / "bad" / kApp));
}

TEST(UpdateRelaunch, ExecutableStaysInsideTheFolder)
{
    TempDir dir;
    const fs::path outside = dir / "outside";
    writeFile(outside / "zelvo", "#!/bin/sh\nexit 0\n", true);
    struct Case {
        const char* name;
        std::function<void(const fs::path& bundle)> change;
        bool found;
    };
    // The target outside is a working executable, so a refusal can only be due to where it lies. A
    // link is fine as long as it ends inside the folder.
    const std::vector<Case> cases{
        {"plain", {}, true},
        {"link within the folder", [](const fs::path& b) {
             fs::rename(b / "zelvo-riredarede", b / "share/zelvo");
             fs::create_symlink("share/zelvo", b / "zelvo-riredarede");
         }, true},
        {"program links out", [&](const fs::path& b) {
             fs::remove(b / "zelvo-riredarede");
             fs::create_symlink(outside / "zelvo", b / "zelvo-riredarede");
         }, false},
        {"relative link climbs out", [&](const fs::path& b) {
             // From dir/N/<app> the two steps up lead to dir, so the link really reaches the
             // program in "outside" and isn't refused merely for being broken.
             fs::remove(b / "zelvo-riredarede");
             fs::create_symlink("../../outside/zelvo", b / "zelvo-riredarede");
         }, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a numbered folder of its own; "1" is the unchanged bundle, which is used
        // again after the loop.
        const fs::path app = dir / std::to_string(++n) / kApp;
        TestBundle().write(app);
        // The plain case has an empty function, and calling that would throw.
        if (c.change)
            c.change(app);
        const auto exe = LinuxUpdatePackage::executableOf(app);
        EXPECT_EQ(exe.has_value(), c.found) << c.name;
        if (exe) {
            // The path of the link itself comes back and not its target, so the program is started
            // under its usual name.
            EXPECT_EQ(*exe, app / "zelvo-riredarede") << c.name;
        }
    }
    // A relative path comes back absolute, so the helper never searches for it or reads it as an option.
    const auto relative = LinuxUpdatePackage::executableOf(fs::relative(dir / "1" / kApp));
    ASSERT_TRUE(relative);
    EXPECT_TRUE(relative->is_absolute());
    // Compares the files and not the spelling, since an absolute path made from a relative one may
    // be written differently.
    EXPECT_TRUE(fs::equivalent(*relative, dir / "1" / kApp / "zelvo-riredarede"));
}
