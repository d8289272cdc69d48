#include "Runtime/Director/Core/Playable.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/ModuleInterface.h"

Playable::Playable(int32_t outputKind, ScriptingClassPtr behaviourClass, ScriptingObjectPtr behaviour)
    : m_GraphLink(this)
    , m_Connections(GetDirectorManager().GetConnectionsPool().Acquire(0))
    , m_AnimatedPropertyEvaluator(nullptr)
    , m_LastPreparedFrame(~uint64_t(0))
    , m_Delay(0.0)
    , m_Time(0.0)
    , m_PreviousTime(0.0)
    , m_Duration(std::numeric_limits<double>::max())
    , m_Speed(1.0)
    , m_LeadTime(0.0f)
    , m_PlayState(kPlayStatePlaying)
    , m_LastNotifiedPlayState(-1)
    , m_LastNotifiedEffectiveState(-1)
    , m_OutputKind(outputKind)
    , m_HandleNode(nullptr)
    , m_BehaviourCallbacksIndex(0)
    , m_Graph(nullptr)
    , m_Flags(kConnectionsChanged)
    , m_WrapMode(kPlayableWrapNone)
{
    m_Connections->outputs.push_back(nullptr);
    if (behaviour == nullptr && behaviourClass != nullptr)
        behaviour = ScriptingObjectNew(behaviourClass);
    if (behaviour != nullptr)
    {
        m_Behaviour.AcquireStrong(behaviour);
        // Looked up here, on the main thread, so that the job-safety test reads a plain value.
        GetBehaviourCallbacksIndex();
    }
}

Playable::~Playable()
{
    DirectorManager& director = GetDirectorManager();
    director.GetConnectionsPool().Release(m_Connections);
    director.GetPlayableNodePool().Release(m_HandleNode);
}

HPlayable Playable::GetOrCreateNode()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().GetPlayableNodePool().Acquire();
    m_HandleNode->target = this;
    return HPlayable{m_HandleNode, m_HandleNode->version};
}

bool Playable::CanEvaluateOnJobThread() const
{
    return m_BehaviourCallbacksIndex == 0 && !m_Behaviour.HasTarget();
}

int16_t Playable::GetBehaviourCallbacksIndex()
{
    if (m_BehaviourCallbacksIndex == 0)
    {
        if (ScriptingObjectPtr behaviour = m_Behaviour.Resolve())
            m_BehaviourCallbacksIndex = int16_t(GetDirectorManager().GetBehaviourCallbacksIndex(ScriptingObjectGetClass(behaviour)));
    }
    return m_BehaviourCallbacksIndex;
}

void Playable::FillBehaviourFrameInfo(const Playable& playable, const EvaluationFrame& frame, BehaviourFrameInfo& info)
{
    info.frameId = frame.frameId;
    info.deltaTime = frame.deltaTime;
    info.weight = frame.weight;
    info.effectiveWeight = frame.effectiveWeight;
    info.effectiveParentDelay = frame.effectiveParentDelay;
    info.effectiveParentSpeed = frame.effectiveParentSpeed;
    info.effectiveSpeed = frame.effectiveSpeed;
    info.output = frame.output != nullptr ? frame.output->GetOrCreateNode() : NullDirectorHandle<PlayableOutput>();
    uint32_t flags = 0;
    if (frame.evaluationType == kEvaluationManual)
        flags |= kBehaviourFrameManualEvaluation;
    // The advance clears the explicit-time flag; what is left of it is that the clock did not move.
    if (!playable.HasFlag(kTimeAdvanced))
        flags |= kBehaviourFrameTimeSetExplicitly;
    if (playable.HasFlag(kLooped))
        flags |= kBehaviourFrameLooped;
    if (playable.HasFlag(kReachedDuration))
        flags |= kBehaviourFrameReachedDuration;
    if (frame.effectivePlayState == kPlayStateDelayed)
        flags |= kBehaviourFrameDelayed;
    if (frame.effectivePlayState == kPlayStatePlaying)
        flags |= kBehaviourFramePlaying;
    info.flags = flags;
}

