// Device and application information: the language code, the font fallback list, the launch
// storyboard, the iPhone test, the idle timer and the backup attribute of files.
#include <atomic>
#include <cstring>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr int kUnknownLanguage = 42;

struct LanguagePrefix
{
    const char* prefix;
    int code;
};

const LanguagePrefix kScriptPrefixes[] = {
    {"zh-Hans", 40},
    {"zh-Hant", 41},
    {"zh-HK", 41},
    {"zh-TW", 41},
};

const LanguagePrefix kLanguages[] = {
    {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31},
    {"cs", 7}, {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14},
    {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20},
    {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27},
    {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35},
    {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};

constexpr uint32_t kBackupFlagBits = 0x1 | 0x8;
constexpr uint32_t kBackupFlagMaskOnly = 0x8;
}

int LanguageCodeForLanguage(const char* language)
{
    if (language == nullptr)
        return kUnknownLanguage;
    for (const LanguagePrefix& entry : kScriptPrefixes)
        if (strncmp(language, entry.prefix, strlen(entry.prefix)) == 0)
            return entry.code;
    if (language[0] == '\0' || language[1] == '\0')
        return kUnknownLanguage;
    for (const LanguagePrefix& entry : kLanguages)
        if (language[0] == entry.prefix[0] && language[1] == entry.prefix[1])
            return entry.code;
    return kUnknownLanguage;
}

namespace systeminfo
{
int GetSystemLanguage()
{
    static std::atomic<int> s_Language{-1};
    int language = s_Language.load(std::memory_order_relaxed);
    if (language == -1)
    {
        language = LanguageCodeForLanguage(GetPreferredLanguage());
        s_Language.store(language, std::memory_order_relaxed);
    }
    return language;
}
}

const char* const* GetFontFallbackNames()
{
    return FallbackFontNamesForLanguage();
}

const char* GetLaunchStoryboardName()
{
    static const char* const s_Name = [] () -> const char* {
        kits::objc::AutoreleasePool pool;
        const NSString* name = kits::Cast<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("UILaunchStoryboardName"));
        return name != nullptr && name->UTF8String() != nullptr ? strdup(name->UTF8String()) : nullptr;
    }();
    return s_Name;
}

bool IsIPhone()
{
    static const bool s_IsIPhone = [] {
        const char* model = GetDeviceModel();
        return model != nullptr && strncmp(model, "iPhone", 6) == 0;
    }();
    return s_IsIPhone;
}

bool IsIdleTimerEnabled()
{
    return !UIApplication::sharedApplication()->isIdleTimerDisabled();
}

void SetIdleTimerEnabled(bool enabled)
{
    UIApplication::sharedApplication()->setIdleTimerDisabled(!enabled);
}

bool SetFileBackupFlags(const char* path, uint32_t mask, uint32_t flags)
{
    if ((mask & kBackupFlagBits) != 0 && ((flags & kBackupFlagBits) != 0 || (mask & kBackupFlagMaskOnly) != 0))
        return SetExcludedFromBackup(path, (flags & kBackupFlagBits) != 0);
    return true;
}
