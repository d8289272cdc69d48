// Names of the JSON document types and of the value types that have JSON forms, without their
// definitions (the document types come from RapidJSON; see RapidJson.h).
#pragma once
#include <cstdint>
#include <rapidjson/fwd.h>

class JsonAllocator;
typedef rapidjson::GenericValue<rapidjson::UTF8<char>, JsonAllocator> JsonValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<char>, JsonAllocator, JsonAllocator> JsonDocument;

struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Quaternionf;
struct int2_storage;
struct int3_storage;
struct ColorRGBAf;
struct ColorRGBA32;
class AABB;
struct BoundsInt;
template<typename T> class RectT;
typedef RectT<float> Rectf;
typedef RectT<int32_t> RectInt;
class Matrix4x4f;
struct BitField;
struct PropertyName;
struct RectOffset;
template<class T> struct KeyframeTpl;
typedef KeyframeTpl<float> Keyframe;
template<class T> class AnimationCurveTpl;
typedef AnimationCurveTpl<float> AnimationCurve;
class Gradient;

// OutputToString flags.
enum JsonOutputFlags : uint32_t
{
    kJsonOutputCompact = 0,
    kJsonOutputIndented = 0x1, // four spaces per level, one item per line
};
