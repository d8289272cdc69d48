#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace
{
void AppendClassName(basic_string& text, MonoClass* klass)
{
    if (MonoClass* outer = mono_class_get_nesting_type(klass))
    {
        AppendClassName(text, outer);
        text += "/";
    }
    else if (const char* nameSpace = mono_class_get_namespace(klass); nameSpace != nullptr && nameSpace[0] != '\0')
    {
        text += nameSpace;
        text += ".";
    }
    text += mono_class_get_name(klass);
}

// Classes whose scripting interface is built while their native objects are not: their calls
// have no native functions yet (the managed test host fakes them).
const char* const kClassesAwaitingNativeObjects[] = {"KestuEngine.Texture", "KestuEngine.Texture2D", "KestuEngine.Cubemap",
    "KestuEngine.CubemapArray", "KestuEngine.Texture2DArray", "KestuEngine.Texture3D", "KestuEngine.RenderTexture", "KestuEngine.Material",
    "KestuEngine.Mesh", "KestuEngine.Camera", "KestuEngine.GUILayer"};

bool AwaitsNativeObjects(const basic_string& signature)
{
    for (const char* className : kClassesAwaitingNativeObjects)
    {
        const size_t length = std::strlen(className);
        if (std::strncmp(signature.c_str(), className, length) == 0 && std::strncmp(signature.c_str() + length, "::", 2) == 0)
            return true;
    }
    return false;
}
}

basic_string GetInternalCallSignature(ScriptingMethodPtr method)
{
    MonoMethod* monoMethod = reinterpret_cast<MonoMethod*>(method);
    basic_string text(MemLabelIdentifier::String);
    AppendClassName(text, mono_method_get_class(monoMethod));
    text += "::";
    text += mono_method_get_name(monoMethod);
    char* parameters = mono_signature_get_desc(mono_method_signature(monoMethod), 1);
    text += "(";
    text += parameters;
    text += ")";
    mono_free(parameters);
    return text;
}

size_t ReportUnregisteredInternalCalls(ScriptingImagePtr image)
{
    dynamic_array<ScriptingClassPtr, 0> classes(MemLabelIdentifier::TempAlloc);
    ScriptingImageGetClasses(image, classes);
    size_t missing = 0;
    size_t awaiting = 0;
    for (ScriptingClassPtr klass : classes)
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(reinterpret_cast<MonoClass*>(klass), &iterator))
        {
            uint32_t implementationFlags = 0;
            mono_method_get_flags(method, &implementationFlags);
            if ((implementationFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) == 0)
                continue;
            const basic_string signature = GetInternalCallSignature(reinterpret_cast<ScriptingMethodPtr>(method));
            if (ResolveScriptingInternalCall(signature.c_str()) != nullptr)
                continue;
            if (AwaitsNativeObjects(signature))
            {
                ++awaiting;
                continue;
            }
            ErrorStringMsg("Internal call %s has no registered native function; calling it raises System.MissingMethodException.", signature.c_str());
            ++missing;
        }
    }
    if (awaiting != 0)
        LogStringMsg("%zu internal calls of the textures, materials, meshes and cameras await the native graphics objects; scripts cannot call them yet.", awaiting);
    return missing;
}