void Playable::SetInputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    m_Connections->inputs.resize_initialized(size_t(count), PlayableInput{0.0f, nullptr, 0});
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    m_Connections->outputs.resize_initialized(size_t(count), nullptr);
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    if (weight < 0.0f || index < 0 || index >= GetInputCount())
        return;
    m_Connections->inputs[size_t(index)].weight = weight;
}

float Playable::GetInputWeight(int32_t index) const
{
    if (index < 0 || index >= GetInputCount())
        return -1.0f;
    return m_Connections->inputs[size_t(index)].weight;
}

void Playable::PrepareData(const PlayableVisit& visit)
{
    CallBehaviour(kBehaviourPrepareData, &visit);
}

void Playable::PrepareFrame(const PlayableVisit& visit)
{
    if (m_AnimatedPropertyEvaluator != nullptr && GetBehaviourCallbacksIndex() != 0)
        m_AnimatedPropertyEvaluator->Evaluate(m_Behaviour.Resolve(), m_Time);
    CallBehaviour(kBehaviourPrepareFrame, &visit);
}

void Playable::SetLeadTime(float leadTime)
{
    if (leadTime < 0.0f)
        WarningStringMsg("Can't set a negative lead time (%.2f), value clamped to 0.0f.", double(leadTime));
    m_LeadTime = leadTime > 0.0f ? leadTime : 0.0f;
}

void Playable::SetTime(double time)
{
    if (!HasFlag(kTimeSetExplicitly))
        m_PreviousTime = m_Time;
    m_Time = time;
    m_Flags |= kTimeSetExplicitly;
    if (!HasFlag(kSetTimeOnInputs))
        return;
    PlayableVisitScope scope(*this);
    if (!scope.Entered())
        return;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (Playable* source = GetInput(i).source)
            source->SetTime(time);
    }
}

void Playable::BroadcastToInputs(int32_t message, void* data)
{
    PlayableVisitScope scope(*this);
    if (!scope.Entered())
        return;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (Playable* source = GetInput(i).source)
            source->BroadcastToInputs(message, data);
    }
}

void Playable::ProcessFrame(const EvaluationFrame& frame)
{
    CallBehaviour(kBehaviourProcessFrame, nullptr, &frame);
}

ScriptingClassPtr Playable::GetScriptClass() const
{
    if (ScriptingObjectPtr behaviour = m_Behaviour.Resolve())
        return ScriptingObjectGetClass(behaviour);
    return GetCoreScriptingClasses().playable;
}

void Playable::OnDirectorPause(bool)
{
}

void Playable::OnPlayStateChanged(int32_t)
{
}

void Playable::Destroy()
{
    NotifyDestroy();
    if (m_AnimatedPropertyEvaluator != nullptr)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->DestroyAnimatedPropertyEvaluator(m_AnimatedPropertyEvaluator);
        m_AnimatedPropertyEvaluator = nullptr;
    }
    if (!m_Behaviour.HasTarget())
        return;
    m_Behaviour.Release();
    m_BehaviourCallbacksIndex = 0;
    if (m_HandleNode != nullptr)
        InvalidateDirectorHandleNode(*m_HandleNode);
}

void Playable::AdvanceTime(double dt)
{
    m_Flags &= ~(kLooped | kReachedDuration);
    if (!HasFlag(kTimeSetExplicitly))
    {
        m_PreviousTime = m_Time;
        if (m_WrapMode == kPlayableWrapNone)
        {
            m_Time = std::min(m_Time + dt, m_Duration);
            if (std::fabs(m_Time - m_Duration) <= 1e-30)
                m_Flags |= kDone;
        }
        else
        {
            double t = m_Time + dt;
            if (m_WrapMode == kPlayableWrapLoop && t >= m_Duration)
                t = std::fabs(m_Duration) <= 1e-6 ? 0.0 : std::fmod(t, m_Duration);
            else if (m_WrapMode == kPlayableWrapHold)
                t = std::min(t, m_Duration);
            if (m_WrapMode == kPlayableWrapLoop && !(t > m_Time))
                m_Flags |= kLooped;
            if (m_WrapMode == kPlayableWrapHold && t == m_Duration)
                m_Flags |= kReachedDuration;
            m_Time = t;
        }
    }
    SetFlag(kTimeAdvanced, !HasFlag(kTimeSetExplicitly));
    m_Flags &= ~kTimeSetExplicitly;
}

