#include "Kits/Foundation/NSCoder.h"

KITS_OBJC_IMPLEMENT_CLASS(NSCoder, nullptr)
