// The self-check's plan of checks, the skips of groups a build lacks, and the language filter.
#include "capture/CapturePlan.h"
#include "capture/CaptureRunner.h"
#include "capture/Tours.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zelvo::app {
namespace {

// The total and the group names are written out here, so adding, removing or moving a check or
// group in the plan fails this test until both are changed with it.
TEST(CapturePlan, AFullRunCountsEightyThreeChecksInScriptOrder)
{
    EXPECT_EQ(plannedCheckCount(), 83);
    std::vector<QString> names;
    for (const PlannedGroup& group : plannedGroups())
        names.push_back(QString::fromUtf8(group.name));
    // Comparing vectors makes the order count as well as the names.
    EXPECT_EQ(names, (std::vector<QString>{"ui", "core", "clean", "uninstall", "tray", "assistant", "files", "theme",
                                           "lang", "video", "fit"}));
    // No check is named twice: a skipped group's lines stay tellable from a run's.
    std::set<QString> all;
    // The count goes up for each listing while the set keeps a repeated name once, so one name
    // listed twice leaves the set one short of the count.
    int count = 0;
    for (const char* check : disclaimerChecks())
        all.insert(QString::fromUtf8(check)), ++count;
    for (const PlannedGroup& group : plannedGroups())
        for (const char* check : group.checks)
            all.insert(QString::fromUtf8(check)), ++count;
    EXPECT_EQ(int(all.size()), count);
}

TEST(CapturePlan, AGroupNotBuiltSkipsEachOfItsChecksWithItsReason)
{
    struct Case {
        const char* group;
        size_t lines;
    };
    // A group without checks and an unknown name must both write nothing. With zero lines the loop
    // below is not entered, so the looked-up group is not dereferenced for the unknown name.
    for (const Case& c : {Case{"tray", 5}, Case{"files", 2}, Case{"video", 0}, Case{"no-such-group", 0}}) {
        CaptureRunner runner(CaptureEnvironment{});
        QStringList lines;
        // One entry per write to the output. Trimming takes off the line end, so the text compares
        // equal to the bare skip line.
        runner.setOutput([&lines](const QByteArray& bytes, bool) { lines << QString::fromUtf8(bytes).trimmed(); });
        skipUnbuiltGroup(runner, QString::fromUtf8(c.group));
        ASSERT_EQ(size_t(lines.size()), c.lines) << c.group;
        EXPECT_EQ(runner.skippedCount(), int(c.lines));
        // A skip counts as neither a pass nor a failure.
        EXPECT_EQ(runner.passedCount() + runner.failedCount(), 0);
        const PlannedGroup* planned = plannedGroup(QString::fromUtf8(c.group));
        for (size_t i = 0; i < c.lines; ++i) {
            EXPECT_EQ(lines[qsizetype(i)], CaptureRunner::skipLine(QString::fromUtf8(planned->checks[i]),
                                                                   QString::fromUtf8(planned->unbuiltReason)));
            EXPECT_FALSE(QString::fromUtf8(planned->unbuiltReason).isEmpty());
        }
    }
}

TEST(CaptureLanguageFilter, SplitsAtCommasAndKeepsPiecesAsWritten)
{
    struct Case {
        std::optional<QString> value;
        // Absent and empty differ: nullopt stands for no filter given, an empty set for a filter
        // that names no language.
        std::optional<std::set<QString>> codes;
    };
    // Empty pieces fall away: ",pt-BR,," splits into "", "pt-BR", "" and "", and the set keeps
    // pt-BR alone.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("ja,en"), std::set<QString>{"ja", "en"}},
        {QStringLiteral(""), std::set<QString>{}},
        {QStringLiteral(",pt-BR,,"), std::set<QString>{"pt-BR"}},
        // A piece with blanks matches no language.
        {QStringLiteral(" ja"), std::set<QString>{" ja"}},
    };
    for (const Case& c : cases) {
        CaptureEnvironment env;
        // The first case leaves the variable out of the environment altogether instead of setting
        // it to an empty text.
        if (c.value)
            env[QStringLiteral("ZELVO_LANG_ONLY")] = *c.value;
        const CaptureRunner runner(env);
        EXPECT_EQ(languageFilter(runner), c.codes) << c.value.value_or("(absent)").toStdString();
    }
}

} // namespace
} // namespace zelvo::app
