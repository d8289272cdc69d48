#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

PlayableOutput::PlayableOutput(uint32_t nameHash)
    : m_GraphLink(this)
    , m_HandleNode(nullptr)
    , m_Graph(nullptr)
    , m_Source(NullDirectorHandle<Playable>())
    , m_Weight(1.0f)
    , m_NameHash(nameHash)
    , m_SourceOutputPort(0)
    , m_SourceChanged(false)
{
}

PlayableOutput::~PlayableOutput()
{
}

ScriptingClassPtr PlayableOutput::GetScriptClass() const
{
    return GetCoreScriptingClasses().playableOutput;
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = NullDirectorHandle<Playable>();
        return true;
    }
    if (playable->GetOutputKind() != Playable::kAnyOutputKind && playable->GetOutputKind() != GetAcceptedPlayableKind())
        return false;
    m_SourceChanged = true;
    m_Source = playable->GetOrCreateNode();
    return true;
}

void PlayableOutput::PrepareFrameHook(const EvaluationFrame&, int32_t)
{
}

HPlayableOutput PlayableOutput::GetOrCreateNode()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().GetOutputNodePool().Acquire();
    m_HandleNode->target = this;
    return HPlayableOutput{m_HandleNode, m_HandleNode->version};
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_Source.Resolve();
    return source != nullptr && !source->HasFlag(Playable::kDestroyed) ? source : nullptr;
}

void PlayableOutput::FlushSourceChanged()
{
    if (!m_SourceChanged)
        return;
    OnSourceChanged();
    m_SourceChanged = false;
}

void PlayableOutput::DropDestroyedSource()
{
    if (!m_Source.IsNull() && m_Source.Resolve() == nullptr)
        SetSourcePlayable(nullptr);
}

void PlayableOutput::Release()
{
    OnDestroy();
    GetDirectorManager().GetOutputNodePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
    m_UserData.Release();
}

void PlayableOutput::PrepareFrame(EvaluationFrame& frame, int32_t index)
{
    Playable* source = GetSourcePlayable();
    PrepareFrameHook(frame, index);
    if (source == nullptr)
        return;
    EvaluationFrame copy = frame;
    PlayableVisit root = {&copy, source, nullptr, index, frame.deltaTime, 1.0f, false};
    bool allJobSafe = true;
    PlayableGraph::PrepareTraversal(root, allJobSafe, 0);
    if (!allJobSafe && frame.onJobThread != 0)
        m_Graph->DropJobSafety();
    if (root.connectionsChanged)
        m_SourceChanged = true;
}
