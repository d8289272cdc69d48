#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Kits/Foundation/Bundle.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
std::string ExecutableFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string path(buffer, length > 0 ? size_t(length) : 0);
    return path.substr(0, path.rfind('/'));
}
}

TEST(Bundle, MainPathFromExecutableEnvironmentOrOverride)
{
    unsetenv("KESTU_BUNDLE_PATH");
    Foundation::BundleSetMainPathOverride(nullptr);
    EXPECT_EQ(ExecutableFolder(), Foundation::BundleMainPath());

    setenv("KESTU_BUNDLE_PATH", "/from/environment/", 1);
    Foundation::BundleSetMainPathOverride(nullptr);
    EXPECT_STREQ("/from/environment", Foundation::BundleMainPath());

    // The override wins over the environment; trailing slashes are dropped.
    Foundation::BundleSetMainPathOverride("/app/Game.app//");
    EXPECT_STREQ("/app/Game.app", Foundation::BundleMainPath());

    unsetenv("KESTU_BUNDLE_PATH");
    Foundation::BundleSetMainPathOverride("");
    EXPECT_EQ(ExecutableFolder(), Foundation::BundleMainPath());
}

TEST(ApplicationFolder, BundlePathComputedOnceAndCached)
{
    const std::string first = GetApplicationFolderPath();
    EXPECT_FALSE(first.empty());
    Foundation::BundleSetMainPathOverride("/moved/elsewhere");
    EXPECT_EQ(first, GetApplicationFolderPath());
    Foundation::BundleSetMainPathOverride(nullptr);
}
