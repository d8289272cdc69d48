// Player preferences: the small key-value store of scripts and of a few engine modules (the
// quality level under "KestuGraphicsQuality", the analytics user under "kestu.cloud_userid").
// The platform keeps it (PlatformDependent/): values are written straight into the system's
// user defaults and read back with type checks; there is no cache of the engine's own.
//
// Keys have every '@' replaced by '_', so two keys that differ only there name one value. An
// integer is read back only by GetInt, a float only by GetFloat, a string only by GetString;
// any other read answers the default while HasKey answers true. Main thread.
//
// DeleteAll removes every key of the application's user defaults, also those that other code of
// the application stored there (the analytics user, the game's own settings): scripts calling
// PlayerPrefs.DeleteAll lose them too.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CallbackArray.h"

class PlayerPrefs
{
public:
    // Always true: the user defaults report no failure.
    static bool SetInt(const basic_string& key, int32_t value);
    static bool SetFloat(const basic_string& key, float value);
    static bool SetString(const basic_string& key, const basic_string& value);

    static int32_t GetInt(const basic_string& key, int32_t defaultValue = 0);
    static float GetFloat(const basic_string& key, float defaultValue = 0.0f);
    // The stored text (label String), else a copy of the default with the default's label.
    static basic_string GetString(const basic_string& key, const basic_string& defaultValue = basic_string());

    static bool HasKey(const basic_string& key);
    static void DeleteKey(const basic_string& key);
    // Invokes the delete-all callbacks with 0, removes every key, invokes them with 1, syncs.
    static void DeleteAll();
    // Writes the user defaults to disk: when the player pauses, at shutdown, after DeleteAll and
    // when a module stored a value of its own.
    static void Sync();
};

// The hook list around DeleteAll (argument 0 before, 1 after), made on first use; any module
// may register. Main thread.
CallbackArray<int32_t>& GetPlayerPrefsDeleteAllCallbacks();
