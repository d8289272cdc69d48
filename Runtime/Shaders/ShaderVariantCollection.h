// Shader variant collections: lists of shader variants (keyword sets and pass light modes per
// shader) whose GPU programs are made ahead of their first draw. So far the least of it: a
// collection holds no variants yet (they come with the serialized shaders), and warming it up
// marks it warmed up once.
#pragma once
#include "Runtime/BaseClasses/NamedObject.h"

class ShaderVariantCollection : public NamedObject
{
    REGISTER_CLASS(ShaderVariantCollection, NamedObject);

public:
    ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    bool IsWarmedUp() const { return m_WarmedUp; }

private:
    friend void WarmUpVariantCollection(ShaderVariantCollection& collection);
    bool m_WarmedUp;
};

// Draws every listed variant once so that its GPU programs exist; a collection already warmed
// up does nothing.
void WarmUpVariantCollection(ShaderVariantCollection& collection);
