// The internal calls of GUIStyle and GUIStyleState. A managed style owns its native record and a
// state made on its own owns its record; both are released by finalisers on the runtime's
// finaliser thread, so the release waits for the main thread there. Borrowed state and offset
// wrappers point into their style's record and never free it.
#include <cstring>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TextRenderingInterface.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingLiveHandles.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
constexpr MemLabelId kStyleLabel = MemLabelIdentifier::EditorGui;

template<class T>
void DestroyRecord(void* record)
{
    KESTU_DELETE(static_cast<T*>(record), kStyleLabel);
}

// Finalisers run on the runtime's finaliser thread: the record goes on the main thread.
template<class T>
void ReleaseRecord(T* record)
{
    if (record == nullptr)
        return;
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&DestroyRecord<T>, record);
        return;
    }
    DestroyRecord<T>(record);
}

GUIStyle& Style(ScriptingObjectPtr self)
{
    return CoreBindingBlock<GUIStyle>(self);
}

GUIMeasureContext MeasureContext()
{
    GUIMeasureContext context;
    context.text = GetTextRenderingModuleInterface();
    GUIState& state = GetGUIState();
    context.pixelsPerPoint = state.m_PixelsPerPoint;
    context.pixelScale = state.m_PixelsPerPoint * state.m_CanvasGUIState.m_GUIClipState.GetMatrixScale();
    return context;
}

GUIStyle* GUIStyle_Internal_Create(ScriptingObjectPtr)
{
    GUIStyle* style = KESTU_NEW(GUIStyle, kStyleLabel);
    ScriptingLiveHandles::Add(style);
    return style;
}

GUIStyle* GUIStyle_Internal_Copy(ScriptingObjectPtr, ScriptingObjectPtr other)
{
    GUIStyle* source = other != nullptr ? ScriptingObjectToNative<GUIStyle>(other) : nullptr;
    GUIStyle* copy = KESTU_NEW(GUIStyle, kStyleLabel);
    if (source != nullptr)
        *copy = *source;
    ScriptingLiveHandles::Add(copy);
    return copy;
}

void GUIStyle_Internal_Destroy(GUIStyle* style)
{
    // A repeated or forged handle frees nothing.
    if (!ScriptingLiveHandles::Remove(style))
        return;
    ReleaseRecord(style);
}

GUIStyleState* GUIStyle_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = Style(self);
    GUIStyleState* const states[] = {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal, &style.m_OnHover,
        &style.m_OnActive, &style.m_OnFocused};
    if (index < 0 || index >= 8)
    {
        ErrorStringMsg("GUIStyle has no state %d", index);
        return nullptr;
    }
    return states[index];
}

RectOffset* RectOffsetOf(GUIStyle& style, int32_t index)
{
    RectOffset* const offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    return index >= 0 && index < 4 ? offsets[index] : nullptr;
}

RectOffset* GUIStyle_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    RectOffset* offset = RectOffsetOf(Style(self), index);
    if (offset == nullptr)
        ErrorStringMsg("GUIStyle has no rect offset %d", index);
    return offset;
}

void GUIStyle_AssignRectOffset(ScriptingObjectPtr self, int32_t index, const RectOffset* source)
{
    RectOffset* offset = RectOffsetOf(Style(self), index);
    if (offset == nullptr || source == nullptr)
    {
        ErrorStringMsg("GUIStyle has no rect offset %d", index);
        return;
    }
    std::memcpy(offset, source, sizeof(RectOffset));
}

void GUIStyle_Internal_CalcSize_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f* result)
{
    GUIStyle& style = Style(self);
    *result = GUIStyleCalcSize(style, GUIContent::TempFromManaged(content), MeasureContext());
}

void GUIStyle_Internal_CalcSizeWithConstraints_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content, const Vector2f* constraints, Vector2f* result)
{
    GUIStyle& style = Style(self);
    *result = GUIStyleCalcSizeWithConstraints(style, GUIContent::TempFromManaged(content), *constraints, MeasureContext());
}

float GUIStyle_Internal_CalcHeight(ScriptingObjectPtr self, ScriptingObjectPtr content, float width)
{
    GUIStyle& style = Style(self);
    return GUIStyleCalcHeight(style, GUIContent::TempFromManaged(content), width, MeasureContext());
}

void GUIStyle_Internal_CalcMinMaxWidth_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f* result)
{
    GUIStyle& style = Style(self);
    *result = GUIStyleCalcMinMaxWidth(style, GUIContent::TempFromManaged(content), MeasureContext());
}

float GUIStyle_get_lineHeight(ScriptingObjectPtr self)
{
    return GUIStyleGetLineHeight(Style(self));
}

