// Shader variant collections: lists of shader variants (keyword sets and pass light modes per
// shader) whose GPU programs are made ahead of their first draw. Stored as "m_Shaders", a map
// from each shader to its "variants" ({"keywords": the names space separated, "passType": the
// light mode}); warming a collection up draws each listed variant once, at most once per process.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Utilities/BasicString.h"

class GfxDevice;
class Shader;
class VertexDeclaration;

struct ShaderVariantRecord
{
    // Names of the keywords; the set is parsed from them when read or added.
    basic_string keywords{MemLabelIdentifier::Shader};
    int32_t passType = 0;
    ShaderKeywordSet keywordSet;

    static const char* GetTypeString() { return "ShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keywords, "keywords");
        transfer.Align();
        transfer.Transfer(passType, "passType");
    }
};

struct ShaderVariantList
{
    dynamic_array<ShaderVariantRecord> variants{MemLabelIdentifier::Shader};

    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ShaderVariantEntry
{
    PPtr<Shader> first;
    ShaderVariantList second;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ShaderVariantCollection : public NamedObject
{
    REGISTER_CLASS(ShaderVariantCollection, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    // The keyword sets from their names.
    void PostLoad(int32_t mode) override;

    bool IsWarmedUp() const { return m_WarmedUp; }
    // Lists the variant once (keywords as space-separated names); false when it was listed.
    bool AddVariant(Shader* shader, const char* keywords, int32_t passType);
    // By shader instance ID, ascending.
    const dynamic_array<ShaderVariantEntry>& GetShaders() const { return m_Shaders; }
    int32_t GetVariantCount() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    friend int32_t WarmUpVariantCollection(ShaderVariantCollection& collection);
    dynamic_array<ShaderVariantEntry> m_Shaders{MemLabelIdentifier::Shader};
    bool m_WarmedUp;
};

// Draws every listed variant once so that its GPU programs exist: each normal pass of the light
// mode in the sub-shaders within the level of detail, with the variant's keywords and the
// shader's default values, over a degenerate triangle. A collection already warmed up does
// nothing; a device outside a valid state ends the frame this began and draws nothing. Answers
// how many variants drew (with "shader-report" on, the player prints "Warmed up %d variant(s)").
int32_t WarmUpVariantCollection(ShaderVariantCollection& collection);

// What the warm-up takes from the layers that draw: the full-screen orthographic matrices (near,
// far) and the vertex declaration of the static vertex format of channels 0 to 5 for a pass's
// channel mask. Installed by the camera module; without them the warm-up applies passes but
// draws nothing.
struct VariantWarmUpServices
{
    void (*loadFullScreenOrthoMatrix)(GfxDevice& device, float nearPlane, float farPlane);
    VertexDeclaration* (*vertexDeclaration)(GfxDevice& device, uint32_t channelMask);
};
void SetVariantWarmUpServices(const VariantWarmUpServices* services);
