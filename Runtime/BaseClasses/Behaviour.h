// A component that can be enabled and disabled and that may take part in the per-frame update
// phases. While it is enabled and its game object is active it is registered with the update
// managers it needs (AddToManager); otherwise it is not (RemoveFromManager). Add and remove
// always alternate.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"

class Behaviour : public Kestu::Component
{
    REGISTER_CLASS(Behaviour, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Meta flags of the serialized "m_Enabled".
    static constexpr uint32_t kEnabledMetaFlags = 257;

    Behaviour(MemLabelId label, ObjectCreationMode mode);
    ~Behaviour() override;

    // Component::PostLoad, then registration as the game object's active state says.
    void PostLoad(int32_t mode) override;
    // Leaves the managers (the game object or the component is deactivated or destroyed).
    void Deactivate(int32_t operation) override;
    bool SupportsEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    // An unchanged value does nothing.
    void SetEnabled(bool enabled) override;

    // Operations every behaviour adds, in this order.
    virtual void Update();
    virtual void FixedUpdate();
    virtual void LateUpdate();
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // Registers or unregisters so that (enabled and active) matches the registration.
    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_IsAdded != 0; }

    // The component's fields, then "m_Enabled" (UInt8) and alignment to 4 bytes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uint8_t m_Enabled;
    uint8_t m_IsAdded;
};

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
    transfer.Align();
}
