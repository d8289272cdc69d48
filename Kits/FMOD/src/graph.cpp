// The DSP graph: units, connections, the mix plan (every unit reachable from the output once per
// block, inputs first) and its pull.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include "internal.h"

namespace kits::fmod
{
namespace
{
void Attach(ConnectionImpl* connection, Unit* input, Unit* output, float mix)
{
    connection->input = input;
    connection->output = output;
    connection->mix = mix;
    input->outputs.push_back(connection);
    output->inputs.push_back(connection);
    input->system->planDirty = true;
}

bool Connected(const Unit* input, const Unit* output)
{
    for (const ConnectionImpl* connection : input->outputs)
    {
        if (connection->output == output)
            return true;
    }
    return false;
}
}

bool Reaches(SystemImpl& system, Unit* from, const Unit* target)
{
    const uint64_t stamp = ++system.planEpoch; // plan stamps double as visit marks; the plan is rebuilt
    system.planDirty = true;
    auto& stack = system.planStack;
    stack.clear();
    stack.push_back({from, 0});
    from->planStamp = stamp;
    while (!stack.empty())
    {
        Unit* unit = stack.back().first;
        stack.pop_back();
        if (unit == target)
            return true;
        for (ConnectionImpl* connection : unit->outputs)
        {
            if (connection->output->planStamp != stamp)
            {
                connection->output->planStamp = stamp;
                stack.push_back({connection->output, 0});
            }
        }
    }
    return false;
}

namespace
{
void Zero(float* buffer, size_t count)
{
    memset(buffer, 0, count * sizeof(float));
}

// target (targetChannels) += source (sourceChannels) x mix, or = when first: mono spreads to
// every channel, a mono target takes the mean, otherwise channel by channel.
void Accumulate(float* __restrict target, int targetChannels, const float* __restrict source, int sourceChannels, int frames, float mix, bool first)
{
    if (first && (mix == 0.0f || sourceChannels != targetChannels))
        Zero(target, size_t(frames) * size_t(targetChannels));
    if (mix == 0.0f)
        return;
    if (sourceChannels == targetChannels)
    {
        // Eight at a time (blocks are at least 64 frames): the compiler turns these into vector code.
        const int count = frames * targetChannels;
        int i = 0;
        if (first)
        {
            for (; i + 8 <= count; i += 8)
            {
                for (int k = 0; k < 8; ++k)
                    target[i + k] = source[i + k] * mix;
            }
            for (; i < count; ++i)
                target[i] = source[i] * mix;
        }
        else
        {
            for (; i + 8 <= count; i += 8)
            {
                for (int k = 0; k < 8; ++k)
                    target[i + k] += source[i + k] * mix;
            }
            for (; i < count; ++i)
                target[i] += source[i] * mix;
        }
    }
    else if (sourceChannels == 1)
    {
        for (int f = 0; f < frames; ++f)
        {
            const float value = source[f] * mix;
            for (int c = 0; c < targetChannels; ++c)
                target[f * targetChannels + c] += value;
        }
    }
    else if (targetChannels == 1)
    {
        const float scale = mix / float(sourceChannels);
        for (int f = 0; f < frames; ++f)
        {
            float sum = 0.0f;
            for (int c = 0; c < sourceChannels; ++c)
                sum += source[f * sourceChannels + c];
            target[f] += sum * scale;
        }
    }
    else
    {
        const int shared = std::min(sourceChannels, targetChannels);
        for (int f = 0; f < frames; ++f)
        {
            for (int c = 0; c < shared; ++c)
                target[f * targetChannels + c] += source[f * sourceChannels + c] * mix;
        }
    }
}

// Sums the step's inputs into target at their widest channel count (or at the given count);
// answers the channel count.
int SumInputs(const SystemImpl& system, const PlanStep& step, float* target, int channels)
{
    const int frames = int(system.block);
    if (channels == 0)
    {
        for (uint32_t i = 0; i < step.inputCount; ++i)
            channels = std::max(channels, system.planInputs[step.firstInput + i].unit->channels);
        if (channels == 0)
            channels = system.outputChannels;
    }
    if (step.inputCount == 0)
        Zero(target, size_t(frames) * size_t(channels));
    for (uint32_t i = 0; i < step.inputCount; ++i)
    {
        const PlanInput& input = system.planInputs[step.firstInput + i];
        Accumulate(target, channels, input.unit->buffer, input.unit->channels, frames, input.mix, i == 0);
    }
    return channels;
}

const char* KindName(UnitKind kind)
{
    switch (kind)
    {
    case UnitKind::Head: return "ChannelGroup";
    case UnitKind::Source: return "Channel";
    case UnitKind::Output: return "Output";
    case UnitKind::Custom: break;
    }
    return "DSP";
}

std::string UnitName(const SystemImpl& system, const Unit* unit)
{
    if (unit->kind == UnitKind::Custom)
        return unit->desc.name[0] != 0 ? std::string(unit->desc.name, strnlen(unit->desc.name, sizeof(unit->desc.name))) : std::string("DSP");
    if (unit->kind == UnitKind::Head)
        return std::string("ChannelGroup:") + unit->group->name;
    if (unit->kind == UnitKind::Source)
        return "Channel:" + std::to_string(unit->slot);
    return KindName(unit->kind);
}
}

Unit* NewUnit(SystemImpl& system, UnitKind kind, int capacity)
{
    Unit* unit = New<Unit>();
    if (unit == nullptr)
        return nullptr;
    const size_t floats = size_t(system.block) * size_t(capacity);
    unit->buffer = static_cast<float*>(Allocate(floats * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    if (unit->buffer == nullptr)
    {
        Delete(unit);
        return nullptr;
    }
    Zero(unit->buffer, floats);
    unit->system = &system;
    unit->kind = kind;
    unit->capacity = capacity;
    unit->state.instance = unit;
    return unit;
}

void FreeUnit(Unit* unit)
{
    if (unit == nullptr)
        return;
    FreeFeed(unit->feed);
    Free(unit->buffer, FMOD_MEMORY_DSP_BUFFER);
    Delete(unit);
}

void RetireUnit(SystemImpl& system, Unit* unit)
{
    DisconnectAll(unit, true, true);
    system.retired.push_back(unit);
    system.planDirty = true;
}

ConnectionImpl* Connect(Unit* input, Unit* output, float mix)
{
    ConnectionImpl* connection = New<ConnectionImpl>();
    if (connection != nullptr)
        Attach(connection, input, output, mix);
    return connection;
}

void Disconnect(ConnectionImpl* connection)
{
    EraseValue(connection->input->outputs, connection);
    EraseValue(connection->output->inputs, connection);
    connection->input->system->planDirty = true;
    Delete(connection);
}

void DisconnectAll(Unit* unit, bool inputs, bool outputs)
{
    while (inputs && !unit->inputs.empty())
        Disconnect(unit->inputs.back());
    while (outputs && !unit->outputs.empty())
        Disconnect(unit->outputs.back());
}

void RemoveFromChain(SystemImpl& system, Unit* unit)
{
    Unit* first = unit->inputs.empty() ? nullptr : unit->inputs[0]->input;
    Vector<ConnectionImpl*> outputs;
    outputs.swap(unit->outputs);
    for (ConnectionImpl* connection : outputs)
    {
        if (first != nullptr && !Connected(first, connection->output))
        {
            connection->input = first; // keeps its place among the output's inputs
            first->outputs.push_back(connection);
        }
        else
        {
            EraseValue(connection->output->inputs, connection);
            Delete(connection);
        }
    }
    DisconnectAll(unit, true, false);
    if (unit->group != nullptr && unit->group->tail == unit)
        unit->group->tail = first != nullptr ? first : unit->group->head;
    if (unit->slot >= 0 && size_t(unit->slot) < system.slots.size() && system.slots[unit->slot].tail == unit)
        system.slots[unit->slot].tail = first != nullptr ? first : system.slots[unit->slot].source;
    unit->group = nullptr;
    unit->slot = -1;
    system.planDirty = true;
}

FMOD_RESULT InsertAfter(SystemImpl& system, Unit* tail, Unit* unit, ConnectionImpl** connection)
{
    if (unit == tail || unit->kind != UnitKind::Custom)
        return FMOD_ERR_INVALID_PARAM;
    ConnectionImpl* link = New<ConnectionImpl>();
    if (link == nullptr)
        return FMOD_ERR_MEMORY;
    RemoveFromChain(system, unit); // a unit sits in one chain
    if (!tail->outputs.empty())
    {
        ConnectionImpl* next = tail->outputs.front();
        tail->outputs.erase(tail->outputs.begin());
        next->input = unit;
        unit->outputs.push_back(next);
    }
    Attach(link, tail, unit, 1.0f);
    if (connection != nullptr)
        *connection = link;
    return FMOD_OK;
}

void Reroute(Unit* tail, Unit* from, Unit* to)
{
    for (ConnectionImpl* connection : tail->outputs)
    {
        if (connection->output == from)
        {
            EraseValue(from->inputs, connection);
            connection->output = to;
            to->inputs.push_back(connection);
            tail->system->planDirty = true;
            return;
        }
    }
    if (!Connected(tail, to))
        Connect(tail, to, 1.0f);
}

void BuildPlan(SystemImpl& system, Vector<PlanStep>& plan, Vector<PlanInput>& planInputs)
{
    plan.clear();
    planInputs.clear();
    const uint64_t stamp = ++system.planEpoch;
    auto& stack = system.planStack;
    stack.clear();
    system.outputUnit->planStamp = stamp;
    stack.push_back({system.outputUnit, 0});
    while (!stack.empty())
    {
        Unit* unit = stack.back().first;
        const uint32_t next = stack.back().second;
        if (unit->active && next < unit->inputs.size())
        {
            stack.back().second = next + 1;
            Unit* input = unit->inputs[next]->input;
            if (input->planStamp != stamp)
            {
                input->planStamp = stamp;
                stack.push_back({input, 0});
            }
            continue;
        }
        PlanStep step{unit, uint32_t(planInputs.size()), 0, unit->active, unit->bypass};
        if (unit->active)
        {
            for (ConnectionImpl* connection : unit->inputs)
                planInputs.push_back({connection, connection->input, connection->mix});
            step.inputCount = uint32_t(unit->inputs.size());
        }
        plan.push_back(step);
        stack.pop_back();
    }
}

void RunPlan(SystemImpl& system)
{
    const int frames = int(system.block);
    const int outputChannels = system.outputChannels;
    for (const PlanStep& step : system.plan)
    {
        Unit* unit = step.unit;
        switch (unit->kind)
        {
        case UnitKind::Head:
        case UnitKind::Output:
            unit->channels = SumInputs(system, step, unit->buffer, outputChannels);
            break;
        case UnitKind::Source:
            unit->channels = outputChannels;
            if (unit->render < 0)
                Zero(unit->buffer, size_t(frames) * size_t(outputChannels));
            else if (system.voices[unit->render].feed != nullptr)
                RenderFeedVoice(system, system.voices[unit->render]);
            else if (system.voices[unit->render].data != nullptr)
                RenderVoice(system, system.voices[unit->render], nullptr, 0);
            else
            {
                const int channels = SumInputs(system, step, system.scratch, 0);
                RenderVoice(system, system.voices[unit->render], system.scratch, channels);
            }
            break;
        case UnitKind::Custom:
        {
            if (!step.active)
            {
                unit->channels = unit->desc.channels != 0 ? unit->desc.channels : outputChannels;
                Zero(unit->buffer, size_t(frames) * size_t(unit->channels));
                break;
            }
            const int channels = SumInputs(system, step, system.scratch, 0);
            if (step.bypass || unit->desc.read == nullptr)
            {
                memcpy(unit->buffer, system.scratch, size_t(frames) * size_t(channels) * sizeof(float));
                unit->channels = channels;
                break;
            }
            unit->channels = unit->desc.channels != 0 ? unit->desc.channels : channels;
            Zero(unit->buffer, size_t(frames) * size_t(unit->channels));
            if (unit->desc.read(&unit->state, system.scratch, unit->buffer, unsigned(frames), channels, unit->channels) != FMOD_OK)
                Zero(unit->buffer, size_t(frames) * size_t(unit->channels)); // a failed block is silent
            break;
        }
        }
    }
}

void FreeGraph(SystemImpl& system, Vector<Unit*>& released)
{
    for (Unit* unit : system.units)
    {
        DisconnectAll(unit, true, true);
        released.push_back(unit);
    }
    system.units.clear();
    for (Unit* unit : system.retired)
        FreeUnit(unit);
    system.retired.clear();
    for (Unit* unit : system.sourcePool)
        FreeUnit(unit);
    system.sourcePool.clear();
}

std::string GraphDump(FMOD::System* handle)
{
    if (handle == nullptr)
        return std::string();
    SystemImpl& system = *Impl(handle);
    ApiLock lock(system.api);
    if (!system.initialized)
        return std::string();
    // A plan of its own: the mixer may be running the current one.
    Vector<PlanStep> plan;
    Vector<PlanInput> inputs;
    BuildPlan(system, plan, inputs);
    system.planDirty = true; // the plan stamps now mark this plan
    auto indexOf = [&](const Unit* unit) {
        for (size_t i = 0; i < plan.size(); ++i)
        {
            if (plan[i].unit == unit)
                return i;
        }
        return plan.size();
    };
    std::string text;
    for (size_t i = 0; i < plan.size(); ++i)
    {
        const PlanStep& step = plan[i];
        text += std::to_string(i) + " " + UnitName(system, step.unit);
        if (step.bypass)
            text += " (bypass)";
        if (!step.active)
            text += " (inactive)";
        for (uint32_t k = 0; k < step.inputCount; ++k)
        {
            const PlanInput& input = inputs[step.firstInput + k];
            char mix[32];
            snprintf(mix, sizeof(mix), "%g", double(input.mix));
            text += std::string(k == 0 ? " <- " : ", ") + std::to_string(indexOf(input.unit)) + " (" + mix + ")";
        }
        text += "\n";
    }
    return text;
}
}

namespace FMOD
{
using namespace kits::fmod;

FMOD_RESULT System::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    CountCall();
    if (dsp != nullptr)
        *dsp = nullptr;
    if (description == nullptr || dsp == nullptr || description->channels < 0 || description->channels > 8 || description->numparameters < 0 ||
        description->numparameters > 4096 || (description->numparameters > 0 && description->paramdesc == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *Impl(this);
    Unit* unit;
    {
        ApiLock lock(system.api);
        if (!system.initialized)
            return FMOD_ERR_UNINITIALIZED;
        unit = NewUnit(system, UnitKind::Custom, 8);
    }
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    unit->desc = *description;
    unit->desc.name[sizeof(unit->desc.name) - 1] = 0;
    unit->userData.store(description->userdata);
    if (description->setparameter == nullptr)
    {
        unit->parameters.resize(size_t(description->numparameters));
        for (int i = 0; i < description->numparameters; ++i)
            unit->parameters[i] = description->paramdesc[i].defaultval;
    }
    g_LiveDsps.fetch_add(1);
    // The create callback runs unlocked: it may call the kit (its user data, for one).
    if (description->create != nullptr)
    {
        const FMOD_RESULT result = description->create(&unit->state);
        if (result != FMOD_OK)
        {
            FreeUnit(unit);
            g_LiveDsps.fetch_sub(1);
            return result;
        }
    }
    ApiLock lock(system.api);
    if (!system.initialized)
    {
        lock.unlock(); // closed meanwhile
        FinishRelease(unit);
        return FMOD_ERR_UNINITIALIZED;
    }
    system.units.push_back(unit);
    *dsp = unit;
    return FMOD_OK;
}

FMOD_RESULT DSP::release()
{
    CountCall();
    Unit* unit = Impl(this);
    SystemImpl& system = *unit->system;
    ApiLock lock(system.api);
    if (unit->kind != UnitKind::Custom)
        return FMOD_ERR_INVALID_PARAM;
    RemoveFromChain(system, unit);
    DisconnectAll(unit, true, true);
    for (ChannelSlot& slot : system.slots)
    {
        if (slot.dsp == unit)
            slot.dsp = nullptr;
    }
    EraseValue(system.units, unit);
    FreeAfterBlock(system, lock, unit, system.releaseAfterBlock, FinishRelease);
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    CountCall();
    return Out(system, Impl(this)->system);
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    CountCall();
    if (connection != nullptr)
        *connection = nullptr;
    Unit* output = Impl(this);
    SystemImpl& system = *output->system;
    ApiLock lock(system.api);
    if (target == nullptr || Impl(target)->system != &system || target == this || Impl(target)->kind == UnitKind::Output)
        return FMOD_ERR_INVALID_PARAM;
    Unit* input = Impl(target);
    if (Reaches(system, output, input))
        return FMOD_ERR_INVALID_PARAM; // would close a cycle
    ConnectionImpl* made = Connect(input, output, 1.0f);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectFrom(DSP* target)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    for (ConnectionImpl* connection : unit->inputs)
    {
        if (connection->input == target)
        {
            Disconnect(connection);
            return FMOD_OK;
        }
    }
    for (ConnectionImpl* connection : unit->outputs)
    {
        if (connection->output == target)
        {
            Disconnect(connection);
            return FMOD_OK;
        }
    }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    DisconnectAll(unit, inputs, outputs);
    return FMOD_OK;
}

FMOD_RESULT DSP::remove()
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (unit->kind != UnitKind::Custom)
        return FMOD_ERR_INVALID_PARAM;
    RemoveFromChain(*unit->system, unit);
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    return Out(numinputs, int(unit->inputs.size()));
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    return Out(numoutputs, int(unit->outputs.size()));
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (input != nullptr)
        *input = nullptr;
    if (inputconnection != nullptr)
        *inputconnection = nullptr;
    if (index < 0 || size_t(index) >= unit->inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (input != nullptr)
        *input = unit->inputs[index]->input;
    if (inputconnection != nullptr)
        *inputconnection = unit->inputs[index];
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (output != nullptr)
        *output = nullptr;
    if (outputconnection != nullptr)
        *outputconnection = nullptr;
    if (index < 0 || size_t(index) >= unit->outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (output != nullptr)
        *output = unit->outputs[index]->output;
    if (outputconnection != nullptr)
        *outputconnection = unit->outputs[index];
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (unit->active != active)
    {
        unit->active = active;
        unit->system->planDirty = true;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    return Out(active, unit->active);
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    unit->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    return Out(bypass, unit->bypass);
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (index < 0 || index >= unit->desc.numparameters)
        return FMOD_ERR_PARAM_INDEX;
    if (!Finite(value))
        return FMOD_ERR_INVALID_PARAM;
    if (unit->desc.setparameter == nullptr)
    {
        const FMOD_DSP_PARAMETERDESC& desc = unit->desc.paramdesc[index];
        unit->parameters[index] = desc.min <= desc.max ? std::clamp(value, desc.min, desc.max) : value;
        return FMOD_OK;
    }
    lock.unlock();
    return unit->desc.setparameter(&unit->state, index, value);
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (index < 0 || index >= unit->desc.numparameters)
        return FMOD_ERR_PARAM_INDEX;
    float read = 0.0f;
    char text[32] = {};
    FMOD_RESULT result = FMOD_OK;
    if (unit->desc.getparameter == nullptr)
    {
        read = unit->parameters[index];
        snprintf(text, sizeof(text), "%g", double(read));
    }
    else
    {
        lock.unlock();
        result = unit->desc.getparameter(&unit->state, index, &read, text);
        text[sizeof(text) - 1] = 0;
    }
    if (value != nullptr)
        *value = read;
    if (valuestr != nullptr && valuestrlen > 0)
        snprintf(valuestr, size_t(valuestrlen), "%s", text);
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* numparams)
{
    CountCall();
    return Out(numparams, Impl(this)->desc.numparameters);
}

FMOD_RESULT DSP::reset()
{
    CountCall();
    Unit* unit = Impl(this);
    return unit->desc.reset != nullptr ? unit->desc.reset(&unit->state) : FMOD_OK;
}

FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    CountCall();
    Unit* unit = Impl(this);
    ApiLock lock(unit->system->api);
    if (name != nullptr)
    {
        const char* text = unit->kind == UnitKind::Custom ? unit->desc.name : KindName(unit->kind);
        snprintf(name, 32, "%.31s", text);
    }
    if (version != nullptr)
        *version = unit->desc.version;
    if (channels != nullptr)
        *channels = unit->kind == UnitKind::Custom ? unit->desc.channels : unit->system->outputChannels;
    if (configwidth != nullptr)
        *configwidth = 0;
    if (configheight != nullptr)
        *configheight = 0;
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    CountCall();
    Impl(this)->userData.store(userdata, std::memory_order_release);
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    CountCall();
    return Out(userdata, Impl(this)->userData.load(std::memory_order_acquire));
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    CountCall();
    ConnectionImpl* connection = Impl(this);
    ApiLock lock(connection->input->system->api);
    return Out(input, connection->input);
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    CountCall();
    ConnectionImpl* connection = Impl(this);
    ApiLock lock(connection->input->system->api);
    return Out(output, connection->output);
}

FMOD_RESULT DSPConnection::setMix(float volume)
{
    CountCall();
    ConnectionImpl* connection = Impl(this);
    ApiLock lock(connection->input->system->api);
    return SetClamped(connection->mix, volume, -FLT_MAX, FLT_MAX);
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    CountCall();
    ConnectionImpl* connection = Impl(this);
    ApiLock lock(connection->input->system->api);
    return Out(volume, connection->mix);
}
}
