// The base of the controllers an animator plays: a named asset that answers for its compiled
// controller constant. Abstract; AnimatorController is the one that owns a constant.
#pragma once
#include "Runtime/BaseClasses/NamedObject.h"

namespace sorvel
{
struct ControllerConstant;
}

class RuntimeAnimatorController : public NamedObject
{
    REGISTER_CLASS(RuntimeAnimatorController, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // The compiled controller; null when there is none (not read, refused or cleaned up), which
    // every caller accepts.
    virtual const sorvel::ControllerConstant* GetControllerConstant() const = 0;

    // The name, then an alignment to 4.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Align();
    }
};
