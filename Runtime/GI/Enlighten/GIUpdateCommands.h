// The commands through which the engine changes the GI kit's update manager: light updates and
// the system and probe-set parameters, and the light records they are made from.
//
// Threads. Commands are built and written on the main thread only (the command stream has one
// writer). With the kit threaded a command runs later on the kit's update thread, so it carries
// copies of everything (description, GUIDs, albedo data) and never points into the caller's
// stack; the falloff table it points at belongs to the runtime manager and outlives the kit's
// update manager, which is flushed before it is released. Unthreaded, a command runs before the
// call returns.
#pragma once
#include <cstdint>
#include <new>
#include <kits/enlighten/update.h>
#include "Runtime/Utilities/Hash128.h"

class KestuInputLightFalloffTable;
class SharedLightData;
struct GIHashInputs;

// One GI light, as the runtime manager's light sets keep it.
struct GILightRecord
{
    Hash128 key;
    int32_t type = 0; // the engine's light type; only 0 spot, 1 directional and 2 point are sent
    float position[3] = {};
    float direction[3] = {}; // (0, 0, 0) for point lights
    float colour[4] = {};    // linear, scaled by intensity and indirect multiplier
    float range = 0.0f;
    float outerAngle = 0.0f; // spot lights, radians
    float innerAngle = 0.0f;
    KestuInputLightFalloffTable* falloffTable = nullptr;
};

// The light's key: its content hash and its bake type word (2 for the area types, else its bake
// type with a bake output, else 4) with the word after it. Another key after any change the
// content hash covers.
Hash128 ComputeGILightKey(const SharedLightData& light, const GIHashInputs& inputs);
// The record of a light: the colour is the final colour times the indirect multiplier with the
// linear-intensity flag, else each channel of colour x intensity x multiplier decoded to linear
// (alpha not decoded).
GILightRecord MakeGILightRecord(const SharedLightData& light, const Hash128& key, bool lightsUseLinearIntensity, KestuInputLightFalloffTable* falloffTable);

Geo::GeoGuid ToGeoGuid(const Hash128& hash);

// Hands one command to the kit: reserved, copied, committed and signalled with the kit threaded,
// executed at once without.
template<class KitCommand>
void HandOverKitCommand(Enlighten::BaseUpdateManager& manager, const KitCommand& command)
{
    Enlighten::UpdateManagerWorker* worker = manager.GetWorker();
    if (!worker->IsThreaded())
    {
        KitCommand local(command);
        local.Execute(worker);
        return;
    }
    void* memory = worker->ReserveCommand(sizeof(KitCommand));
    if (memory == nullptr)
        return;
    new (memory) KitCommand(command);
    worker->CommitCommand();
    worker->SetCommandEvent(1);
}

// The command EnqueueLightUpdate sends for a record of that kind.
void MakeLightUpdateCommand(const GILightRecord& record, Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>& command);
void MakeLightUpdateCommand(const GILightRecord& record, Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>& command);
void MakeLightUpdateCommand(const GILightRecord& record, Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>& command);

// Sends the light; 0, nothing sent, without an update manager or for a type other than 0, 1, 2.
int32_t EnqueueLightUpdate(const GILightRecord& record, Enlighten::BaseUpdateManager* manager);

typedef void (Enlighten::BaseSystem::*GISystemGuidSetter)(Geo::GeoGuid);
typedef void (Enlighten::BaseSystem::*GISystemAlbedoSetter)(const Enlighten::SystemAlbedoData&);
typedef void (Enlighten::BaseProbeSet::*GIProbeSetGuidSetter)(Geo::GeoGuid);
// The parameter commands: the setter called on the target of that GUID, if the kit holds one.
void EnqueueSystemGuidParameter(Enlighten::BaseUpdateManager* manager, const Geo::GeoGuid& system, GISystemGuidSetter setter, const Geo::GeoGuid& value);
void EnqueueSystemAlbedoData(Enlighten::BaseUpdateManager* manager, const Geo::GeoGuid& system, GISystemAlbedoSetter setter, const Enlighten::SystemAlbedoData& data);
void EnqueueProbeSetGuidParameter(Enlighten::BaseUpdateManager* manager, const Geo::GeoGuid& probeSet, GIProbeSetGuidSetter setter, const Geo::GeoGuid& value);
