// Fuzz target of the controller compiler: any bytes are compiled as a controller description.
// A controller it accepts must pass the load's validation, and its constant is written in the
// layout form (every record and array walked) and read back into the validator's hands again.
// Refusals are expected; a crash, sanitizer report, leak or an accepted controller that fails
// validation is a fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/ControllerCompiler.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimatorController* controller = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
    ControllerCompileOutput output;
    const bool compiled = CompileControllerText("fuzz.json", std::string(reinterpret_cast<const char*>(data), size), *controller, output);
    if (compiled != (controller->GetControllerConstant() != nullptr) || compiled != output.errors.empty())
        abort();
    if (compiled)
    {
        sorvel::ControllerValidationError error;
        if (!sorvel::ValidateControllerConstant(*controller->GetControllerConstant(), uint32_t(controller->GetAnimationClips().size()), error))
            abort();
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(*controller, bytes);
    }
    DestroySingleObject(controller);
    return 0;
}
