// A playable: one node of a playable graph with its own clock (time, duration, speed, delay,
// lead time, wrap mode, play state), its inputs (source, source port, weight) and its output
// slots (the playables that consume it). Every animation playable derives from it. Playables
// are created by factories inside a graph (PlayableGraph::CreatePlayable), connected and
// destroyed on the main thread; a graph's prepare pass may run on a job thread, one graph per job.
#pragma once
#include <cstdint>
#include "Runtime/Director/Core/BehaviourCallbacks.h"
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Director/Core/PlayableConnections.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class AnimatedPropertyEvaluator;
class Object;
class PlayableGraph;
class PlayableOutput;

// Play states; in a frame also the effective state of a playable under its parents.
enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
    kPlayStateDelayed = 2,
};

// What a time advance does at the duration.
enum PlayableWrapMode : int32_t
{
    kPlayableWrapHold = 0, // stops at the duration
    kPlayableWrapLoop = 1, // starts again from 0
    kPlayableWrapNone = 2, // stops at the duration and is done
};

enum PlayableEvaluationType : int32_t
{
    kEvaluationUpdate = 0,
    kEvaluationGraphStart = 1,
    kEvaluationGraphStop = 2,
    kEvaluationManual = 3,
    kEvaluationGraphDestroy = 4,
};

// The record handed down a traversal of a graph's outputs.
struct EvaluationFrame
{
    uint64_t frameId;
    double deltaTime;
    // The source playable's time after its advance.
    double rootTime;
    uint64_t samplePosition;
    uint32_t sampleRate;
    ScriptingObjectPtr playerData;
    float effectiveWeight;
    float weight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    int32_t parentEffectivePlayState;
    float effectiveSpeed;
    int32_t effectivePlayState;
    int32_t evaluationType;
    int32_t onJobThread;
    PlayableOutput* output;
};

// One visited playable of a traversal.
struct PlayableVisit
{
    EvaluationFrame* frame;
    Playable* playable;
    Playable* parent; // null at the root
    // At the root the output's index in its graph, below the source port of the input followed.
    int32_t port;
    double deltaTime;
    float inputWeight;
    bool connectionsChanged;
};

class Playable
{
public:
    enum Flags : uint32_t
    {
        kDestroyed = 0x1,           // queued for destruction; output sources treat it as gone
        kTimeSetExplicitly = 0x2,   // since the last time advance
        kSetTimeOnInputs = 0x4,     // setting the time sets it on every input, recursively
        kGraphStartNotified = 0x8,
        kGraphStopNotified = 0x10,
        kDone = 0x20,               // wrap mode none reached the duration
        kTimeAdvanced = 0x40,       // the last advance moved the clock
        kConnectionsChanged = 0x80, // since the last prepare step
        kLooped = 0x100,            // during the last advance
        kReachedDuration = 0x200,   // during the last advance, wrap mode hold
        kPassthrough = 0x400,       // the traversal follows only the input of the port it came through
        // A walk over the inputs (traversal, time propagation, broadcast) is inside this
        // playable; reaching it again means the inputs form a cycle, which the walk cuts.
        kVisiting = 0x800,
    };

    // A playable whose output kind is this fits any output.
    static constexpr int32_t kAnyOutputKind = 3;

    // With a behaviour object, the playable holds it (and uses its class); with a class alone
    // it makes an object of that class (its constructor is not run).
    explicit Playable(int32_t outputKind, ScriptingClassPtr behaviourClass = nullptr, ScriptingObjectPtr behaviour = nullptr);
    // Returns the connections record and releases the handle node.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // True while no behaviour is bound (callbacks index 0); behaviour calls run on the main
    // thread only.
    virtual bool CanEvaluateOnJobThread() const;
    // A negative count raises a managed ArgumentException; new inputs are all zero, new output
    // slots empty.
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    // Ignored for a negative weight or an index outside the inputs.
    virtual void SetInputWeight(int32_t index, float weight);
    // -1 for an index outside the inputs.
    virtual float GetInputWeight(int32_t index) const;
    // While the playable waits within its lead time.
    virtual void PrepareData(const PlayableVisit& visit);
    // Every prepared frame while playing.
    virtual void PrepareFrame(const PlayableVisit& visit);
    // A negative lead time is logged and stored as 0.
    virtual void SetLeadTime(float leadTime);
    virtual float GetLeadTime() const { return m_LeadTime; }
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    // The asset the playable plays; none in the base.
    virtual Object* GetAsset() const { return nullptr; }
    virtual void BroadcastToInputs(int32_t message, void* data);
    virtual void ProcessFrame(const EvaluationFrame& frame);
    // The behaviour's class, or the managed Playable class without one.
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsScriptClass(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }
    // Told the director's pause flag.
    virtual void OnDirectorPause(bool paused);
    // Told every newly notified play state.
    virtual void OnPlayStateChanged(int32_t state);
    // Run by the graph before the destructor: stop and destroy notifications, the behaviour
    // released and old handles invalidated.
    virtual void Destroy();
    // dt is already scaled by the effective speed.
    virtual void AdvanceTime(double dt);
    // Index -1 appends (weight 1); an existing index keeps its weight. Port -1 stores 0.
    virtual bool ConnectInput(Playable* source, int32_t index, int32_t sourcePort);
    // Port -1 means port 0. An occupied or missing port is logged and fails.
    virtual bool SetOutputConnection(Playable* consumer, int32_t port);
    virtual void DisconnectInput(int32_t index);
    virtual void DisconnectOutput(int32_t port);

