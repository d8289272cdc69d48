#include "Kits/CoreFoundation/CFBase.h"
#include "Kits/ObjC/Object.h"

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object != nullptr)
        const_cast<kits::objc::Object*>(object)->retain();
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (object != nullptr)
        const_cast<kits::objc::Object*>(object)->release();
}

Boolean CFEqual(CFTypeRef first, CFTypeRef second)
{
    if (first == nullptr || second == nullptr)
        return false;
    return first == second || first->isEqual(second);
}
