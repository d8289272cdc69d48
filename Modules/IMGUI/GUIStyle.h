// The native record behind a managed GUIStyle: a name, eight per-state records, four rectangle
// offsets, a font and the text and layout settings. Script fields of class GUIStyle are
// serialized from it; the serialized order differs from the member order (font size and style
// come before the alignment).
#pragma once
#include <cstdint>
#include <type_traits>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BasicString.h"

class JsonTransferWriter;
class JsonTransferReader;

// The JSON transfers write a style's object references as {"instanceID": id} whatever the transfer
// flags say; the other transfers use the persistent reference form.
template<class TransferFunction>
constexpr bool kGUIStyleJsonTransfer = std::is_same_v<TransferFunction, JsonTransferWriter> || std::is_same_v<TransferFunction, JsonTransferReader>;

// A texture or font reference of a style in its JSON form; reading a reference object without
// "instanceID" clears the reference.
struct GUIStyleJsonReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(instanceID, "instanceID");
    }
};

template<class TransferFunction>
void TransferGUIStyleReference(TransferFunction& transfer, PPtr<Object>& reference, const char* name, const char* typeName)
{
    if constexpr (kGUIStyleJsonTransfer<TransferFunction>)
    {
        GUIStyleJsonReference json;
        if constexpr (!TransferFunction::IsReading())
            json.instanceID = reference.GetInstanceID();
        transfer.TransferWithTypeString(json, name, typeName);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.DidReadLastProperty())
                reference.SetInstanceID(json.instanceID);
        }
    }
    else
        transfer.TransferWithTypeString(reference, name, typeName);
}

// One state: the background texture and the text colour (20 bytes).
struct GUIStyleState
{
    PPtr<Object> m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferGUIStyleReference(transfer, m_Background, "m_Background", "PPtr<Texture2D>");
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};
static_assert(sizeof(GUIStyleState) == 20, "state records are 20 bytes");

class GUIStyle
{
public:
    // The default style: empty name, no backgrounds, black text, zero offsets, no font, rich text
    // and stretch width on, everything else zero or off.
    GUIStyle();

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    basic_string m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<Object> m_Font;
    int32_t m_Alignment;
    bool m_WordWrap;
    bool m_RichText;
    int32_t m_TextClipping;
    int32_t m_ImagePosition;
    Vector2f m_ContentOffset;
    // Not serialized: a serialized read leaves it at zero.
    Vector2f m_ClipOffset;
    float m_FixedWidth;
    float m_FixedHeight;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_StretchWidth;
    bool m_StretchHeight;
};

// The content offset's node carries this meta flag in a type tree.
constexpr uint32_t kGUIStyleContentOffsetMetaFlags = 0x200000;

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    GUIStyleState* const states[] = {&m_Normal, &m_Hover, &m_Active, &m_Focused, &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    const char* const stateNames[] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(*states[i], stateNames[i]);
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    TransferGUIStyleReference(transfer, m_Font, "m_Font", "PPtr<Font>");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset", kGUIStyleContentOffsetMetaFlags);
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The internal calls of GUIStyle and GUIStyleState (GUIStyle.bindings.cpp).
void RegisterGUIStyleBindings();
// The style rows of the serialized files' script-field transfers, added whenever the scripting
// manager makes its tables (GUIStyleTransferRows.cpp); the module's load and unload call these.
void RegisterGUIStyleTransferRows();
void UnregisterGUIStyleTransferRows();
