/*
 * Checks that a log store keeps its entries newest first in a JSON file, survives damaged content
 * and parallel appends, and that entries render a localized summary. The storage tests build
 * entries with entry(n), point a store at cleanup-logs.json in a fresh temporary folder, then
 * mostly open a second LogStore on the same path, so the result is read from disk and not from the
 * first store's memory. keptAside counts the copies left beside the log when its content could not
 * be fully read.
 */
#include "TestEnv.h"
#include "store/LogStore.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

using namespace zelvo;
using test::readText;
using test::writeText;
namespace fs = std::filesystem;

namespace {

// Everything is derived from n and kind, so two calls with the same arguments compare equal and
// whole lists can be checked with ==. For example, entry(2) has 2048 bytes and failedCount 2,
// while entry(3) wraps round to failedCount 0.
CleanLogEntry entry(int n, LogKind kind = LogKind::clean)
{
    return CleanLogEntry{"id-" + std::to_string(n), 1.7e12 + n, kind, 1024.0 * n, "summary " + std::to_string(n),
        {"/path/" + std::to_string(n)}, n % 3};
}

int keptAside(const fs::path& folder)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().filename().string().starts_with("cleanup-logs.json.corrupt-") ? 1 : 0;
    return n;
}

} // namespace

TEST(LogStore, AppendClearAndDocumentShape)
{
    test::TempDir temp;
    const fs::path url = temp / "cleanup-logs.json";
    LogStore store(url);
    EXPECT_TRUE(store.list().empty());
    // Opening a store on a missing path must not create the file; the first append does.
    EXPECT_FALSE(fs::exists(url));

    store.append(entry(1, LogKind::uninstall));
    auto doc = nlohmann::json::parse(readText(url));
    ASSERT_EQ(doc["entries"].size(), 1u);
    const auto& first = doc["entries"][0];
    EXPECT_EQ(first["id"], "id-1");
    EXPECT_EQ(first["kind"], "uninstall");
    EXPECT_EQ(first["details"][0], "/path/1");
    EXPECT_EQ(first["failedCount"], 1);

    store.append(entry(2));
    EXPECT_EQ(LogStore(url).list(), (std::vector<CleanLogEntry>{entry(2), entry(1, LogKind::uninstall)}));

    store.clear();
    EXPECT_TRUE(store.list().empty());
    // Clearing leaves a readable document with an empty array instead of removing the file.
    EXPECT_EQ(nlohmann::json::parse(readText(url)), (nlohmann::json{{"entries", nlohmann::json::array()}}));

    // A move to the Trash keeps what it moved, read back as written.
    CleanLogEntry moved = entry(3, LogKind::trash);
    moved.movedCount = 3;
    moved.movedBytes = 4096;
    store.append(moved);
    const auto read = LogStore(url).list();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].movedCount, 3);
    EXPECT_EQ(read[0].movedBytes, 4096);
}

TEST(LogStore, KeepsTheNewest500)
{
    test::TempDir temp;
    const fs::path url = temp / "cleanup-logs.json";
    nlohmann::json entries = nlohmann::json::array();
    // Counts down because the file holds the newest entry first. entry(1) therefore comes last and
    // is the one dropped when entry(501) arrives.
    for (int n = 500; n >= 1; --n)
        entries.push_back(entry(n));
    writeText(url, nlohmann::json{{"entries", entries}}.dump());

    LogStore store(url);
    ASSERT_EQ(store.list().size(), 500u);
    store.append(entry(501));
    const auto list = LogStore(url).list();
    ASSERT_EQ(list.size(), LogStore::maxLogs);
    EXPECT_EQ(list.front(), entry(501));
    EXPECT_EQ(list.back(), entry(2)); // the oldest is gone
    // Trimming to the limit is not damage, so no copy is set aside.
    EXPECT_EQ(keptAside(temp.path()), 0);
}

TEST(LogStore, OneBadEntryDoesNotWipeTheHistory)
{
    struct Case { const char* name; nlohmann::json bad; };
    auto good = nlohmann::json(entry(1));
    // Both helpers edit a copy of the good entry, so each case built with them is wrong in one
    // field only.
    auto without = [&](const char* key) { auto j = good; j.erase(key); return j; };
    auto changed = [&](const char* key, nlohmann::json v) { auto j = good; j[key] = std::move(v); return j; };
    const Case cases[] = {
        {"no failedCount", without("failedCount")},
        {"no id", without("id")},
        {"unknown kind", changed("kind", "optimise")},
        {"kind in capitals", changed("kind", "CLEAN")},
        {"time as text", changed("time", "yesterday")},
        {"failedCount fractional", changed("failedCount", 1.5)},
        {"failedCount huge", changed("failedCount", 1e30)},
        {"details with a number", changed("details", nlohmann::json::array({"a", 1}))},
        {"finished as text", changed("finished", "no")},
        {"finished as a number", changed("finished", 0)},
        {"null", nullptr},
        {"a string", "entry"},
    };
    for (const auto& c : cases) {
        test::TempDir temp;
        const fs::path url = temp / "cleanup-logs.json";
        // The bad entry sits between two good ones, which shows that reading carries on past it
        // and keeps the order.
        const std::string original =
            nlohmann::json{{"entries", {nlohmann::json(entry(3)), c.bad, nlohmann::json(entry(2))}}}.dump();
        writeText(url, original);

        LogStore store(url);
        EXPECT_EQ(store.list(), (std::vector<CleanLogEntry>{entry(3), entry(2)})) << c.name;
        store.append(entry(4));
        EXPECT_EQ(LogStore(url).list(), (std::vector<CleanLogEntry>{entry(4), entry(3), entry(2)})) << c.name;
        // The append rewrites the log without the bad entry, so this copy is where it survives.
        // Reopening the rewritten log adds no second copy.
        EXPECT_EQ(keptAside(temp.path()), 1) << c.name << ": the original is kept";
    }
}

