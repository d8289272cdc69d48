// Shader variant collections drawn from a description: an asset
// {"name", "class": "ShaderVariantCollection", "variants": [{"shader": "Unlit/Color",
// "keywords": ["NAME", ...], "passType": 0}, ...]}, each variant a shader the build writes, the
// keywords it is drawn with (none unless given) and the light mode of its passes (0 "ALWAYS",
// the default, to 14). The graphics settings name collections to warm up in
// "m_PreloadedShaders": [{"asset": "<collection>"}].
#pragma once
#include "Tools/ContentBuild/ContentDescription.h"
#include "Tools/ContentBuild/MaterialWriter.h"

class ShaderVariantCollection;

// Lists the described variants; false with every problem reported.
bool WriteVariantCollectionAsset(const DescribedAsset& asset, ShaderVariantCollection& collection, const ContentShaderFinder& findShader,
    ContentDescription& description);
