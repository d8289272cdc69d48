#include "Kits/Foundation/NSBundle.h"
#include <algorithm>
#include <climits>
#include <string_view>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/PropertyList.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
bool FileExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::mutex s_MainBundleMutex;
kits::Ref<NSBundle> s_MainBundle;

constexpr const char kSystemFrameworksFolder[] = "/System/Library/Frameworks/";

struct SystemFrameworks
{
    std::vector<std::string> names;
    std::vector<kits::Ref<NSBundle>> bundles;
};

// Reached from other kits' static initialisers: constructed on first use.
SystemFrameworks& GetSystemFrameworks()
{
    static SystemFrameworks* const s_Frameworks = new SystemFrameworks();
    return *s_Frameworks;
}
}

KITS_OBJC_IMPLEMENT_CLASS(NSBundle, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        std::lock_guard<std::mutex> lock(s_MainBundleMutex);
        s_MainBundle = nullptr;
        GetSystemFrameworks().bundles.clear();
    });
})

void NSBundle::registerSystemFramework(const char* name)
{
    std::lock_guard<std::mutex> lock(s_MainBundleMutex);
    GetSystemFrameworks().names.push_back(std::string(name) + ".framework");
}

bool NSBundle::load()
{
    if (!m_Framework)
        return false;
    m_Loaded = true;
    m_LoadEvents.push_back("load");
    return true;
}

bool NSBundle::unload()
{
    if (!m_Framework)
        return false;
    m_Loaded = false;
    m_LoadEvents.push_back("unload");
    return true;
}

kits::objc::Class* NSBundle::classNamed(const char* name) const
{
    return kits::objc::NSClassFromString(name);
}

NSBundle::NSBundle(std::string path)
    : m_Path(std::move(path))
{
}

NSBundle* NSBundle::mainBundle()
{
    std::lock_guard<std::mutex> lock(s_MainBundleMutex);
    if (!s_MainBundle)
        s_MainBundle = kits::New<NSBundle>(kits::sim::BundlePath());
    return s_MainBundle.get();
}

kits::Ref<NSBundle> NSBundle::bundleWithPath(const char* path)
{
    if (path != nullptr && std::string_view(path).starts_with(kSystemFrameworksFolder))
    {
        std::lock_guard<std::mutex> lock(s_MainBundleMutex);
        SystemFrameworks& frameworks = GetSystemFrameworks();
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string name = folder.substr(sizeof(kSystemFrameworksFolder) - 1);
        if (std::find(frameworks.names.begin(), frameworks.names.end(), name) != frameworks.names.end())
        {
            for (const kits::Ref<NSBundle>& bundle : frameworks.bundles)
            {
                if (bundle->m_Path == folder)
                    return bundle;
            }
            kits::Ref<NSBundle> bundle = kits::New<NSBundle>(folder);
            bundle->m_Framework = true;
            frameworks.bundles.push_back(bundle);
            return bundle;
        }
    }
    struct stat status;
    if (path == nullptr || stat(path, &status) != 0 || !S_ISDIR(status.st_mode))
        return nullptr;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return kits::New<NSBundle>(folder);
}

kits::Ref<NSString> NSBundle::bundlePath() const
{
    return NSString::string(m_Path);
}

void NSBundle::loadInfo() const
{
    if (m_Info)
        return;
    std::string error;
    kits::Ref<NSObject> info;
    std::string file = m_Path + "/Info.plist";
    if (FileExists(file))
        info = ReadXMLPropertyList(file.c_str(), error);
    else if (file = m_Path + "/Info.json"; FileExists(file))
        info = ReadJSONPropertyList(file.c_str(), error);
    if (!error.empty())
        NSLog("Ignoring the bundle information file %s: %s", file.c_str(), error.c_str());
    if (NSDictionary* dictionary = kits::Cast<NSDictionary>(info))
        m_Info = kits::Ref<NSDictionary>(dictionary);
    else
        m_Info = kits::New<NSDictionary>();
}

NSDictionary* NSBundle::infoDictionary() const
{
    loadInfo();
    return m_Info.get();
}

NSObject* NSBundle::objectForInfoDictionaryKey(const char* key) const
{
    return key != nullptr ? infoDictionary()->objectForKey(std::string(key)) : nullptr;
}

kits::Ref<NSString> NSBundle::bundleIdentifier() const
{
    return kits::Ref<NSString>(kits::Cast<NSString>(objectForInfoDictionaryKey("CFBundleIdentifier")));
}

kits::Ref<NSString> NSBundle::executablePath() const
{
    if (NSString* name = kits::Cast<NSString>(objectForInfoDictionaryKey("CFBundleExecutable")))
        return NSString::string(m_Path + "/" + name->utf8());
    if (m_Path != kits::sim::BundlePath())
        return nullptr;
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? NSString::string(std::string_view(buffer, size_t(length))) : nullptr;
}

kits::Ref<NSString> NSBundle::pathForResource(const char* name, const char* type) const
{
    if (name == nullptr)
        return nullptr;
    std::string file = m_Path + "/" + name;
    if (type != nullptr && type[0] != '\0')
        file += std::string(".") + type;
    return FileExists(file) ? NSString::string(file) : nullptr;
}
