// A record holding every value form the JSON transfers know, read by the fuzz target and
// written by the seed generator, so the seeds reach every form.
#pragma once
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/BoundsInt.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"

struct JsonFuzzNested
{
    static const char* GetTypeString() { return "JsonFuzzNested"; }
    basic_string name;
    uint8_t flag = 0;
    dynamic_array<int64_t> ids;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        transfer.Transfer(flag, "flag", MetaBooleanByte);
        transfer.Transfer(ids, "ids", MetaHexText64);
    }
};

struct JsonFuzzForms
{
    int8_t s8 = 0;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    uint64_t hex = 0;
    float f = 0.0f;
    double d = 0.0;
    bool b = false;
    basic_string text;
    Vector2f v2;
    Vector3f v3;
    Vector4f v4;
    Quaternionf q;
    int2_storage i2;
    int3_storage i3;
    ColorRGBAf color;
    ColorRGBA32 color32;
    AABB box;
    BoundsInt bounds;
    Rectf rect;
    RectInt rectInt;
    Matrix4x4f matrix = Matrix4x4f::identity;
    BitField mask;
    PropertyName property;
    RectOffset offset;
    Keyframe key;
    AnimationCurve curve;
    Gradient gradient;
    JsonFuzzNested nested;
    dynamic_array<float> floats;
    dynamic_array<basic_string> strings;
    dynamic_array<BitField> masks;
    dynamic_array<Gradient> gradients;
    dynamic_array<AnimationCurve> curves;
    dynamic_array<Matrix4x4f> matrices;
    dynamic_array<JsonFuzzNested> records;
    dynamic_array<uint8_t> bytes;
    GUIStyle style;
    dynamic_array<GUIStyle> styles;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(s8); TRANSFER(u8); TRANSFER(s16); TRANSFER(u16); TRANSFER(s32); TRANSFER(u32);
        TRANSFER(s64); TRANSFER(u64);
        transfer.Transfer(hex, "hex", MetaHexText64);
        TRANSFER(f); TRANSFER(d); TRANSFER(b); TRANSFER(text); TRANSFER(v2); TRANSFER(v3); TRANSFER(v4); TRANSFER(q);
        TRANSFER(i2); TRANSFER(i3); TRANSFER(color); TRANSFER(color32); TRANSFER(box); TRANSFER(bounds); TRANSFER(rect);
        TRANSFER(rectInt); TRANSFER(matrix); TRANSFER(mask); TRANSFER(property); TRANSFER(offset); TRANSFER(key);
        TRANSFER(curve); TRANSFER(gradient); TRANSFER(nested); TRANSFER(floats); TRANSFER(strings); TRANSFER(masks);
        TRANSFER(gradients); TRANSFER(curves); TRANSFER(matrices); TRANSFER(records); TRANSFER(style); TRANSFER(styles);
        transfer.Transfer(bytes, "bytes", MetaBooleanByte);
        transfer.Transfer(s32, "optional", MetaOmittable);
    }
};
