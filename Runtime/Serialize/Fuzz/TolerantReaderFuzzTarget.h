// The fixed class that the tolerant-reader fuzz target reads, and the form of its inputs:
//   byte 0       bit 0: the data is of the other byte order; bit 1: also read it with the layout
//                reader
//   bytes 1-4    length n of the stored type tree (little-endian)
//   n bytes      the stored type tree in its binary form (format version 17)
//   the rest     the object's data
// The class holds one field of every sort the transfers know, so that any stored tree meets
// renames, conversions, skips, arrays, strings and the shared value types.
#pragma once
#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializeTraits.h"

namespace tolerantfuzz
{
struct Element
{
    int32_t id = 0;
    basic_string label;
    dynamic_array<float> weights;

    static const char* GetTypeString() { return "Element"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(label);
        transfer.Align();
        TRANSFER(weights);
    }
};

struct FuzzTarget
{
    int32_t m_Int = 1;
    float m_Float = 2.0f;
    bool m_Bool = true;
    uint16_t m_Short = 3;
    int64_t m_Long = 4;
    double m_Double = 5.0;
    basic_string m_Name;
    dynamic_array<uint8_t> m_Bytes;
    dynamic_array<int32_t> m_Ints;
    dynamic_array<basic_string> m_Strings;
    dynamic_array<Vector3f> m_Points;
    dynamic_array<PPtr<Object>> m_References;
    dynamic_array<Element> m_Elements;
    dynamic_array<dynamic_array<int32_t>> m_Nested;
    Vector2f m_Vector2;
    Vector4f m_Vector4;
    Quaternionf m_Rotation;
    ColorRGBAf m_Color;
    ColorRGBA32 m_Color32;
    Matrix4x4f m_Matrix;
    GUID m_GUID;
    Gradient m_Gradient;
    AnimationCurve m_Curve;
    BitField m_Layers;
    PropertyName m_Property;
    StreamingInfo m_Streaming;
    StreamedResource m_Resource;
    std::pair<basic_string, PPtr<Object>> m_Pair;
    AABB m_Bounds;
    dynamic_array<uint8_t> m_Blob;

    static const char* GetTypeString() { return "FuzzTarget"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Int);
        TRANSFER(m_Float);
        TRANSFER(m_Bool);
        TRANSFER(m_Short);
        transfer.Align();
        TRANSFER(m_Long);
        TRANSFER(m_Double);
        TRANSFER(m_Name);
        transfer.Align();
        TRANSFER(m_Bytes);
        transfer.Align();
        TRANSFER(m_Ints);
        TRANSFER(m_Strings);
        TRANSFER(m_Points);
        TRANSFER(m_References);
        TRANSFER(m_Elements);
        TRANSFER(m_Nested);
        TRANSFER(m_Vector2);
        TRANSFER(m_Vector4);
        TRANSFER(m_Rotation);
        TRANSFER(m_Color);
        TRANSFER(m_Color32);
        TRANSFER(m_Matrix);
        TRANSFER(m_GUID);
        TRANSFER(m_Gradient);
        TRANSFER(m_Curve);
        TRANSFER(m_Layers);
        TRANSFER(m_Property);
        transfer.TransferStreamingInfo("m_Streaming", m_Streaming);
        TRANSFER(m_Resource);
        TRANSFER(m_Pair);
        TRANSFER(m_Bounds);
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
            m_Int = -m_Int;
        int32_t size = int32_t(m_Blob.size());
        transfer.TransferTypelessSize("m_Blob", size);
        if (transfer.IsReading())
            m_Blob.resize_initialized(size_t(size > 0 ? size : 0), 0);
        transfer.TransferTypelessData(size, m_Blob.data());
    }
};

// A populated value: the seeds are its data and tree.
inline void Populate(FuzzTarget& value)
{
    value.m_Name = basic_string("fuzz");
    for (uint8_t i = 0; i < 5; ++i)
        value.m_Bytes.push_back(i);
    value.m_Ints.push_back(-7);
    value.m_Ints.push_back(70000);
    value.m_Strings.push_back(basic_string("a"));
    value.m_Strings.push_back(basic_string("bcdef"));
    value.m_Points.push_back(Vector3f(1, 2, 3));
    value.m_References.push_back(PPtr<Object>(12));
    Element element;
    element.id = 9;
    element.label = basic_string("el");
    element.weights.push_back(0.5f);
    value.m_Elements.push_back(element);
    value.m_Nested.push_back(value.m_Ints);
    value.m_Curve.m_Curve.push_back(Keyframe(0.0f, 1.0f));
    value.m_Gradient.m_NumColorKeys = 3;
    value.m_Property.id = -17;
    value.m_Streaming.path = basic_string("a.resS");
    value.m_Resource.m_Source = basic_string("b.resource");
    value.m_Pair.first = basic_string("key");
    value.m_Blob.push_back(0xAB);
    value.m_Blob.push_back(0xCD);
}
} // namespace tolerantfuzz
