#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingTypes.h"

GUIStyle::GUIStyle()
    : m_Name(MemLabelIdentifier::String)
    , m_Alignment(0)
    , m_WordWrap(false)
    , m_RichText(true)
    , m_TextClipping(0)
    , m_ImagePosition(0)
    , m_ContentOffset(0.0f, 0.0f)
    , m_ClipOffset(0.0f, 0.0f)
    , m_FixedWidth(0.0f)
    , m_FixedHeight(0.0f)
    , m_FontSize(0)
    , m_FontStyle(0)
    , m_StretchWidth(true)
    , m_StretchHeight(false)
{
}

namespace
{
GUIStyle* GUIStyleBinding_Internal_Create(ScriptingObjectPtr)
{
    return KESTU_NEW(GUIStyle, MemLabelIdentifier::Default);
}

void GUIStyleBinding_Internal_Destroy(GUIStyle* style)
{
    if (style != nullptr)
        KESTU_DELETE(style, MemLabelIdentifier::Default);
}
}

void RegisterGUIStyleBindings()
{
    ScriptingAddInternalCall("KestuEngine.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&GUIStyleBinding_Internal_Create));
    ScriptingAddInternalCall("KestuEngine.GUIStyle::Internal_Destroy", reinterpret_cast<const void*>(&GUIStyleBinding_Internal_Destroy));
}
