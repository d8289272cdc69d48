#include "Kits/Foundation/NSURLRequest.h"

KITS_OBJC_IMPLEMENT_CLASS(NSURLRequest, nullptr)
