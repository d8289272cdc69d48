#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
MessageIdentifierList* s_Registry = nullptr;
uint32_t s_MessageCountInSupportedMask = 0;

// Placeholder records of named parameter classes that the build does not register: one per
// name, so each stays distinct from every registered type.
struct NamedPlaceholder
{
    const char* className;
    TypeRecord* type;
};
dynamic_array<NamedPlaceholder>* s_Placeholders = nullptr;

const TypeRecord* FindParameterClass(const char* className)
{
    if (const TypeRecord* type = FindTypeByName(className))
        return type;
    if (s_Placeholders == nullptr)
        s_Placeholders = KESTU_NEW(dynamic_array<NamedPlaceholder>, MemLabelIdentifier::Permanent, MemLabelIdentifier::Permanent);
    for (const NamedPlaceholder& placeholder : *s_Placeholders)
        if (std::strcmp(placeholder.className, className) == 0)
            return placeholder.type;
    TypeRecord* type = KESTU_NEW(TypeRecord, MemLabelIdentifier::Permanent);
    s_Placeholders->push_back(NamedPlaceholder{className, type});
    return type;
}

void CreateRegistry(void*)
{
    if (s_Registry == nullptr)
        s_Registry = KESTU_NEW(MessageIdentifierList, MemLabelIdentifier::Permanent, MemLabelIdentifier::DynamicArray);
}

void DestroyRegistry(void*)
{
    if (s_Registry != nullptr)
    {
        for (MessageIdentifier* identifier : *s_Registry)
            if (identifier->parameterClassName != nullptr)
                identifier->parameterType = nullptr;
        KESTU_DELETE(s_Registry, MemLabelIdentifier::Permanent);
        s_Registry = nullptr;
    }
    if (s_Placeholders != nullptr)
    {
        for (NamedPlaceholder& placeholder : *s_Placeholders)
            KESTU_DELETE(placeholder.type, MemLabelIdentifier::Permanent);
        KESTU_DELETE(s_Placeholders, MemLabelIdentifier::Permanent);
        s_Placeholders = nullptr;
    }
    s_MessageCountInSupportedMask = 0;
}

// Before the identifiers (order 0) add themselves.
InitCleanupCallback s_RegistryCallbacks(&CreateRegistry, &DestroyRegistry, -1);

struct NamedIdentifier
{
    const char* name;
    const MessageIdentifier* identifier;
};

bool NameLess(const NamedIdentifier& entry, const char* name) { return std::strcmp(entry.name, name) < 0; }

void ReportConflictingDeclarations(const MessageIdentifierList& identifiers)
{
    dynamic_array<NamedIdentifier> firstByName(MemLabelIdentifier::TempAlloc);
    for (const MessageIdentifier* identifier : identifiers)
    {
        NamedIdentifier* at = std::lower_bound(firstByName.begin(), firstByName.end(), identifier->name, NameLess);
        if (at == firstByName.end() || std::strcmp(at->name, identifier->name) != 0)
        {
            const NamedIdentifier entry = {identifier->name, identifier};
            firstByName.insert(at, &entry, &entry + 1);
            continue;
        }
        const MessageIdentifier* first = at->identifier;
        if (first->parameterType != identifier->parameterType || first->scriptParameterTypeName != identifier->scriptParameterTypeName)
        {
            basic_string text("There are conflicting definitions of the message: ", MemLabelIdentifier::TempAlloc);
            text.append(identifier->name);
            text.append(". The parameter of one message has to be the same across all definitions of that message.");
            ErrorString(text.c_str());
        }
        if (first->options != identifier->options)
        {
            basic_string text("There are conflicting options of the message: ", MemLabelIdentifier::TempAlloc);
            text.append(identifier->name);
            ErrorString(text.c_str());
        }
    }
}

bool NumberedBefore(const MessageIdentifier* a, const MessageIdentifier* b)
{
    const bool aMasked = (a->options & kMessageInSupportedMask) != 0;
    const bool bMasked = (b->options & kMessageInSupportedMask) != 0;
    if (aMasked != bMasked)
        return aMasked;
    return std::strcmp(a->name, b->name) < 0;
}
}

MessageIdentifier::MessageIdentifier(const char* name_, int32_t options_, const TypeRecord* parameterType_, const char* scriptParameterTypeName_)
    : name(name_), scriptParameterTypeName(scriptParameterTypeName_), parameterType(parameterType_), options(options_), messageIndex(-1),
      parameterClassName(nullptr), m_Registration(&MessageIdentifier::Register, nullptr, 0, this)
{
}

MessageIdentifier::MessageIdentifier(const char* name_, int32_t options_, const char* parameterClassName_, const char* scriptParameterTypeName_)
    : name(name_), scriptParameterTypeName(scriptParameterTypeName_), parameterType(nullptr), options(options_), messageIndex(-1),
      parameterClassName(parameterClassName_), m_Registration(&MessageIdentifier::Register, nullptr, 0, this)
{
}

