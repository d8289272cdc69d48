// The base of every texture class.
#pragma once
#include "Runtime/BaseClasses/NamedObject.h"

class Texture : public NamedObject
{
    REGISTER_CLASS(Texture, NamedObject);

public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    // The unused-asset walk does not follow textures.
    bool SkipsDependencyTracking() const override { return true; }
};
