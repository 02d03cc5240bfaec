/*
 * Answers folder lookups from public fields a test may reassign; each override returns its field's
 * current value, without consulting the environment or the disk.
 */
#pragma once

#include "platform/Folders.h"

#include <optional>
#include <string>

namespace zelvo::test {

// Fixed answers for the user's folders; install with platform::Folders::Scoped.
struct FakeFolders final : platform::Folders {
    // Changing this does not move the paths below, which are spelled out in full.
    std::string homePath = "/home/user";
    // Reset to std::nullopt, it reaches the caller empty, with no fallback to homePath.
    std::optional<std::string> applicationSupportPath = "/home/user/.local/share";
    std::optional<std::string> userTemporaryPath = "/run/user/1000";
    std::optional<std::string> logsPath = "/home/user/.local/state";

    std::string home() override { return homePath; }
    std::optional<std::string> applicationSupport() override { return applicationSupportPath; }
    std::optional<std::string> userTemporary() override { return userTemporaryPath; }
    std::optional<std::string> logs() override { return logsPath; }
};

} // namespace zelvo::test
