#include "Runtime/Misc/BuildSettings.h"
#include <algorithm>
#include <string_view>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Utilities/Word.h"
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

basic_string BuildSettings::GetLevelName(int32_t buildIndex) const
{
    if (buildIndex < 0 || size_t(buildIndex) >= m_LevelNames.size())
        return basic_string();
    return m_LevelNames[size_t(buildIndex)];
}

namespace
{
char ToLowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StrNICmp(a.data(), b.data(), a.size()) == 0;
}

// The text up to its last '.', when that '.' lies after the last '/'.
std::string_view WithoutExtension(std::string_view text)
{
    const size_t dot = text.rfind('.');
    if (dot != std::string_view::npos && text.find('/', dot) == std::string_view::npos)
        text.remove_suffix(text.size() - dot);
    return text;
}

std::string_view LastComponent(std::string_view text)
{
    const size_t slash = text.rfind('/');
    if (slash != std::string_view::npos)
        text.remove_prefix(slash + 1);
    return text;
}

// Whether the path lies in the folder: one trailing '/' of each is ignored, letters compare
// without case, a '/' of the path matches any character, and the path goes on with '/'.
bool PathStartsWithFolder(std::string_view path, std::string_view folder)
{
    if (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (path.size() < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (path[i] != '/' && ToLowerASCII(path[i]) != ToLowerASCII(folder[i]))
            return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string_view ShortScenePath(std::string_view path)
{
    if (PathStartsWithFolder(path, "Assets/"))
    {
        const size_t slash = path.find('/');
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    return WithoutExtension(path);
}

std::string_view View(const basic_string& text)
{
    return std::string_view(text.c_str(), text.size());
}
}

basic_string BuildSettings::GetShortScenePath(const char* path)
{
    const std::string_view shortPath = ShortScenePath(path);
    return basic_string(shortPath.data(), shortPath.size());
}

int32_t BuildSettings::GetSceneIndex(const char* nameOrPath) const
{
    const std::string_view wanted(nameOrPath);
    if (wanted.find('/') == std::string_view::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
            if (EqualsIgnoringCase(WithoutExtension(LastComponent(View(scenes[i]))), wanted))
                return int32_t(i);
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoringCase(View(scenes[i]), wanted))
            return int32_t(i);
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoringCase(ShortScenePath(View(scenes[i])), wanted))
            return int32_t(i);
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
