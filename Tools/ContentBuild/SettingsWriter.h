// Project settings a description gives in sections of their own, beside the managers' fields:
//   "sortingLayers"      ["Actors", ...]: the sorting layers after "Default", in order; each one's
//                        unique ID is a hash of its name (never 0, the default layer's)
//   "layerCollisions2D"  {"Ball": ["Default", "Actor"], ...}: the layer pairs that collide in 2D
//                        (both ways); every other pair is ignored
//   "executionOrders"    {"GameClock": -100, ...}: the execution order of a script class
//                        ("Namespace.Class" or "Class"), written into its MonoScript
// Layers are named as the tag manager knows them (built in, or under "layers").
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"

class Object;
class QualitySettings;
class TagManager;

// Reads the sections of a description's root object; false with the problems reported.
bool ReadProjectSections(const JsonValue& root, const ContentLocation& at, ContentDescription& description);

// The unique ID of a sorting layer of that name.
uint32_t SortingLayerUniqueID(const std::string& name);

// The sorting layers over the tag manager's stored "m_SortingLayers".
bool ApplySortingLayers(Object& tagManager, ContentDescription& description);

// The 2D collision matrix the description gives (row i holds bit j when layers i and j
// collide; every pair without the section); false with the problems reported.
bool LayerCollisionRows2D(const TagManager& tags, ContentDescription& description, uint32_t (&rows)[32]);

// The collision pairs over the 2D settings' stored "m_LayerCollisionMatrix".
bool ApplyLayerCollisions2D(Object& physicsSettings, const TagManager& tags, ContentDescription& description);

// The order the description gives the script class (its namespace and name), else 0.
int32_t DescribedExecutionOrder(const ContentDescription& description, const std::string& nameSpace, const std::string& className);

// The quality levels a description lists start from zero: in each, the fields it leaves out that
// every default level shares (the shadow projection, near-plane offset and cascade splits, the
// mip-streaming limits, the asynchronous upload's time slice, buffer size and persistence, the
// fixed-DPI factor) take those shared values; the fields given keep theirs.
void ApplyQualityLevelDefaults(QualitySettings& settings, const std::vector<DescribedField>& fields);