    // The playable's handle, its node taken from the pool on first use.
    HPlayable GetOrCreateNode();

    // Connects source's output port to destination's input port (-1: a new input); a failed
    // input step leaves the source's output port free again.
    static bool Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort);
    // Disconnects the input and the source's output slot behind it. Null is ignored.
    static void DisconnectInputFully(Playable* playable, int32_t index);
    void DisconnectFromConsumers();
    void DisconnectAllInputs();

    void Play();
    void Pause();
    // Delayed while a delay is left, else the play state.
    int32_t GetPlayState() const;
    // Uses up the visit's delta time against the delay; returns the delta left once the delay
    // ran out (0 while it lasts) and plays from then on.
    double ConsumeDelay(const PlayableVisit& visit);
    // The play-state notifications of a visit (graph start and stop included).
    void NotifyPlayState(const PlayableVisit& visit);
    // The graph-stop notification when due, then the destroy notification.
    void NotifyDestroy();

    // The behaviour's callbacks index: 0 none bound, -1 a class without callbacks. While it is
    // 0 and a behaviour is held, it is looked up (main thread) and kept.
    int16_t GetBehaviourCallbacksIndex();
    // The frame as the behaviour's methods receive it.
    static void FillBehaviourFrameInfo(const Playable& playable, const EvaluationFrame& frame, BehaviourFrameInfo& info);

    int32_t GetInputCount() const { return int32_t(m_Connections->inputs.size()); }
    int32_t GetOutputCount() const { return int32_t(m_Connections->outputs.size()); }
    const PlayableInput& GetInput(int32_t index) const { return m_Connections->inputs[size_t(index)]; }
    Playable* GetOutput(int32_t port) const { return m_Connections->outputs[size_t(port)]; }
    int32_t GetConnectionsSizeClass() const { return m_Connections->sizeClass; }

    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay) { m_Delay = delay; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    int32_t GetOutputKind() const { return m_OutputKind; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    uint64_t GetLastPreparedFrame() const { return m_LastPreparedFrame; }
    void SetLastPreparedFrame(uint64_t frameId) { m_LastPreparedFrame = frameId; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    ScriptingObjectPtr GetBehaviour() const { return m_Behaviour.Resolve(); }
    // Writes animated values into the behaviour's fields before each "PrepareFrame"; made by the
    // animation module for the playable, which then owns it (released in Destroy).
    void SetAnimatedPropertyEvaluator(AnimatedPropertyEvaluator* evaluator) { m_AnimatedPropertyEvaluator = evaluator; }
    AnimatedPropertyEvaluator* GetAnimatedPropertyEvaluator() const { return m_AnimatedPropertyEvaluator; }

private:
    friend class PlayableGraph;

    // With a visit (or a frame) the call also gets the frame record; ProcessFrame also the
    // frame's player data.
    void CallBehaviour(BehaviourMethod method, const PlayableVisit* visit, const EvaluationFrame* frame = nullptr);
    void NotifyGraphStart();
    void NotifyGraphStop();
    // Flag 0x80 here and the graph's topology-changed flag.
    void MarkConnectionsChanged();

    ListNode<Playable> m_GraphLink;
    PlayableConnections* m_Connections;
    AnimatedPropertyEvaluator* m_AnimatedPropertyEvaluator;
    uint64_t m_LastPreparedFrame;
    double m_Delay;
    double m_Time;
    double m_PreviousTime;
    double m_Duration;
    double m_Speed;
    float m_LeadTime;
    int32_t m_PlayState;
    int8_t m_LastNotifiedPlayState;
    int8_t m_LastNotifiedEffectiveState;
    int32_t m_OutputKind;
    DirectorHandleNode* m_HandleNode;
    int16_t m_BehaviourCallbacksIndex;
    ScriptingGCHandle m_Behaviour;
    PlayableGraph* m_Graph;
    uint32_t m_Flags;
    int32_t m_WrapMode;
};

// Marks a playable for the length of a walk over its inputs. Entered() is false when the walk
// is already inside it: the inputs lead back to it and the walk must stop.
class PlayableVisitScope
{
public:
    explicit PlayableVisitScope(Playable& playable) : m_Playable(playable), m_Entered(!playable.HasFlag(Playable::kVisiting))
    {
        m_Playable.SetFlag(Playable::kVisiting, true);
    }
    ~PlayableVisitScope()
    {
        if (m_Entered)
            m_Playable.SetFlag(Playable::kVisiting, false);
    }
    PlayableVisitScope(const PlayableVisitScope&) = delete;
    PlayableVisitScope& operator=(const PlayableVisitScope&) = delete;
    bool Entered() const { return m_Entered; }

private:
    Playable& m_Playable;
    bool m_Entered;
};
