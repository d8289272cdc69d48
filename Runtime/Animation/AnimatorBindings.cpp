#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Controllers store parameter and state names by this hash, so it must stay the plain CRC-32.
int32_t Animator_StringToHash(ScriptingStringPtr name)
{
    return int32_t(ScriptingStringCRC32(name));
}
}

void RegisterAnimatorBindings()
{
    AddCoreBinding("KestuEngine.Animator::StringToHash", &Animator_StringToHash);
}
