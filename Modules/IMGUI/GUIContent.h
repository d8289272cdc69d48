// The native form of a managed GUIContent (text, tooltip, image), as the internal calls that
// draw or measure content need it for the length of the call: four temporaries used in turn,
// so a conversion makes no content of its own. Also the fixed-size pool the GUI manager takes
// its dispatch entries from.
//
// Main thread: the rotation is not protected.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/UTF16String.h"

class PoolAllocator;

struct GUIContent
{
    GUIContent();

    UTF16String m_Text;
    UTF16String m_Tooltip;
    // The instance ID of a texture, 0 for none.
    int32_t m_Image;

    // Converts into the next of the four temporaries and returns it; it stays valid until four
    // more conversions have been made.
    static GUIContent& TempFromManaged(ScriptingObjectPtr managedContent);
    // Null logs the warning "GUIContent is null. Use GUIContent.none." and gives the empty
    // content.
    static void FromManaged(ScriptingObjectPtr managedContent, GUIContent& content);
};

// 56-byte blocks in 32,768-byte chunks (label PoolAlloc), registered with the pools' list; it
// exists from the engine's first start-up step to its last shutdown step (null outside).
PoolAllocator* GetGUIDispatchEntryPool();
