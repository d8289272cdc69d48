#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(particletest, StopRecorder, 990801)

namespace particletest
{
namespace
{
void RecordStop(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<StopRecorder*>(receiver)->stopped;
}
}

void RegisterStopRecorder(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<StopRecorder>(), kOnParticleSystemStopped, &RecordStop, nullptr);
}
} // namespace particletest
