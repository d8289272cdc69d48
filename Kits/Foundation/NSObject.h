// The root class of the platform's objects and the helpers every Foundation class uses.
#pragma once
#include "Kits/ObjC/Class.h"
#include "Kits/ObjC/Object.h"

using NSObject = kits::objc::Object;
using NSInteger = long;
using NSUInteger = unsigned long;
using NSTimeInterval = double;
constexpr NSUInteger NSNotFound = ~NSUInteger(0) >> 1;
