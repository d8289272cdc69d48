#include "Runtime/Mono/MonoScript.h"

IMPLEMENT_REGISTER_CLASS(MonoScript, 115);

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode) {}
MonoScript::~MonoScript() = default;