void Playable::MarkConnectionsChanged()
{
    m_Flags |= kConnectionsChanged;
    if (m_Graph != nullptr)
        m_Graph->MarkTopologyChanged();
}

bool Playable::ConnectInput(Playable* source, int32_t index, int32_t sourcePort)
{
    const int32_t port = sourcePort == -1 ? 0 : sourcePort;
    const int32_t count = GetInputCount();
    if (index == -1)
    {
        if (m_Connections->inputs.capacity() <= size_t(count) + 1)
            m_Connections = GetDirectorManager().GetConnectionsPool().Grow(m_Connections);
        m_Connections->inputs.push_back(PlayableInput{1.0f, source, port});
    }
    else if (index >= 0 && index < count)
    {
        PlayableInput& input = m_Connections->inputs[size_t(index)];
        input.source = source;
        input.sourceOutputPort = port;
    }
    else
    {
        return false;
    }
    MarkConnectionsChanged();
    return true;
}

bool Playable::SetOutputConnection(Playable* consumer, int32_t port)
{
    if (port == -1)
        port = 0;
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    Playable*& slot = m_Connections->outputs[size_t(port)];
    if (slot != nullptr)
    {
        ErrorStringMsg("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", port);
        return false;
    }
    slot = consumer;
    MarkConnectionsChanged();
    return true;
}

