// The harness's own family of fakes, which shows the rules: a name the engine registers keeps
// the engine's body; a name it lacks gets the fake, which records its calls.
#include <string>
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"

namespace
{
int32_t FakeLayer(void*)
{
    RecordFakeCall("get_layer");
    return 99;
}

int32_t FakeNegate(int32_t value)
{
    RecordFakeCall("Negate(" + std::to_string(value) + ")");
    return -value;
}

const ManagedFake kHarnessFakes[] = {
    {"KestuEngine.GameObject::get_layer", reinterpret_cast<const void*>(&FakeLayer)},
    {"KestuTest.Binding::Negate", reinterpret_cast<const void*>(&FakeNegate)},
};
ManagedFakeFamily s_HarnessFakes("harness", kHarnessFakes);
}
