// The current device as the simulator describes it: system name and version, the idiom and
// the identifier for this application's vendor.
#pragma once
#include "Kits/Foundation/NSValue.h"

enum UIUserInterfaceIdiom : NSInteger
{
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

class UIDevice : public NSObject
{
    KITS_OBJC_CLASS(UIDevice, NSObject)

public:
    static UIDevice* currentDevice();

    kits::Ref<NSString> systemName() const;
    kits::Ref<NSString> systemVersion() const;
    // "iPhone" or "iPad" by idiom.
    kits::Ref<NSString> model() const;
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // The simulator's vendor identifier when it sets one; otherwise derived (one way) from the
    // host's machine identifier, so it is stable across runs without exposing the file's
    // contents. Null when the simulator says there is none or the machine file is missing or
    // malformed.
    kits::Ref<NSUUID> identifierForVendor() const;
};

namespace kits::uikit
{
// The machine identifier file ("/etc/machine-id" by default); null restores the default. The
// text is kept by address and must outlive its use.
void SetMachineIdentifierPath(const char* path);
}
