// Materials drawn from a description: an asset {"name", "class": "Material", ...} with
//   "shader"       the name of a shader the build writes ("Sprites/Default", "Unlit/Color",
//                  "Unlit/Texture", ...); without it the material has none (the player draws it
//                  with the error shader)
//   "floats"       {"_Name": number}: float and range properties
//   "colors"       {"_Name": [r, g, b, a]}: colour and vector properties, as given (gamma)
//   "textures"     {"_Name": {"asset": "<Texture2D>", "scale": [x, y], "offset": [x, y]}}; scale
//                  (1, 1) and offset (0, 0) unless given, no "asset": no texture
//   "keywords"     ["NAME", ...]: the shader keywords the material enables
//   "renderQueue"  -1 (the shader's queue, the default) or 0 to 5000
//   "tags"         {"Name": "Value"}: the material's tags
// A property the shader does not declare under that kind is refused. The values are the
// material's saved set; the player completes it from the shader's defaults when it loads.
#pragma once
#include <functional>
#include <string>
#include "Tools/ContentBuild/ContentDescription.h"

class ContentReferenceResolver;
class Material;
class Shader;

// The shader of that name among those the build writes; null when there is none.
typedef std::function<Shader*(const std::string& name)> ContentShaderFinder;

// Gives the material its shader and values; false with every problem reported.
bool WriteMaterialAsset(const DescribedAsset& asset, Material& material, const ContentShaderFinder& findShader, ContentReferenceResolver& references,
    ContentDescription& description);
