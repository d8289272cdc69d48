// The internal calls of KestuEngine.PlayerPrefs: managed strings become engine strings (label
// String) and the answers go back as managed values.
#include "PlatformDependent/iPhonePlayer/PlatformBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
bool PlayerPrefs_TrySetInt(ScriptingStringPtr key, int32_t value)
{
    return PlayerPrefs::SetInt(ScriptingStringToUTF8(key), value);
}

bool PlayerPrefs_TrySetFloat(ScriptingStringPtr key, float value)
{
    return PlayerPrefs::SetFloat(ScriptingStringToUTF8(key), value);
}

bool PlayerPrefs_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return PlayerPrefs::SetString(ScriptingStringToUTF8(key), ScriptingStringToUTF8(value));
}

int32_t PlayerPrefs_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ScriptingStringToUTF8(key), defaultValue);
}

float PlayerPrefs_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ScriptingStringToUTF8(key), defaultValue);
}

ScriptingStringPtr PlayerPrefs_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    const basic_string text = PlayerPrefs::GetString(ScriptingStringToUTF8(key), ScriptingStringToUTF8(defaultValue));
    return ScriptingStringNewLen(text.c_str(), text.size());
}

bool PlayerPrefs_HasKey(ScriptingStringPtr key)
{
    return PlayerPrefs::HasKey(ScriptingStringToUTF8(key));
}

void PlayerPrefs_DeleteKey(ScriptingStringPtr key)
{
    PlayerPrefs::DeleteKey(ScriptingStringToUTF8(key));
}

void PlayerPrefs_DeleteAll()
{
    PlayerPrefs::DeleteAll();
}

template<typename F>
const void* Function(F function)
{
    return reinterpret_cast<const void*>(function);
}
}

void RegisterPlayerPrefsBindings()
{
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::TrySetInt", Function(&PlayerPrefs_TrySetInt));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::TrySetFloat", Function(&PlayerPrefs_TrySetFloat));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::TrySetSetString", Function(&PlayerPrefs_TrySetSetString));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::GetInt", Function(&PlayerPrefs_GetInt));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::GetFloat", Function(&PlayerPrefs_GetFloat));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::GetString", Function(&PlayerPrefs_GetString));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::HasKey", Function(&PlayerPrefs_HasKey));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::DeleteKey", Function(&PlayerPrefs_DeleteKey));
    ScriptingAddInternalCall("KestuEngine.PlayerPrefs::DeleteAll", Function(&PlayerPrefs_DeleteAll));
}
