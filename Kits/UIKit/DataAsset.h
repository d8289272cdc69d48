// Stand-in for the data assets of an application's asset catalogue: read-only byte blobs
// addressed by name. Here a bundle's catalogue is its folder "AssetCatalog", with one file per
// asset named by the asset's name ('/' separates name spaces).
#pragma once
#include <cstdint>

namespace UIKit
{
struct DataAsset;

constexpr const char* kAssetCatalogFolderName = "AssetCatalog";

// The named asset of the bundle at bundlePath, or null when the catalogue has none. Names that
// are empty, start with '/' or hold a ".." component name nothing. Release with DataAssetRelease.
DataAsset* DataAssetCreate(const char* name, const char* bundlePath);
// The asset's bytes (null when it has none) and their count.
const void* DataAssetBytes(const DataAsset* asset);
uint64_t DataAssetLength(const DataAsset* asset);
void DataAssetRelease(DataAsset* asset);
}
