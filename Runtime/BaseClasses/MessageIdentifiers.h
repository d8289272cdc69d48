// Named messages that engine code sends to the components of a game object. Each message is
// declared once as a static MessageIdentifier, which adds itself to the message registry at
// start-up; MessageHandler::Initialize numbers them (messages in the supported mask first, then
// the rest, each group by name).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/InitCleanup.h"

struct TypeRecord;
template<typename T, size_t Alignment>
class dynamic_array;

enum MessageOptions : int32_t
{
    kMessageNoOptions = 0,
    kMessageSendToScripts = 1,      // a class's generic handler receives it (scripts get a method call)
    kMessageDontSendToDisabled = 4, // the script dispatcher skips disabled behaviours
    kMessageInSupportedMask = 8,    // one of the lowest indices, with a bit in the supported-messages mask
};

class MessageIdentifier
{
public:
    // parameterType: the class of the value that travels with the message, or null.
    MessageIdentifier(const char* name, int32_t options, const TypeRecord* parameterType = nullptr, const char* scriptParameterTypeName = nullptr);
    // For a parameter class built elsewhere: the class is looked up by name when the messages
    // are numbered; a class the build does not register gets a placeholder record of its own.
    MessageIdentifier(const char* name, int32_t options, const char* parameterClassName, const char* scriptParameterTypeName = nullptr);
    // Queued in a list of the caller's instead of the engine's start-up list (tests).
    MessageIdentifier(InitCleanupList& list, const char* name, int32_t options, const TypeRecord* parameterType = nullptr,
        const char* scriptParameterTypeName = nullptr);
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    const char* name;
    const char* scriptParameterTypeName;
    const TypeRecord* parameterType;
    int32_t options;
    int32_t messageIndex; // -1 until numbered

    // Set when the parameter class is named rather than pointed at.
    const char* parameterClassName;

private:
    static void Register(void* identifier);
    InitCleanupCallback m_Registration;
};

typedef dynamic_array<MessageIdentifier*, 0> MessageIdentifierList;

// Every declared identifier (in numbering order once numbered); null before start-up.
MessageIdentifierList* GetMessageIdentifierRegistry();
// How many numbered identifiers carry kMessageInSupportedMask (0 before numbering).
uint32_t GetMessageCountInSupportedMask();
// The registry entry at index; null outside the registry.
const MessageIdentifier* GetMessageIdentifierByIndex(int32_t index);

// Steps of MessageHandler::InitializeMessageIdentifiers on a list of identifiers: resolves named
// parameter classes, reports conflicting declarations of one name, sorts (supported-mask
// messages first, then by name in byte order) and assigns each its position. Returns how many
// carry kMessageInSupportedMask. The engine's registry is numbered with it.
uint32_t NumberMessageIdentifiers(MessageIdentifierList& identifiers);

// Types that travel with messages without being engine objects. RegisterNonObjectTypes registers
// them (ClassIDs 100000 to 100011); it is the first step of the class registration list.
namespace NonObjectTypes
{
extern TypeRecord Int;
extern TypeRecord Bool;
extern TypeRecord Float;
extern TypeRecord MonoObject;
extern TypeRecord Collision;
extern TypeRecord Vector3f;
extern TypeRecord RootMotionData;
extern TypeRecord Collision2D;
extern TypeRecord AudioMixerLiveUpdateFloat;
extern TypeRecord AudioMixerLiveUpdateBool;
extern TypeRecord Polygon2D;
extern TypeRecord Void;
}
void RegisterNonObjectTypes();

// The declared messages.
extern MessageIdentifier kOnAnimatorIK;
extern MessageIdentifier kOnAnimatorMove;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionEnter2D;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionExit2D;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnCollisionStay2D;
extern MessageIdentifier kOnDidVelocityChange;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kOnAnimatorMoveBuiltin;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBeforeTransformParentChanged;
extern MessageIdentifier kOnCanvasGroupChanged;
extern MessageIdentifier kOnCanvasHierarchyChanged;
extern MessageIdentifier kOnCompositeColliderAdded;
extern MessageIdentifier kOnCompositeColliderRemoved;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnDidChangeMotionEvents;
extern MessageIdentifier kOnDidDeleteMotion;
extern MessageIdentifier kOnDidModifyAnimatorController;
extern MessageIdentifier kOnDidModifyAvatar;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMeshDelete;
extern MessageIdentifier kOnDidModifyMotion;
extern MessageIdentifier kOnDidModifyOverrideClip;
extern MessageIdentifier kOnDidRemoveComponent;
extern MessageIdentifier kOnGridDimensionsChanged;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kOnJointBreak2D;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnLevelWasLoaded;
extern MessageIdentifier kOnMeshFilterChanged;
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnParticleSystemStopped;
extern MessageIdentifier kOnParticleTrigger;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnRectTransformDimensionsChange;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kOnSetPolygon2D;
extern MessageIdentifier kOnSpriteTilingPropertyChange;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kOnTilemapChanged;
extern MessageIdentifier kOnTransformChildrenChanged;
extern MessageIdentifier kOnTransformParentChanged;
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerEnter2D;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerExit2D;
extern MessageIdentifier kOnTriggerStay2D;
extern MessageIdentifier kOnTilemapTileChanged;
extern MessageIdentifier kOnTilemapTilePreChange;
