#include "Runtime/Utilities/SystemInfo.h"
#include "Kits/UIKit/Device.h"

namespace
{
struct CachedIdentifier
{
    char text[UIKit::kDeviceIdentifierLength + 1] = {};
    bool present = false;

    CachedIdentifier() { present = UIKit::DeviceIdentifierForVendor(text); }
};
}

const char* GetDeviceUniqueIdentifier()
{
    static const CachedIdentifier s_Identifier; // thread-safe, once
    return s_Identifier.present ? s_Identifier.text : nullptr;
}
