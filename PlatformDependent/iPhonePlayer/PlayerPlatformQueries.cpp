// The player's fixed answers about the platform it runs on, and the language code and name of a
// system-language value.
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr int32_t kRuntimePlatformIPhonePlayer = 8;
constexpr int32_t kOperatingSystemFamilyOther = 0;

// By system-language value; hr and sr share 31, so the table answers "hr".
const char* const kLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
    "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
    "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant",
};
static_assert(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]) == 42, "one code per known language");

// The same languages by name.
const char* const kLanguageNames[] = {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish", "Dutch", "English",
    "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian", "Icelandic", "Indonesian", "Italian",
    "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian",
    "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese", "ChineseSimplified",
    "ChineseTraditional",
};
static_assert(sizeof(kLanguageNames) == sizeof(kLanguageCodes), "one name per known language");
}

namespace systeminfo
{
int32_t GetRuntimePlatform()
{
    return kRuntimePlatformIPhonePlayer;
}

int32_t GetOperatingSystemFamily()
{
    return kOperatingSystemFamilyOther;
}
}

basic_string GetPlayerPlatformName()
{
    return basic_string("iPhonePlayer", MemLabelIdentifier::String);
}

basic_string SystemLanguageToCode(int32_t language)
{
    // Unsigned, so every negative value is out of range too.
    if (uint32_t(language) >= sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]))
        return basic_string();
    return basic_string(kLanguageCodes[language]);
}

basic_string SystemLanguageToName(int32_t language)
{
    if (uint32_t(language) >= sizeof(kLanguageNames) / sizeof(kLanguageNames[0]))
        return basic_string();
    return basic_string(kLanguageNames[language]);
}
