#include "Runtime/Misc/BuildSettings.h"
#include <algorithm>
#include <string_view>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(BuildSettings, 141);
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), hasShadows(true), hasSoftShadows(true), hasLocalLightShadows(true),
      enableDynamicBatching(true), isDebugBuild(true), usesOnMouseEvents(true), hasClusterRendering(false),
      m_Version("1.6.0"), m_GraphicsAPIs(MemLabelIdentifier::DynamicArray)
{
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::PostLoad(int32_t mode)
{
    GlobalGameManager::PostLoad(mode);
    m_LevelNames.clear();
    m_LevelNames.reserve(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        m_LevelNames.push_back(FormatString("level%d", int(i)));
}

basic_string BuildSettings::GetScenePathName(int32_t buildIndex) const
{
    if (buildIndex < 0 || size_t(buildIndex) >= scenes.size())
        return basic_string();
    return scenes[size_t(buildIndex)];
}

namespace
{
// The path without its extension (a dot inside a folder name is no extension); without its
// folders too when withoutFolder.
std::string_view StripScenePath(const basic_string& path, bool withoutFolder)
{
    std::string_view text(path.c_str(), path.size());
    if (withoutFolder)
    {
        const size_t slash = text.rfind('/');
        if (slash != std::string_view::npos)
            text.remove_prefix(slash + 1);
    }
    const size_t dot = text.rfind('.');
    if (dot != std::string_view::npos && text.find('/', dot) == std::string_view::npos)
        text.remove_suffix(text.size() - dot);
    return text;
}
}

int32_t BuildSettings::GetSceneIndex(const char* nameOrPath) const
{
    const std::string_view wanted(nameOrPath);
    if (wanted.find('/') == std::string_view::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
            if (StripScenePath(scenes[i], true) == wanted)
                return int32_t(i);
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        if (std::string_view(scenes[i].c_str(), scenes[i].size()) == wanted)
            return int32_t(i);
    constexpr std::string_view kAssets("Assets/");
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        std::string_view relative = StripScenePath(scenes[i], false);
        if (relative.substr(0, kAssets.size()) != kAssets)
            continue;
        relative.remove_prefix(kAssets.size());
        if (relative == wanted)
            return int32_t(i);
    }
    return -1;
}

bool BuildSettings::CheckVersionCompatible(const char* version)
{
    if (!(VersionNumber(version) < VersionNumber(kMinimumBuildSettingsVersion)))
        return true;
    ErrorString("Incompatible build settings.");
    RequestProcessExit(1);
    return false;
}

void BuildSettings::SortRuntimeClassHashes()
{
    // Any fixed class order serves: nothing looks entries up. A missing class sorts first.
    std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), [](const RuntimeClassHash& a, const RuntimeClassHash& b) {
        const int64_t classA = a.type != nullptr ? int64_t(a.type->classID) : INT64_MIN;
        const int64_t classB = b.type != nullptr ? int64_t(b.type->classID) : INT64_MIN;
        if (classA != classB)
            return classA < classB;
        if (a.hash.hashData.u64[0] != b.hash.hashData.u64[0])
            return a.hash.hashData.u64[0] < b.hash.hashData.u64[0];
        return a.hash.hashData.u64[1] < b.hash.hashData.u64[1];
    });
}

BuildSettings& GetBuildSettings()
{
    return *static_cast<BuildSettings*>(GetManagerByIndex(kBuildSettings));
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerPtrFromContext(kBuildSettings));
}
