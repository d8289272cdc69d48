// Writes the seed corpus of the JSON reader's fuzz target: texts made by the engine's own JSON
// writer, one file per text, into the folder given as the only argument.
#include <cmath>
#include <cstdio>
#include <string>
#include "Modules/JSONSerialize/Fuzz/JsonFuzzForms.h"
#include "Runtime/Application/RuntimeInitialize.h"

namespace
{
bool WriteSeed(const std::string& folder, const char* name, const basic_string& text)
{
    const std::string path = folder + "/" + name + ".json";
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}

template<class T>
bool WriteForms(const std::string& folder, const char* name, const T& value, uint32_t outputFlags)
{
    JsonTransferWriter writer(kNoTransferFlags, outputFlags);
    const_cast<T&>(value).Transfer(writer);
    basic_string text;
    writer.OutputToString(text);
    return WriteSeed(folder, name, text);
}

void Fill(JsonFuzzForms& forms)
{
    forms.s8 = -8; forms.u8 = 200; forms.s16 = -300; forms.u16 = 60000; forms.s32 = -70000; forms.u32 = 3000000000u;
    forms.s64 = -9007199254740993ll; forms.u64 = 18446744073709551615ull; forms.hex = 0x0102030405060708ull;
    forms.f = 0.1f; forms.d = -1e-7; forms.b = true;
    forms.text = "quote \" backslash \\ tab \t control \x01 solidus / \xc3\xa9";
    forms.v2 = Vector2f(1, -2); forms.v3 = Vector3f(1e21f, 0.5f, -0.0f); forms.v4 = Vector4f(NAN, INFINITY, -INFINITY, 3);
    forms.q = Quaternionf(0, 0, 0.7071f, 0.7071f); forms.i2 = int2_storage(-1, 1); forms.i3 = int3_storage(1, 2, 3);
    forms.color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1); forms.color32 = ColorRGBA32(255, 128, 0, 255);
    forms.box = AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 0.5f, 0.5f));
    forms.bounds.m_Position = int3_storage(-4, 5, 6); forms.bounds.m_Size = int3_storage(7, 8, 9);
    forms.rect = Rectf(0, 0, 1, 1); forms.rectInt = RectInt(1, 2, 3, 4);
    for (int i = 0; i < 16; ++i)
        forms.matrix.m_Data[i] = float(i) * 0.5f;
    forms.mask.m_Bits = 0x20; forms.property.id = 12345; forms.offset = RectOffset{1, 2, 3, 4};
    forms.key = Keyframe(0.5f, 1.5f);
    forms.curve.m_Curve.push_back(Keyframe(0, 0));
    forms.curve.m_Curve.push_back(Keyframe(1, 1));
    forms.curve.m_Curve[1].weightedMode = 3;
    forms.gradient.m_NumColorKeys = 3;
    forms.gradient.m_Keys[2] = ColorRGBAf(1, 0, 0, 0.5f);
    forms.gradient.m_ColorTimes[2] = 32768;
    forms.style.m_Name = "style";
    forms.style.m_Font.SetInstanceID(7);
    forms.style.m_WordWrap = true;
    forms.styles.resize_initialized(2, GUIStyle());
    forms.nested.name = "nested";
    forms.nested.flag = 1;
    forms.nested.ids.push_back(-1);
    forms.nested.ids.push_back(42);
    forms.floats.push_back(1.0f);
    forms.floats.push_back(123456.0f);
    forms.strings.push_back(basic_string("a"));
    forms.strings.push_back(basic_string("a string longer than the inline buffer"));
    forms.masks.push_back(BitField{32});
    forms.gradients.push_back(Gradient());
    forms.curves.push_back(forms.curve);
    forms.matrices.push_back(Matrix4x4f::identity);
    forms.records.push_back(forms.nested);
    forms.bytes.push_back(1);
    forms.bytes.push_back(0);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    RuntimeInitialize();
    bool ok = true;
    {
        JsonFuzzForms defaults;
        ok = ok && WriteForms(folder, "defaults", defaults, kJsonOutputCompact);
        JsonFuzzForms forms;
        Fill(forms);
        ok = ok && WriteForms(folder, "forms", forms, kJsonOutputCompact);
        ok = ok && WriteForms(folder, "forms_indented", forms, kJsonOutputIndented);
        JsonFuzzNested nested;
        nested.name = "root";
        ok = ok && WriteForms(folder, "nested", nested, kJsonOutputCompact);
        JsonTransferWriter empty;
        basic_string text;
        empty.OutputToString(text);
        ok = ok && WriteSeed(folder, "empty", text);
    }
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write the corpus into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
