#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(particletest, StopRecorder, 990801)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(particletest, ParticleEventRecorder, 990802)

namespace particletest
{
// Not in the build's class list: registered here under ClassIDs of the tests.
void RegisterWindSourceForTests(const char* module)
{
    RegisterClassType<WindSource>("WindSource", "", module, 990803, TypeRegistrationOptions{});
}
void RegisterForceFieldForTests(const char* module)
{
    RegisterClassType<ParticleSystemForceField>("ParticleSystemForceField", "", module, 990804, TypeRegistrationOptions{});
}
}

namespace particletest
{
namespace
{
void RecordStop(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<StopRecorder*>(receiver)->stopped;
}
void RecordCollision(Object* receiver, int32_t, MessageData* data)
{
    Kestu::Component& component = *static_cast<Kestu::Component*>(receiver);
    ParticleEventRecorder::collisions.emplace_back(component.GetGameObjectInstanceID(), static_cast<Object*>(data->pointerValue)->GetInstanceID());
}
void RecordTrigger(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<ParticleEventRecorder*>(receiver)->triggers;
}
}

void RegisterStopRecorder(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<StopRecorder>(), kOnParticleSystemStopped, &RecordStop, nullptr);
    handler.RegisterMessageCallback(TypeOf<ParticleEventRecorder>(), kOnParticleCollision, &RecordCollision, nullptr);
    handler.RegisterMessageCallback(TypeOf<ParticleEventRecorder>(), kOnParticleTrigger, &RecordTrigger, nullptr);
}
} // namespace particletest