MessageIdentifier::MessageIdentifier(InitCleanupList& list, const char* name_, int32_t options_, const TypeRecord* parameterType_,
    const char* scriptParameterTypeName_)
    : name(name_), scriptParameterTypeName(scriptParameterTypeName_), parameterType(parameterType_), options(options_), messageIndex(-1),
      parameterClassName(nullptr), m_Registration(list, nullptr, nullptr, 0, this)
{
}

void MessageIdentifier::Register(void* identifier)
{
    if (s_Registry != nullptr)
        s_Registry->push_back(static_cast<MessageIdentifier*>(identifier));
}

MessageIdentifierList* GetMessageIdentifierRegistry()
{
    return s_Registry;
}

uint32_t GetMessageCountInSupportedMask()
{
    return s_MessageCountInSupportedMask;
}

const MessageIdentifier* GetMessageIdentifierByIndex(int32_t index)
{
    if (s_Registry == nullptr || index < 0 || size_t(index) >= s_Registry->size())
        return nullptr;
    return (*s_Registry)[size_t(index)];
}

uint32_t NumberMessageIdentifiers(MessageIdentifierList& identifiers)
{
    for (MessageIdentifier* identifier : identifiers)
        if (identifier->parameterClassName != nullptr)
            identifier->parameterType = FindParameterClass(identifier->parameterClassName);

    ReportConflictingDeclarations(identifiers);

    std::stable_sort(identifiers.begin(), identifiers.end(), NumberedBefore);
    uint32_t masked = 0;
    for (size_t i = 0; i < identifiers.size(); ++i)
    {
        identifiers[i]->messageIndex = int32_t(i);
        if (identifiers[i]->options & kMessageInSupportedMask)
            ++masked;
    }
    if (&identifiers == s_Registry)
        s_MessageCountInSupportedMask = masked;
    // Each masked message has a bit in a 32-bit per-component mask.
    AssertMsg(masked <= 32, "More than 32 messages carry kMessageInSupportedMask");
    return masked;
}

namespace NonObjectTypes
{
TypeRecord Int;
TypeRecord Bool;
TypeRecord Float;
TypeRecord MonoObject;
TypeRecord Collision;
TypeRecord Vector3f;
TypeRecord RootMotionData;
TypeRecord Collision2D;
TypeRecord AudioMixerLiveUpdateFloat;
TypeRecord AudioMixerLiveUpdateBool;
TypeRecord Polygon2D;
TypeRecord Void;
}

void RegisterNonObjectTypes()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterNonObjectType(100000, &NonObjectTypes::Int, "int", "");
    registry.RegisterNonObjectType(100001, &NonObjectTypes::Bool, "bool", "");
    registry.RegisterNonObjectType(100002, &NonObjectTypes::Float, "float", "");
    registry.RegisterNonObjectType(100011, &NonObjectTypes::Void, "void", "");
    registry.RegisterNonObjectType(100010, &NonObjectTypes::Polygon2D, "Polygon2D", "");
    registry.RegisterNonObjectType(100005, &NonObjectTypes::Vector3f, "Vector3f", "");
    registry.RegisterNonObjectType(100009, &NonObjectTypes::AudioMixerLiveUpdateBool, "AudioMixerLiveUpdateBool", "");
    registry.RegisterNonObjectType(100008, &NonObjectTypes::AudioMixerLiveUpdateFloat, "AudioMixerLiveUpdateFloat", "");
    registry.RegisterNonObjectType(100004, &NonObjectTypes::Collision, "Collision", "");
    registry.RegisterNonObjectType(100007, &NonObjectTypes::Collision2D, "Collision2D", "");
    registry.RegisterNonObjectType(100003, &NonObjectTypes::MonoObject, "MonoObject", "");
    registry.RegisterNonObjectType(100006, &NonObjectTypes::RootMotionData, "RootMotionData", "");
}

