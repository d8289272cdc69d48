#include "Runtime/Shaders/ShaderVariantCollection.h"

IMPLEMENT_REGISTER_CLASS(ShaderVariantCollection, 200);

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_WarmedUp(false)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

void WarmUpVariantCollection(ShaderVariantCollection& collection)
{
    if (collection.m_WarmedUp)
        return;
    // An empty variant map: nothing to draw.
    collection.m_WarmedUp = true;
}
