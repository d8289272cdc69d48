// The 3D physics manager (global manager 9) as far as this build needs it: no 3D physics world
// exists, so it holds only the layer collision matrix that the character-controller filter reads
// and the switch that lets reports through while the shared task suppresses them.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/TransferFunction.h"

class PhysicsManager : public GlobalGameManager
{
    REGISTER_CLASS(PhysicsManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kLayerCount = 32;
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    // 32 rows of all ones: every layer collides with every layer.
    void Reset() override;
    // A stored matrix of another length gets exactly 32 rows (missing rows collide with every
    // layer), with a logged error.
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // True when bit layer2 of row layer1 is clear. Layers outside 0 .. 31 log an error and answer
    // false.
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;

    // Lets physics library reports through while the shared task suppresses them. Nothing in
    // this build sets it.
    bool m_ReportSuppressedErrors = false;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// Manager 9, or null when the managers hold none.
PhysicsManager* GetPhysicsManager();

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_LayerCollisionMatrix);
}