TEST(LogStore, UndecodableDocumentIsKeptAside)
{
    // In turn: text that does not parse, a root that is not an object, entries that is not an
    // array, and an object without entries.
    for (const std::string text : {"not json", "[]", "{\"entries\": 5}", "{\"other\": []}"}) {
        test::TempDir temp;
        const fs::path url = temp / "cleanup-logs.json";
        writeText(url, text);
        LogStore store(url);
        EXPECT_TRUE(store.list().empty()) << text;
        store.append(entry(1));
        EXPECT_EQ(LogStore(url).list(), std::vector<CleanLogEntry>{entry(1)}) << text;
        EXPECT_EQ(keptAside(temp.path()), 1) << text;
    }
}

TEST(LogStore, ConcurrentAppendsBothLand)
{
    test::TempDir temp;
    const fs::path url = temp / "cleanup-logs.json";
    LogStore store(url);
    {
        // std::jthread joins in its destructor, so leaving this block waits for every append
        // before the file is counted.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // The ids do not overlap between threads (0-9, 100-109, 200-209, 300-309), so a
                // lost write would show as fewer than 40 entries.
                for (int i = 0; i < 10; ++i)
                    store.append(entry(t * 100 + i));
            });
    }
    EXPECT_EQ(LogStore(url).list().size(), 40u);
}

TEST(CleanLogEntry, LocalizedSummary)
{
    I18n::apply(AppLanguage::zhHans);
    // The stored summary differs on purpose: a match below proves the text is built from the kind,
    // bytes and counts. With failedCount 0 the failure part is left out.
    CleanLogEntry e{"id", 0, LogKind::uninstall, 1536, "stored text in another language", {}, 0};
    const std::string base = "应用卸载 · 释放 " + Format::bytes(int64_t{1536}, 2);
    EXPECT_EQ(e.localizedSummary(), base);
    e.failedCount = 3;
    EXPECT_EQ(e.localizedSummary(), base + Lp(" · 失败 {0} 项", 3));
    // The literal also pins the translation and the filled-in number, which the Lp comparison
    // alone would not.
    EXPECT_EQ(e.localizedSummary(), base + " · 失败 3 项");

    EXPECT_EQ(text(LogKind::clean), "系统清理");
    EXPECT_EQ(text(LogKind::optimize), "系统优化");

    // Sizes no whole number can hold still render.
    for (double bytes : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             1e300, -1e300, 9.3e18}) {
        // 9.3e18 is just above the int64_t maximum of about 9.22e18. Converting it, NaN or an
        // infinity directly to int64_t is undefined behaviour, so the range has to be handled
        // before any such cast.
        e.releasedBytes = bytes;
        EXPECT_FALSE(e.localizedSummary().empty()) << bytes;
    }
}

TEST(CleanLogEntry, NonFiniteNumbersAreStoredReadably)
{
    test::TempDir temp;
    const fs::path url = temp / "cleanup-logs.json";
    CleanLogEntry e = entry(1);
    e.releasedBytes = std::numeric_limits<double>::infinity();
    e.time = std::nan("");
    LogStore(url).append(e);
    const auto list = LogStore(url).list();
    ASSERT_EQ(list.size(), 1u);
    // JSON has no infinity or NaN. The infinite size comes back as 0 and the entry is still
    // accepted, unlike one whose time is text.
    EXPECT_EQ(list[0].releasedBytes, 0);
    EXPECT_EQ(list[0].id, "id-1");
}

TEST(LogKind, StringValues)
{
    for (LogKind kind : {LogKind::clean, LogKind::uninstall, LogKind::optimize, LogKind::trash})
        EXPECT_EQ(logKindFromString(toString(kind)), kind);
    // Matching is case-sensitive, and unknown text gives nullopt instead of a default kind.
    EXPECT_EQ(logKindFromString("Clean"), std::nullopt);
    EXPECT_EQ(logKindFromString(""), std::nullopt);
}
