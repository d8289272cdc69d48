// The CoreFoundation names of the bridged Foundation classes: a CFDataRef is an NSData, a
// CFArrayRef an NSArray, a CFStringRef an NSString, as toll-free bridging makes them on the
// platform.
#pragma once
#include "Kits/CoreFoundation/CFBase.h"
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Foundation/NSString.h"
#include "Kits/Foundation/NSValue.h"

typedef const NSData* CFDataRef;
typedef const NSArray* CFArrayRef;
typedef NSMutableArray* CFMutableArrayRef;
typedef const NSString* CFStringRef;
