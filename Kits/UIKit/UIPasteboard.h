// The general pasteboard, within this process.
#pragma once
#include "Kits/Foundation/NSString.h"

class UIPasteboard : public NSObject
{
    KITS_OBJC_CLASS(UIPasteboard, NSObject)

public:
    static UIPasteboard* generalPasteboard();

    // Null when nothing was copied.
    kits::Ref<NSString> string() const { return m_String; }
    void setString(NSString* text) { m_String = kits::Ref<NSString>(text); }

private:
    kits::Ref<NSString> m_String;
};
