#include "Runtime/Shaders/ScriptMapper.h"
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/Shader.h"

Shader* ScriptMapper::FindShader(const char* name)
{
    if (name == nullptr)
        return nullptr;
    dynamic_array<Object*, 0> shaders(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Shader>(), shaders, true);
    for (Object* shader : shaders)
        if (std::strcmp(static_cast<Shader*>(shader)->GetName(), name) == 0)
            return static_cast<Shader*>(shader);
    return nullptr;
}
