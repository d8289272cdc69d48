// The audio listener component: the ears of the scene. Every frame it hands its position,
// velocity and orientation to the kit as listener 0 and keeps its world-to-local matrix for the
// sources. The listener that joined the audio manager last is the current one; the listener
// pause is the audio manager's.
//
// Main thread.
#pragma once
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    REGISTER_CLASS(AudioListener, AudioBehaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        AudioBehaviour::Transfer(transfer);
    }

    // Joins the manager's listener list (becoming the current listener) with a zero velocity.
    void AddToManager() override;
    // The previous listener, if any, becomes current again.
    void RemoveFromManager() override;
    // Called by the audio manager's update, before the sources.
    void Update() override;
    void FixedUpdate() override {}
    // Position, velocity, forward and up to the kit; the world-to-local matrix kept.
    void UpdateAttributes();
    // The script filters of the game object's behaviours join "FX_IgnoreVol", except one a
    // source plays as its sound (warned). Also on the game object's "OnDidAddComponent".
    void ApplyFilters();
    // The kit closes: every script filter of the game object gives its DSP up.
    void ReleaseFilterDSPs();
    static void InitializeClass();
    static void CleanupClass() {}

    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    ListNode<AudioListener>& GetListenerNode() { return m_ListenerNode; }
    AudioExtensionPropertyList& GetExtensionProperties() { return m_ExtensionProperties; }

private:
    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    Matrix4x4f m_WorldToLocal;
    ListNode<AudioListener> m_ListenerNode;
    AudioExtensionPropertyList m_ExtensionProperties;
};