void GUIStyle_Internal_Draw_Injected(ScriptingObjectPtr self, const Rectf* rect, ScriptingObjectPtr content, ScriptingBool isHover, ScriptingBool isActive,
    ScriptingBool on, ScriptingBool hasKeyboardFocus)
{
    GUIStyleDrawFlags flags;
    flags.hover = isHover != 0;
    flags.active = isActive != 0;
    flags.on = on != 0;
    flags.keyboardFocus = hasKeyboardFocus != 0;
    DrawGUIStyle(Style(self), GetGUIState(), *rect, GUIContent::TempFromManaged(content), flags, GetTextRenderingModuleInterface());
}

void GUIStyle_Internal_Draw2_Injected(ScriptingObjectPtr self, const Rectf* rect, ScriptingObjectPtr content, int32_t controlID, ScriptingBool on)
{
    DrawGUIStyleWithControlID(Style(self), GetGUIState(), *rect, GUIContent::TempFromManaged(content), controlID, on != 0,
        GetTextRenderingModuleInterface());
}

void GUIStyle_SetMouseTooltip_Injected(ScriptingStringPtr tooltip, const Rectf*)
{
    GUIState& state = GetGUIState();
    const basic_string text = ScriptingStringToUTF8(tooltip);
    if (state.m_MouseTooltip == nullptr)
        state.m_MouseTooltip = KESTU_NEW(UTF16String, MemLabelIdentifier::EditorGui, "", MemLabelIdentifier::EditorGui);
    state.m_MouseTooltip->Assign(text.c_str(), text.size());
}

void GUIStyle_SetDefaultFont(ScriptingObjectPtr font)
{
    SetGUIStyleDefaultFont(font != nullptr ? ScriptingObjectGetInstanceID(font) : 0);
}

ScriptingStringPtr GUIStyle_get_name(ScriptingObjectPtr self)
{
    return ScriptingStringNew(Style(self).m_Name.c_str());
}

void GUIStyle_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GUIStyle& style = Style(self);
    style.m_Name = ScriptingStringToUTF8(name);
}

int32_t GUIStyle_get_imagePosition(ScriptingObjectPtr self) { return Style(self).m_ImagePosition; }
void GUIStyle_set_alignment(ScriptingObjectPtr self, int32_t value) { Style(self).m_Alignment = value; }
ScriptingBool GUIStyle_get_wordWrap(ScriptingObjectPtr self) { return Style(self).m_WordWrap ? 1 : 0; }
void GUIStyle_set_wordWrap(ScriptingObjectPtr self, ScriptingBool value) { Style(self).m_WordWrap = value != 0; }
float GUIStyle_get_fixedWidth(ScriptingObjectPtr self) { return Style(self).m_FixedWidth; }
float GUIStyle_get_fixedHeight(ScriptingObjectPtr self) { return Style(self).m_FixedHeight; }
void GUIStyle_set_fixedHeight(ScriptingObjectPtr self, float value) { Style(self).m_FixedHeight = value; }
ScriptingBool GUIStyle_get_stretchWidth(ScriptingObjectPtr self) { return Style(self).m_StretchWidth ? 1 : 0; }
void GUIStyle_set_stretchWidth(ScriptingObjectPtr self, ScriptingBool value) { Style(self).m_StretchWidth = value != 0; }
ScriptingBool GUIStyle_get_stretchHeight(ScriptingObjectPtr self) { return Style(self).m_StretchHeight ? 1 : 0; }
void GUIStyle_set_stretchHeight(ScriptingObjectPtr self, ScriptingBool value) { Style(self).m_StretchHeight = value != 0; }
void GUIStyle_set_fixedWidth(ScriptingObjectPtr self, float value) { Style(self).m_FixedWidth = value; }
void GUIStyle_set_fontSize(ScriptingObjectPtr self, int32_t value) { Style(self).m_FontSize = value; }
void GUIStyle_set_fontStyle(ScriptingObjectPtr self, int32_t value) { Style(self).m_FontStyle = value; }
void GUIStyle_set_richText(ScriptingObjectPtr self, ScriptingBool value) { Style(self).m_RichText = value != 0; }

GUIStyleState* GUIStyleState_Init()
{
    GUIStyleState* state = KESTU_NEW(GUIStyleState, kStyleLabel);
    ScriptingLiveHandles::Add(state);
    return state;
}

// Only a state that owns its record calls this (from its finaliser).
void GUIStyleState_Cleanup(ScriptingObjectPtr self)
{
    GUIStyleState* state = ScriptingObjectToNative<GUIStyleState>(self);
    // A state inside a style, or one released already, frees nothing.
    if (!ScriptingLiveHandles::Remove(state))
        return;
    ReleaseRecord(state);
}

void GUIStyleState_set_background(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    CoreBindingBlock<GUIStyleState>(self).m_Background.SetInstanceID(texture != nullptr ? ScriptingObjectGetInstanceID(texture) : 0);
}

