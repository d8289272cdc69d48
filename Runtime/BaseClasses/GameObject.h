// The node of a scene: an ordered list of components (the Transform first), a layer, a tag, a
// name and its own active flag. Whether it is active in the hierarchy also depends on its
// ancestors (through the Transform); the answer is cached per game object. The Transform and the
// scenes lie in layers above this one: what the game object needs of them it asks through
// IGameObjectHierarchy, which Runtime/Misc installs at start-up.
//
// Activation wakes or deactivates the components of a whole subtree: deactivation tells
// children before parents, and each component at once; activation visits the whole subtree
// first and then wakes all its components by class order. While active in the hierarchy a game
// object sits in one of two lists, tagged or untagged, that the searches walk.
//
// Main thread only; nothing here locks.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class GameObject;
class MessageIdentifier;
class PostLoadQueue;
class Transform;
struct MessageData;

// One entry of a game object's component list.
struct ComponentPair
{
    int32_t typeIndex;
    Kestu::Component* component;

    static ComponentPair FromComponent(Kestu::Component* component);
    static const char* GetTypeString() { return "ComponentPair"; }

    // "component" (PPtr<Component>); the type index is recomputed on reading.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The entry form of files written at version 4 or earlier: {class, component}. The class is
// read and ignored.
struct ComponentPairVersion4
{
    int32_t first = 0;
    PPtr<Kestu::Component> second;

    static const char* GetTypeString() { return "pair"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A node of the active game-object lists: circular, with a sentinel head whose owner is null.
struct GameObjectListNode
{
    GameObjectListNode* previous = nullptr;
    GameObjectListNode* next = nullptr;
    GameObject* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList();
    // Links the node in front of the sentinel, at the end of its list.
    void InsertAtEnd(GameObjectListNode& head);
};

// The two active lists: game objects with a tag other than 0, and the untagged ones.
struct ActiveGameObjectLists
{
    GameObjectListNode tagged;
    GameObjectListNode untagged;
};

// Null before GameObject's class initialisation and after its clean-up.
ActiveGameObjectLists* GetActiveGameObjectLists();

enum GameObjectActivationState : uint32_t
{
    kGameObjectIdle = 0,
    kActivatingChildren = 1,
    kActivatingComponents = 2,
    kDeactivatingChildren = 4,
    kDeactivatingComponents = 8,
    kActivationPassMask = 0xF,
    kGameObjectBeingDestroyed = 0x10,
};

// Why components are deactivated.
enum DeactivateOperation : int32_t
{
    kNormalDeactivate = 0,
    kWillDestroySingleComponentDeactivate = 1,
    kWillDestroyGameObjectDeactivate = 2,
};

// What EnsureSingleTransform found.
enum class TransformCount
{
    None,        // there was none; one was added
    ExactlyOne,
    Several,
};

class GameObject : public EditorExtension
{
    REGISTER_CLASS(GameObject, EditorExtension);
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef dynamic_array<ComponentPair> Container;

    // Meta flags of the serialized "m_Component" field.
    static constexpr uint32_t kComponentMetaFlags = 0x10000041;
    static constexpr uint8_t kActiveNotCached = 255;

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    // Leaves the active list, and stops message deliveries running on it.
    void CleanupBeforeDestroy() override;
    // Mode 3 (loaded) recomputes the active state; then the supported messages and the list.
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Also sets the flags of every component.
    void SetHideFlags(uint32_t hideFlags) override;

    // Component list.
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Kestu::Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    int32_t GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    int GetComponentIndex(const Kestu::Component* component) const;
    const Container& GetComponentContainerInternal() const { return m_Component; }
    Container& GetComponentContainerInternal() { return m_Component; }
    void AddComponentInternal(Kestu::Component* component);
    // Used for the first Transform.
    void AddComponentAtFront(Kestu::Component* component);
    // Appends and sets the component's game object, nothing else (internal game objects).
    void AppendComponentNoNotify(Kestu::Component* component);
    void FinalizeAddComponent(Kestu::Component* component);
    void RemoveComponentAtIndex(int index);
    // Erases the entry and nothing else: the component keeps its game object.
    void RemoveComponentEntry(int index);
    // The first component of the class or a subclass, else null.
    Kestu::Component* QueryComponentByType(const TypeRecord* type) const;
    Kestu::Component* QueryComponentByExactType(const TypeRecord* type) const;
    template<class T> T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(TypeOf<T>())); }
    // The first component of the Transform range, else null. Like QueryComponent, compiled
    // where the Transform class is seen (T is Transform).
    template<class T = Transform>
    T* QueryTransform() const
    {
        // The transform, when there is one, normally comes first: tested before the search.
        const TypeRecord* type = TypeOf<T>();
        if (!m_Component.empty() && static_cast<uint32_t>(m_Component[0].typeIndex) - type->typeIndex < type->descendantCount)
            return static_cast<T*>(m_Component[0].component);
        return static_cast<T*>(QueryComponentByType(type));
    }

    // Activation.
    bool IsActive() const;
    bool IsSelfActive() const { return m_IsActive != 0; }
    void Activate();
    void Deactivate(int32_t operation);
    void SetSelfActive(bool active);
    void ActivateAwakeRecursively(int32_t operation);
    void ReevaluateActivation();
    void UpdateActiveGONode();
    void WillDestroyGameObject();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsActivating() const { return (m_ActivationState & kActivationPassMask) != 0; }
    bool IsDestroying() const { return (m_ActivationState & kGameObjectBeingDestroyed) != 0; }
    // The cached active state: 0, 1, or kActiveNotCached.
    uint8_t GetActiveCacheState() const { return m_IsActiveCached; }
    // The next IsActive computes the state again.
    void ResetActiveCacheState() { m_IsActiveCached = kActiveNotCached; }
    const GameObjectListNode& GetActiveGONode() const { return m_ActiveGONode; }