// The declared messages. Parameter classes given by name belong to other parts of the engine
// (or are not in the player at all) and are looked up when the messages are numbered.
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", kMessageSendToScripts | kMessageDontSendToDisabled | kMessageInSupportedMask, &NonObjectTypes::Int);
MessageIdentifier kOnAnimatorMove("OnAnimatorMove", kMessageSendToScripts | kMessageDontSendToDisabled | kMessageInSupportedMask);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", kMessageSendToScripts | kMessageInSupportedMask, &NonObjectTypes::Collision);
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", kMessageSendToScripts | kMessageInSupportedMask, &NonObjectTypes::Collision2D);
MessageIdentifier kOnCollisionExit("OnCollisionExit", kMessageSendToScripts | kMessageInSupportedMask, &NonObjectTypes::Collision);
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", kMessageSendToScripts | kMessageInSupportedMask, &NonObjectTypes::Collision2D);
MessageIdentifier kOnCollisionStay("OnCollisionStay", kMessageSendToScripts | kMessageInSupportedMask, &NonObjectTypes::Collision);
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", kMessageSendToScripts | kMessageInSupportedMask, &NonObjectTypes::Collision2D);
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", kMessageDontSendToDisabled | kMessageInSupportedMask, &NonObjectTypes::Vector3f);
MessageIdentifier kOnTriggerStay("OnTriggerStay", kMessageSendToScripts | kMessageInSupportedMask, "Collider");
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", kMessageSendToScripts | kMessageDontSendToDisabled | kMessageInSupportedMask);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", kMessageNoOptions);
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", kMessageNoOptions, &NonObjectTypes::RootMotionData);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", kMessageSendToScripts, &NonObjectTypes::Bool);
MessageIdentifier kOnApplicationPause("OnApplicationPause", kMessageSendToScripts, &NonObjectTypes::Bool);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", kMessageSendToScripts);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", kMessageSendToScripts);
MessageIdentifier kOnBecameVisible("OnBecameVisible", kMessageSendToScripts);
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", kMessageSendToScripts);
MessageIdentifier kOnCanvasGroupChanged("OnCanvasGroupChanged", kMessageSendToScripts);
MessageIdentifier kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", kMessageSendToScripts);
MessageIdentifier kOnCompositeColliderAdded("OnCompositeColliderAdded", kMessageNoOptions, "CompositeCollider2D");
MessageIdentifier kOnCompositeColliderRemoved("OnCompositeColliderRemoved", kMessageNoOptions, "CompositeCollider2D");
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", kMessageSendToScripts, "ControllerColliderHit");
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", kMessageNoOptions, "Component");
MessageIdentifier kOnDidChangeMotionEvents("OnDidChangeMotionEvents", kMessageNoOptions, "AnimationClip");
MessageIdentifier kOnDidDeleteMotion("OnDidDeleteMotion", kMessageNoOptions);
MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", kMessageNoOptions);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", kMessageNoOptions);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", kMessageNoOptions);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", kMessageNoOptions);
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", kMessageNoOptions, "Mesh");
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", kMessageNoOptions);
MessageIdentifier kOnDidModifyOverrideClip("OnDidModifyOverrideClip", kMessageNoOptions);
MessageIdentifier kOnDidRemoveComponent("OnDidRemoveComponent", kMessageNoOptions, "Component");
MessageIdentifier kOnGridDimensionsChanged("OnGridDimensionsChanged", kMessageNoOptions);
MessageIdentifier kOnJointBreak("OnJointBreak", kMessageSendToScripts, &NonObjectTypes::Float);
MessageIdentifier kOnJointBreak2D("OnJointBreak2D", kMessageSendToScripts, "Joint2D");
MessageIdentifier kOnLayersChanged("OnLayersChanged", kMessageNoOptions);
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", kMessageSendToScripts, &NonObjectTypes::Int);
MessageIdentifier kOnMeshFilterChanged("OnMeshFilterChanged", kMessageNoOptions);
MessageIdentifier kOnParticleCollision("OnParticleCollision", kMessageSendToScripts, "GameObject");
MessageIdentifier kOnParticleSystemStopped("OnParticleSystemStopped", kMessageSendToScripts);
MessageIdentifier kOnParticleTrigger("OnParticleTrigger", kMessageSendToScripts);
MessageIdentifier kOnPostRender("OnPostRender", kMessageSendToScripts | kMessageDontSendToDisabled);
MessageIdentifier kOnPreCull("OnPreCull", kMessageSendToScripts | kMessageDontSendToDisabled);
MessageIdentifier kOnPreRender("OnPreRender", kMessageSendToScripts | kMessageDontSendToDisabled);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", kMessageSendToScripts);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", kMessageSendToScripts);
MessageIdentifier kOnSetPolygon2D("OnSetPolygon2D", kMessageNoOptions, &NonObjectTypes::Polygon2D);
MessageIdentifier kOnSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", kMessageNoOptions, "SpriteTilingProperty");
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", kMessageSendToScripts, &NonObjectTypes::Int, "TerrainChangedFlags");
MessageIdentifier kOnTilemapChanged("OnTilemapChanged", kMessageNoOptions, "Tilemap");
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", kMessageSendToScripts);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", kMessageSendToScripts);
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", kMessageSendToScripts, "Collider");
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", kMessageSendToScripts, "Collider2D");
MessageIdentifier kOnTriggerExit("OnTriggerExit", kMessageSendToScripts, "Collider");
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", kMessageSendToScripts, "Collider2D");
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", kMessageSendToScripts, "Collider2D");
MessageIdentifier kOnTilemapTileChanged("kOnTilemapTileChanged", kMessageNoOptions, "TileChangeData");
MessageIdentifier kOnTilemapTilePreChange("kOnTilemapTilePreChange", kMessageNoOptions, "TileChangeData");
