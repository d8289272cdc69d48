// Result texts and the debug-output calls of a release kit.
#include "internal.h"

namespace kits::fmod
{
namespace
{
std::atomic<bool> g_DebugKit{false};
}

void SetDebugKit(bool debugKit)
{
    g_DebugKit.store(debugKit);
}
}

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK: return "No errors.";
    case FMOD_ERR_INITIALIZED: return "The system is already initialised; this must come before System::init.";
    case FMOD_ERR_CHANNEL_ALLOC: return "Every virtual voice is in use.";
    case FMOD_ERR_FILE_BAD: return "The file could not be read or closed.";
    case FMOD_ERR_FILE_COULDNOTSEEK: return "The file cannot seek to that position yet.";
    case FMOD_ERR_FILE_EOF: return "The file ended before the data it announced.";
    case FMOD_ERR_FILE_NOTFOUND: return "The file was not found.";
    case FMOD_ERR_FORMAT: return "The data is in a format the kit does not decode.";
    case FMOD_ERR_TIMEOUT: return "Timed out waiting for the file.";
    case FMOD_ERR_INTERNAL: return "Internal error: a file handle or data provider is missing.";
    case FMOD_ERR_PARAM_INDEX: return "The parameter index is beyond the unit's parameters.";
    case FMOD_ERR_INVALID_HANDLE: return "The handle is no longer valid.";
    case FMOD_ERR_INVALID_PARAM: return "An argument is invalid.";
    case FMOD_ERR_MEMORY: return "Not enough memory.";
    case FMOD_ERR_NOTREADY: return "Not ready yet; try again later.";
    case FMOD_ERR_OUTPUT_INIT: return "The output could not be initialised.";
    case FMOD_ERR_UNINITIALIZED: return "The system is not initialised.";
    case FMOD_ERR_UNSUPPORTED: return "The kit does not support this operation.";
    }
    return "Unknown error.";
}

namespace FMOD
{
using namespace kits::fmod;

FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level)
{
    CountCall();
    if (!g_DebugKit.load())
        return FMOD_ERR_UNSUPPORTED;
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = 0; // the level can never be raised: there is no debug output
    return FMOD_OK;
}

FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level)
{
    CountCall();
    return FMOD_ERR_UNSUPPORTED; // no debug output, in either mode
}
}
