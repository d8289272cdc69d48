#include "Runtime/Utilities/SystemInfo.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

const char* GetApplicationFolderPath()
{
    return GetBundlePath();
}

basic_string GetDocumentsDirectory()
{
    const char* path = GetDocumentsPath();
    return basic_string(path != nullptr ? path : "", MemLabelIdentifier::String);
}
