#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(AudioListener, 81, .initialize = &AudioListener::InitializeClass, .cleanup = &AudioListener::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
const char kListenerFile[] = "Modules/Audio/Public/AudioListener";

void OnDidAddComponent(Object* receiver, int32_t, MessageData* data)
{
    AudioListener& listener = *static_cast<AudioListener*>(receiver);
    // The listener's own arrival applied them as it joined the manager.
    if (data != nullptr && data->pointerValue == receiver)
        return;
    if (listener.IsAddedToManager())
        listener.ApplyFilters();
}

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
    ApplyFilters();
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

void AudioListener::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioListener>(), kOnDidAddComponent, &OnDidAddComponent, kOnDidAddComponent.parameterType);
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        FMOD::DSP* dsp = behaviour.GetOrCreateCustomFilterDSP();
        AudioCustomFilter* filter = behaviour.GetAudioCustomFilter();
        if (dsp == nullptr || filter == nullptr)
            continue;
        if (filter->GetSourceUser() != nullptr)
        {
            DebugStringToFile("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated "
                              "separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a "
                              "time. In this case it was attached to the AudioSource firstly, so it remains connected to that.",
                kLogModeScriptingWarning, kListenerFile, __LINE__, GetInstanceID());
            continue;
        }
        filter->SetListenerUser(this);
        CheckFMODCall(dsp->remove(), kListenerFile, __LINE__, "dsp->remove()");
        CheckFMODCall(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr), kListenerFile, __LINE__,
            "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        if (AudioCustomFilter* filter = static_cast<MonoBehaviour&>(component).GetAudioCustomFilter())
            filter->Cleanup();
    }
}
