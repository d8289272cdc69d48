// The base of every component (transforms, renderers, behaviours, colliders ...): an object that
// belongs to one game object, or to none while detached.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"

class GameObject;
class MessageIdentifier;
struct MessageData;

namespace Kestu
{
class Component : public EditorExtension
{
    REGISTER_CLASS(Component, EditorExtension);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Meta flags of the serialized "m_GameObject" field.
    static constexpr uint32_t kGameObjectMetaFlags = 0x41;

    Component(MemLabelId label, ObjectCreationMode mode);
    ~Component() override;

    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    // The game object's name when attached, else the class name.
    const char* GetName() const override;
    // Forwarded to the game object when attached.
    void SetName(const char* name) override;

    // Operations every component adds, in this order.
    // Bit mask of the supported-mask messages the component handles.
    virtual uint32_t GetSupportedMessages();
    // The game object's mask changed (a component was added or removed).
    virtual void SupportedMessagesDidChange(uint32_t supportedMessages);
    // The component or its game object is about to be destroyed.
    virtual void WillDestroyComponent();
    // The component leaves the active hierarchy (operation: 0 deactivate, 1 destroy the
    // component, 2 destroy the game object).
    virtual void Deactivate(int32_t operation);
    virtual bool SupportsEnabledState() const;
    virtual bool GetEnabled() const;
    // Logs a warning for classes without an enabled state.
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // Only the game object's component list sets this.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }
    // The game object's instance ID, 0 when detached (the unused-asset walk).
    int32_t GetGameObjectInstanceID() const;

    // Sends to every component of the game object; a detached component sends nothing.
    void SendMessageAny(const MessageIdentifier& message, MessageData* data);

    // The serialized form: "m_GameObject" (PPtr<GameObject>). Left out when cloning.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    GameObject* m_GameObject;
};
}

// Resolves a reference read from serialized data to a game object (null for anything else).
GameObject* ResolveGameObjectReference(int32_t instanceID, uint32_t transferFlags);

template<class TransferFunction>
void Kestu::Component::Transfer(TransferFunction& transfer)
{
    // Transfer option of cloning: the copy keeps the owner the clone gives it.
    constexpr uint32_t kTransferCloning = 0x4000;
    if ((transfer.GetFlags() & kTransferCloning) != 0)
        return;
    PPtr<GameObject> owner(GetGameObjectInstanceID());
    transfer.Transfer(owner, "m_GameObject", kGameObjectMetaFlags);
    if (transfer.IsReading() ? transfer.DidReadLastProperty() : transfer.IsRemapPPtrTransfer())
        m_GameObject = ResolveGameObjectReference(owner.GetInstanceID(), transfer.GetFlags());
}
