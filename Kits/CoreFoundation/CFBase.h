// The platform's generic object calls over the kits' object model: a CoreFoundation object is a
// kits::objc::Object (toll-free bridged, as on the platform), CFRetain and CFRelease count its
// references and CFEqual compares values (Object::isEqual).
#pragma once
#include <cstdint>

namespace kits::objc
{
class Object;
}

typedef const kits::objc::Object* CFTypeRef;
typedef long CFIndex;
typedef unsigned char Boolean;
typedef int32_t OSStatus;
typedef const void* CFAllocatorRef;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecParam = -50;

// A null object is a fault on the platform; here it is ignored (CFRetain answers null).
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
// True for the same object or two equal values of one type; false when either is null.
Boolean CFEqual(CFTypeRef first, CFTypeRef second);
