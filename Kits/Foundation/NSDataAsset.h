// A data asset of the application's asset catalogue: read-only bytes addressed by name. The
// catalogue of the main bundle is its folder "DataAssets", one file per asset named by the
// asset's name ('/' separates name spaces). The class exists from system version 9 on
// (NSClassFromString("NSDataAsset") answers null before).
#pragma once
#include "Kits/Foundation/NSValue.h"

constexpr const char* kDataAssetsFolderName = "DataAssets";

class NSDataAsset : public NSObject
{
    KITS_OBJC_CLASS(NSDataAsset, NSObject)

public:
    NSDataAsset() = default;

    // The asset of that name in the main bundle's catalogue, or null. Names that are empty,
    // start with '/' or hold a ".." component name nothing.
    static kits::Ref<NSDataAsset> initWithName(const char* name);

    NSData* data() const { return m_Data.get(); }
    NSString* name() const { return m_Name.get(); }

private:
    kits::Ref<NSString> m_Name;
    kits::Ref<NSData> m_Data;
};
