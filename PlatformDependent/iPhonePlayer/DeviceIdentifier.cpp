#include "Runtime/Utilities/SystemInfo.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

const char* GetDeviceUniqueIdentifier()
{
    return GetVendorIdentifier();
}
