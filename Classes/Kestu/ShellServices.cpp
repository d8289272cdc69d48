// Shell services the engine's iOS layer asks for: the application's folders, the backup
// attribute, the preferred language and the font fallback order, the clipboard and the
// start-up input switches.
#include <cstdlib>
#include <cstring>
#include "Classes/Kestu/ShellServices.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/System/ExtendedAttributes.h"
#include "Kits/UIKit/UIPasteboard.h"
#include "PlatformDependent/iPhonePlayer/InputSwitches.h"
#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
const char* CopyOf(const NSString* text)
{
    return text != nullptr && text->UTF8String() != nullptr ? strdup(text->UTF8String()) : nullptr;
}

// The first user-domain folder of the kind, tilde expanded; null when there is none.
const char* UserFolder(NSSearchPathDirectory directory)
{
    kits::objc::AutoreleasePool pool;
    kits::Ref<NSArray> folders = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
    return CopyOf(kits::Cast<NSString>(folders->firstObject()));
}

// The system's four fallback fonts; each language order is a permutation of them.
const char* const kFontNames[kFallbackFontCount] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"};
const int kDefaultOrder[kFallbackFontCount] = {0, 1, 2, 3};
const int kKoreanOrder[kFallbackFontCount] = {3, 0, 1, 2};
const int kChineseOrder[kFallbackFontCount] = {1, 2, 0, 3};
}

void FallbackFontOrderForLanguage(const char* language, const char* (&names)[kFallbackFontCount])
{
    const int* order = kDefaultOrder;
    if (language != nullptr && strncmp(language, "ko", 2) == 0)
        order = kKoreanOrder;
    else if (language != nullptr && strncmp(language, "zh", 2) == 0)
        order = kChineseOrder;
    for (int i = 0; i < kFallbackFontCount; ++i)
        names[i] = kFontNames[order[i]];
}

const char* GetBundlePath()
{
    static const char* const s_Path = [] {
        kits::objc::AutoreleasePool pool;
        return CopyOf(NSBundle::mainBundle()->bundlePath().get());
    }();
    return s_Path;
}

const char* GetDocumentsPath()
{
    static const char* const s_Path = UserFolder(NSDocumentDirectory);
    return s_Path;
}

const char* GetLibraryPath()
{
    static const char* const s_Path = UserFolder(NSLibraryDirectory);
    return s_Path;
}

const char* GetCachesPath()
{
    static const char* const s_Path = UserFolder(NSCachesDirectory);
    return s_Path;
}

bool SetExcludedFromBackup(const char* path, bool exclude)
{
    if (exclude)
    {
        const uint8_t value = 1;
        return kits::system::setxattr(path, "com.apple.MobileBackup", &value, sizeof(value), 0, 0) == 0;
    }
    return kits::system::removexattr(path, "com.apple.MobileBackup", 0) == 0;
}

const char* GetPreferredLanguage()
{
    static const char* s_Language = nullptr;
    if (s_Language == nullptr)
    {
        kits::objc::AutoreleasePool pool;
        kits::Ref<NSArray> languages = NSUserDefaults::standardUserDefaults()->arrayForKey(NSString::string("AppleLanguages").get());
        if (languages && languages->count() != 0)
            s_Language = CopyOf(kits::Cast<NSString>(languages->firstObject()));
    }
    return s_Language;
}

const char* const* FallbackFontNamesForLanguage()
{
    static const char* s_Names[kFallbackFontCount] = {};
    if (s_Names[0] == nullptr)
        FallbackFontOrderForLanguage(GetPreferredLanguage(), s_Names);
    return s_Names;
}

basic_string GetClipboardText()
{
    kits::objc::AutoreleasePool pool;
    return NSStringToEngineString(UIPasteboard::generalPasteboard()->string().get());
}

void SetClipboardText(const basic_string& text)
{
    kits::objc::AutoreleasePool pool;
    UIPasteboard::generalPasteboard()->setString(CreateNSStringFromUTF8(text).get());
}

void ApplyShellInputDefaults()
{
    SetGyroscopeSupport(false);
    SetPreciseStylusTouches(false);
}

bool ScriptExceptionsAreFatal()
{
    return false;
}
