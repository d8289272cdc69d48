#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(RuntimeAnimatorController, 93, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;
