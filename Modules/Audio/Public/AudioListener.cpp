#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(AudioListener, 81);
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
// A direction of unit length, or zero when the transform squashes it (a zero scale).
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f();
}
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
    , m_ListenerNode(this)
{
    m_WorldToLocal.SetIdentity();
}

AudioListener::~AudioListener() = default;

void AudioListener::AddToManager()
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform != nullptr)
        m_LastPosition = transform->GetPosition();
    m_Velocity = Vector3f();
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddListener(*this);
    UpdateAttributes();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
}

void AudioListener::Update()
{
    UpdateAttributes();
}

void AudioListener::UpdateAttributes()
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    if (transform == nullptr || manager == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    m_Velocity = AudioVelocity(position, m_LastPosition);
    // The matrix carries the scale, so a zero-scaled transform gives no direction at all.
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    const Vector3f forward = UnitOrZero(Vector3f(localToWorld[8], localToWorld[9], localToWorld[10]));
    const Vector3f up = UnitOrZero(Vector3f(localToWorld[4], localToWorld[5], localToWorld[6]));
    manager->SetListenerAttributes(position, m_Velocity, forward, up);
    m_LastPosition = position;
}