    // Layer, tag, scene, messages.
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    // The scene of the Transform, else the active scene, else -1.
    int32_t GetSceneHandle() const;
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessagesRecursively();
    void SendMessageAny(const MessageIdentifier& message, MessageData* data);
    bool WillHandleMessage(const MessageIdentifier& message) const;
    // Layer, tag, own active flag and name; the destination recomputes its active state.
    static void CopyBasicFields(const GameObject& source, GameObject& destination);
    bool IsMarkedStatic() const { return false; }

    // Consistency of the component list and the single Transform at index 0.
    TransformCount EnsureSingleTransform();
    static void MergeTransformInto(Transform& source, Transform& destination, bool keepPose);
    void ReplaceTransformComponent(Transform& newTransform);

    // The serialized form, version 6: "m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive".
    // Cloning (option 0x4000) leaves the component list alone.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // GameObject's class callbacks: the active lists.
    static void InitializeClass();
    static void CleanupClass();

private:
    // A delivery in progress on this game object; destruction marks it, so the loop stops
    // without reading the freed object.
    struct SendMessageGuard
    {
        SendMessageGuard* next;
        bool destroyed;
    };

    void ActivateAwakeRecursivelyInternal(int32_t operation, PostLoadQueue& queue);
    // After reading: entries without a component are dropped with one warning.
    void RemoveUnresolvedComponents();
    // A layer read from a file outside 0 to 31 is reported and replaced by 0.
    void ValidateLayerAfterRead();

    template<class TransferFunction>
    void TransferComponents(TransferFunction& transfer);

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    mutable uint8_t m_IsActiveCached;
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    GameObjectListNode m_ActiveGONode;
    SendMessageGuard* m_SendMessageGuards;
};

// Resolves a reference read from serialized data to a component (null for anything else).
Kestu::Component* ResolveComponentReference(int32_t instanceID, uint32_t transferFlags);

// What a game object needs of its Transform and of the scenes, which lie in the layers above
// this one. Runtime/Misc implements it and installs it at start-up, before any game object
// exists.
class IGameObjectHierarchy
{
public:
    // GameObject::QueryTransform.
    virtual Transform* QueryTransform(const GameObject& gameObject) const = 0;
    // The game object of the transform's parent; null at a root and for a parent without one.
    virtual GameObject* GetParentGameObject(const Transform& transform) const = 0;
    virtual int GetChildCount(const Transform& transform) const = 0;
    // The game object of the child at the index, or null.
    virtual GameObject* GetChildGameObject(const Transform& transform, int index) const = 0;
    // The bodies of the GameObject members of the same names.
    virtual int32_t GetSceneHandle(const GameObject& gameObject) const = 0;
    virtual TransformCount EnsureSingleTransform(GameObject& gameObject) const = 0;
    virtual void MergeTransformInto(Transform& source, Transform& destination, bool keepPose) const = 0;
    virtual void ReplaceTransformComponent(GameObject& gameObject, Transform& newTransform) const = 0;

protected:
    ~IGameObjectHierarchy() = default;
};

// Null removes the hierarchy.
void SetGameObjectHierarchy(const IGameObjectHierarchy* hierarchy);

template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    PPtr<Kestu::Component> reference(component != nullptr ? component->GetInstanceID() : 0);
    transfer.Transfer(reference, "component");
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        component = ResolveComponentReference(reference.GetInstanceID(), transfer.GetFlags());
        typeIndex = component != nullptr ? static_cast<int32_t>(component->GetType()->typeIndex) : 0;
    }
}

template<class TransferFunction>
void GameObject::TransferComponents(TransferFunction& transfer)
{
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(4))
    {
        dynamic_array<ComponentPairVersion4> stored(MemLabelIdentifier::TempAlloc);
        transfer.Transfer(stored, "m_Component", kComponentMetaFlags);
        if (!transfer.DidReadLastProperty())
            return;
        m_Component.clear();
        for (const ComponentPairVersion4& entry : stored)
            if (Kestu::Component* component = ResolveComponentReference(entry.second.GetInstanceID(), transfer.GetFlags()))
                m_Component.push_back(ComponentPair::FromComponent(component));
        return;
    }
    transfer.Transfer(m_Component, "m_Component", kComponentMetaFlags);
    RemoveUnresolvedComponents();
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    constexpr uint32_t kTransferCloning = 0x4000;
    if ((transfer.GetFlags() & kTransferCloning) == 0)
        TransferComponents(transfer);
    transfer.Transfer(m_Layer, "m_Layer");
    if (transfer.IsReading())
    {
        basic_string name(MemLabelIdentifier::String);
        transfer.Transfer(name, "m_Name");
        if (transfer.DidReadLastProperty())
            m_Name.assign(name.c_str(), MemLabelIdentifier::String);
    }
    else
    {
        basic_string name(core::kBorrowText, m_Name.c_str(), MemLabelIdentifier::String);
        transfer.Transfer(name, "m_Name");
    }
    transfer.Transfer(m_Tag, "m_Tag");
    bool isActive = m_IsActive != 0;
    transfer.Transfer(isActive, "m_IsActive");
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        m_IsActive = isActive ? 1 : 0;
    if (transfer.IsReading())
        ValidateLayerAfterRead();
}
