#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Serialize/FieldRenameRegistry.h"

namespace
{
std::vector<std::string> Names(const FieldRenameRegistry::OldNames* names)
{
    std::vector<std::string> result;
    if (names != nullptr)
        for (const char* name : *names)
            result.push_back(name);
    return result;
}
} // namespace

TEST(FieldRenameRegistry, FindsFormerNamesInByteOrder)
{
    for (bool copyNames : {false, true})
    {
        FieldRenameRegistry registry(copyNames);
        registry.Register("Camera", "is ortho graphic", "orthographic");
        registry.Register("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
        registry.Register("Camera", "Ortho", "orthographic");
        registry.Register("Camera", "ortho", "orthographic");
        registry.Register("Camera", "Ortho", "orthographic"); // known already
        registry.Register("AClass", "x", "orthographic");

        EXPECT_EQ((std::vector<std::string>{"Ortho", "is ortho graphic", "ortho"}), Names(FieldRenameRegistry::Find(&registry, "Camera", "orthographic")));
        EXPECT_EQ((std::vector<std::string>{"iPhoneBundleVersion"}), Names(FieldRenameRegistry::Find(&registry, "PlayerSettings", "bundleVersion")));
        EXPECT_EQ((std::vector<std::string>{"x"}), Names(FieldRenameRegistry::Find(&registry, "AClass", "orthographic")));
        EXPECT_EQ(nullptr, FieldRenameRegistry::Find(&registry, "Camera", "Orthographic"));
        EXPECT_EQ(nullptr, FieldRenameRegistry::Find(&registry, "camera", "orthographic"));
        EXPECT_EQ(nullptr, FieldRenameRegistry::Find(&registry, nullptr, "orthographic"));
        EXPECT_EQ(nullptr, FieldRenameRegistry::Find(nullptr, "Camera", "orthographic"));

        const FieldRenameRegistry::OldNames* names = FieldRenameRegistry::Find(&registry, "Camera", "orthographic");
        EXPECT_TRUE(FieldRenameRegistry::Contains(names, "ortho"));
        EXPECT_FALSE(FieldRenameRegistry::Contains(names, "orthographic"));
        EXPECT_FALSE(FieldRenameRegistry::Contains(nullptr, "ortho"));
    }
}

TEST(FieldRenameRegistry, CopiesNamesWhenAsked)
{
    FieldRenameRegistry registry(true);
    std::string type = "Type", oldName = "old", newName = "new";
    registry.Register(type.c_str(), oldName.c_str(), newName.c_str());
    type = "XXXX";
    oldName = "XXX";
    newName = "XXX";
    EXPECT_EQ((std::vector<std::string>{"old"}), Names(FieldRenameRegistry::Find(&registry, "Type", "new")));
}

TEST(FieldRenameRegistry, EngineRegistry)
{
    RegisterFieldRename("FieldRenameRegistryTestType", "before", "after");
    EXPECT_EQ((std::vector<std::string>{"before"}), Names(FieldRenameRegistry::Find(&GetFieldRenameRegistry(), "FieldRenameRegistryTestType", "after")));
}
