#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

int32_t PropertyToIdFromScriptingString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    const basic_string text = ScriptingStringToUTF8(name);
    FastPropertyName property;
    property.Init(text.c_str());
    return property.index;
}

namespace
{
// The kernel's index, or the exception naming a kernel the shader lacks.
ScriptingExceptionPtr FindKernelOrException(const ComputeShader& shader, ScriptingStringPtr name, int32_t& kernel)
{
    const basic_string text = ScriptingStringToUTF8(name);
    FastPropertyName property;
    property.Init(text.c_str());
    kernel = shader.FindKernel(property);
    return kernel < 0 ? CreateArgumentException("Kernel '%s' not found.", text.c_str()) : nullptr;
}

int32_t ComputeShader_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const ComputeShader& shader = CoreBindingReceiver<ComputeShader>(self);
    if (name == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("name"));
    int32_t kernel = -1;
    ScriptingExceptionPtr exception = FindKernelOrException(shader, name, kernel);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return kernel;
}
}

void RegisterShaderBindings()
{
    AddCoreBinding("KestuEngine.Shader::PropertyToID", &PropertyToIdFromScriptingString);
    AddCoreBinding("KestuEngine.ComputeShader::FindKernel", &ComputeShader_FindKernel);
}