void GUIStyleState_get_textColor_Injected(ScriptingObjectPtr self, ColorRGBAf* result)
{
    *result = CoreBindingBlock<GUIStyleState>(self).m_TextColor;
}

void GUIStyleState_set_textColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CoreBindingBlock<GUIStyleState>(self).m_TextColor = *color;
}
}

void RegisterGUIStyleBindings()
{
    AddCoreBinding("KestuEngine.GUIStyle::Internal_Create", &GUIStyle_Internal_Create);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_Copy", &GUIStyle_Internal_Copy);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_Destroy", &GUIStyle_Internal_Destroy);
    AddCoreBinding("KestuEngine.GUIStyle::GetStyleStatePtr", &GUIStyle_GetStyleStatePtr);
    AddCoreBinding("KestuEngine.GUIStyle::GetRectOffsetPtr", &GUIStyle_GetRectOffsetPtr);
    AddCoreBinding("KestuEngine.GUIStyle::AssignRectOffset", &GUIStyle_AssignRectOffset);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_CalcSize_Injected", &GUIStyle_Internal_CalcSize_Injected);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_CalcSizeWithConstraints_Injected", &GUIStyle_Internal_CalcSizeWithConstraints_Injected);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_CalcHeight", &GUIStyle_Internal_CalcHeight);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_CalcMinMaxWidth_Injected", &GUIStyle_Internal_CalcMinMaxWidth_Injected);
    AddCoreBinding("KestuEngine.GUIStyle::get_lineHeight", &GUIStyle_get_lineHeight);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_Draw_Injected", &GUIStyle_Internal_Draw_Injected);
    AddCoreBinding("KestuEngine.GUIStyle::Internal_Draw2_Injected", &GUIStyle_Internal_Draw2_Injected);
    AddCoreBinding("KestuEngine.GUIStyle::SetMouseTooltip_Injected", &GUIStyle_SetMouseTooltip_Injected);
    AddCoreBinding("KestuEngine.GUIStyle::SetDefaultFont", &GUIStyle_SetDefaultFont);
    AddCoreBinding("KestuEngine.GUIStyle::get_name", &GUIStyle_get_name);
    AddCoreBinding("KestuEngine.GUIStyle::set_name", &GUIStyle_set_name);
    AddCoreBinding("KestuEngine.GUIStyle::get_imagePosition", &GUIStyle_get_imagePosition);
    AddCoreBinding("KestuEngine.GUIStyle::set_alignment", &GUIStyle_set_alignment);
    AddCoreBinding("KestuEngine.GUIStyle::get_wordWrap", &GUIStyle_get_wordWrap);
    AddCoreBinding("KestuEngine.GUIStyle::set_wordWrap", &GUIStyle_set_wordWrap);
    AddCoreBinding("KestuEngine.GUIStyle::get_fixedWidth", &GUIStyle_get_fixedWidth);
    AddCoreBinding("KestuEngine.GUIStyle::set_fixedWidth", &GUIStyle_set_fixedWidth);
    AddCoreBinding("KestuEngine.GUIStyle::get_fixedHeight", &GUIStyle_get_fixedHeight);
    AddCoreBinding("KestuEngine.GUIStyle::set_fixedHeight", &GUIStyle_set_fixedHeight);
    AddCoreBinding("KestuEngine.GUIStyle::get_stretchWidth", &GUIStyle_get_stretchWidth);
    AddCoreBinding("KestuEngine.GUIStyle::set_stretchWidth", &GUIStyle_set_stretchWidth);
    AddCoreBinding("KestuEngine.GUIStyle::get_stretchHeight", &GUIStyle_get_stretchHeight);
    AddCoreBinding("KestuEngine.GUIStyle::set_stretchHeight", &GUIStyle_set_stretchHeight);
    AddCoreBinding("KestuEngine.GUIStyle::set_fontSize", &GUIStyle_set_fontSize);
    AddCoreBinding("KestuEngine.GUIStyle::set_fontStyle", &GUIStyle_set_fontStyle);
    AddCoreBinding("KestuEngine.GUIStyle::set_richText", &GUIStyle_set_richText);
    AddCoreBinding("KestuEngine.GUIStyleState::Init", &GUIStyleState_Init);
    AddCoreBinding("KestuEngine.GUIStyleState::Cleanup", &GUIStyleState_Cleanup);
    AddCoreBinding("KestuEngine.GUIStyleState::set_background", &GUIStyleState_set_background);
    AddCoreBinding("KestuEngine.GUIStyleState::get_textColor_Injected", &GUIStyleState_get_textColor_Injected);
    AddCoreBinding("KestuEngine.GUIStyleState::set_textColor_Injected", &GUIStyleState_set_textColor_Injected);
}