void Playable::DisconnectInput(int32_t index)
{
    if (index < 0 || index >= GetInputCount())
    {
        ErrorStringMsg("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    m_Connections->inputs[size_t(index)] = PlayableInput{1.0f, nullptr, -1};
    MarkConnectionsChanged();
}

void Playable::DisconnectOutput(int32_t port)
{
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorStringMsg("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Connections->outputs[size_t(port)] = nullptr;
    MarkConnectionsChanged();
}

bool Playable::Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort)
{
    if (destination == nullptr)
        return true;
    // Port -1 is resolved once, so that the output slot and the input's port agree.
    if (source != nullptr && sourcePort == -1)
        sourcePort = source->GetOutputCount() - 1;
    if (source != nullptr && !source->SetOutputConnection(destination, sourcePort))
        return false;
    if (destination->ConnectInput(source, destinationPort, sourcePort))
        return true;
    if (source != nullptr)
        source->DisconnectOutput(sourcePort);
    return false;
}

void Playable::DisconnectInputFully(Playable* playable, int32_t index)
{
    if (playable == nullptr)
        return;
    if (index < 0 || index >= playable->GetInputCount())
    {
        ErrorStringMsg("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    const PlayableInput input = playable->GetInput(index);
    playable->DisconnectInput(index);
    if (input.source != nullptr && input.sourceOutputPort != -1)
        input.source->DisconnectOutput(input.sourceOutputPort);
}

void Playable::DisconnectFromConsumers()
{
    for (int32_t port = 0; port < GetOutputCount(); ++port)
    {
        Playable* consumer = GetOutput(port);
        if (consumer == nullptr)
            continue;
        for (int32_t i = 0; i < consumer->GetInputCount(); ++i)
        {
            if (consumer->GetInput(i).source == this)
            {
                DisconnectInputFully(consumer, i);
                break;
            }
        }
    }
}

void Playable::DisconnectAllInputs()
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (GetInput(i).source != nullptr)
            DisconnectInputFully(this, i);
    }
}

void Playable::Play()
{
    m_PlayState = kPlayStatePlaying;
    m_Delay = 0.0;
}

void Playable::Pause()
{
    m_PlayState = kPlayStatePaused;
    m_Delay = 0.0;
}

int32_t Playable::GetPlayState() const
{
    return m_Delay > 0.0 ? kPlayStateDelayed : m_PlayState;
}

double Playable::ConsumeDelay(const PlayableVisit& visit)
{
    const double parentSpeed = visit.frame->effectiveParentSpeed;
    const double left = m_Delay - visit.deltaTime * parentSpeed;
    if (left > 0.0 || parentSpeed == 0.0)
    {
        m_Delay = left;
        return 0.0;
    }
    m_PlayState = kPlayStatePlaying;
    m_Delay = 0.0;
    return -left / parentSpeed;
}

void Playable::NotifyGraphStart()
{
    if (HasFlag(kGraphStartNotified))
        return;
    CallBehaviour(kBehaviourOnGraphStart, nullptr);
    m_Flags |= kGraphStartNotified;
    m_Flags &= ~(kGraphStopNotified | kDone);
}

void Playable::NotifyGraphStop()
{
    if (!HasFlag(kGraphStartNotified) || HasFlag(kGraphStopNotified))
        return;
    CallBehaviour(kBehaviourOnGraphStop, nullptr);
    m_Flags &= ~kGraphStartNotified;
    m_Flags |= kGraphStopNotified;
}

void Playable::NotifyPlayState(const PlayableVisit& visit)
{
    const EvaluationFrame& frame = *visit.frame;
    if (frame.evaluationType == kEvaluationGraphStart || frame.evaluationType == kEvaluationManual)
        NotifyGraphStart();
    const int32_t state = frame.effectivePlayState;
    const int32_t reported = frame.evaluationType == kEvaluationGraphStop || frame.evaluationType == kEvaluationGraphDestroy ? kPlayStatePaused : state;
    if (state != m_LastNotifiedPlayState || reported != m_LastNotifiedEffectiveState)
    {
        m_LastNotifiedPlayState = int8_t(state);
        m_LastNotifiedEffectiveState = int8_t(reported);
        OnPlayStateChanged(reported);
        static const BehaviourMethod kStateMethods[] = {kBehaviourOnBehaviourPause, kBehaviourOnBehaviourPlay, kBehaviourOnBehaviourDelay};
        if (reported >= kPlayStatePaused && reported <= kPlayStateDelayed)
            CallBehaviour(kStateMethods[reported], &visit);
    }
    if (frame.evaluationType == kEvaluationGraphStop)
        NotifyGraphStop();
}

void Playable::NotifyDestroy()
{
    NotifyGraphStop();
    CallBehaviour(kBehaviourOnPlayableDestroy, nullptr);
}

void Playable::CallBehaviour(BehaviourMethod method, const PlayableVisit* visit, const EvaluationFrame* frame)
{
    const int32_t index = GetBehaviourCallbacksIndex();
    if (index == 0 || index == -1)
        return;
    ScriptingMethodPtr function = GetDirectorManager().GetBehaviourCallbacks(index).methods[method];
    ScriptingObjectPtr behaviour = function != nullptr ? m_Behaviour.Resolve() : nullptr;
    if (behaviour == nullptr)
        return;
    HPlayable handle = GetOrCreateNode();
    BehaviourFrameInfo info;
    ScriptingInvocation invocation(behaviour, function);
    invocation.Arguments().AddStruct(&handle);
    if (visit != nullptr)
        frame = visit->frame;
    if (frame != nullptr)
    {
        FillBehaviourFrameInfo(*this, *frame, info);
        // Calls made from a visit get the visit's delta time: what is left after the delay.
        if (visit != nullptr)
            info.deltaTime = visit->deltaTime;
        invocation.Arguments().AddStruct(&info);
        if (method == kBehaviourProcessFrame)
            invocation.Arguments().AddObject(frame->playerData);
    }
    // The methods are found by name with any parameter count.
    invocation.AdjustArgumentsToMatchMethod();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
