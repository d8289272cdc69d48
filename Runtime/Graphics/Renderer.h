// The base of the components that draw (sprite, trail, mesh and particle renderers). Nothing is
// drawn yet: the class holds what its subclasses share once they draw.
//
// Main thread.
#pragma once
#include "Runtime/BaseClasses/Component.h"

class Renderer : public Kestu::Component
{
    REGISTER_CLASS(Renderer, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    Renderer(MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    // In the header: the subclasses, in other files, transfer their base first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Kestu::Component::Transfer(transfer);
    }
};
