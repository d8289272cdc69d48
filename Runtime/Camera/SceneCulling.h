// Scene culling: the renderers of the renderer scene turned into what one camera draws in one
// frame. CullScene culls up to six node lists in jobs (masks, level of detail, packed planes,
// per-layer distances, a custom callback), sorts the visible renderers into per-type lists for
// the renderer-type callbacks, tells the scene what was seen and sends "OnWillRenderObject".
// Visible lists hold ascending node positions whatever the number of jobs.
//
// Main thread, except the job bodies. Boxes touching a plane count as inside.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/SimdMath.h"

class Camera;
class RenderNodeQueue;
class RendererScene;
struct ShadowCullData;

// --- job helpers ---

// On the job queue when there is one; without (tools, start-up, tests without workers) the
// bodies run on the calling thread and the fence stays empty.
void ScheduleCullingForEach(JobGroupHandle& fence, JobForEachFunc body, void* data, uint32_t count, JobFunc combine, const JobGroupHandle& dependency);
void ScheduleCullingJob(JobGroupHandle& fence, JobFunc body, void* data, const JobGroupHandle& dependency);
// Waits for a fence that may be empty.
void SyncCullingFence(JobGroupHandle& fence);

// --- index lists ---

// Storage for capacity indices from TempJobAlloc, 16-byte aligned, size 0. A list that holds
// storage is freed first; a capacity of 0 (or below) leaves it empty and unallocated.
void AllocateIndexList(IndexList& list, int32_t capacity);
void FreeIndexList(IndexList& list);
// Six lists with the capacities of six node lists' counts.
void AllocateIndexListsForNodeLists(const SceneNodeList* nodeLists, IndexList* lists);
size_t CountNonEmptyIndexLists(const IndexList* lists);

// --- culling results ---

// The node lists a camera culls: the scene's static and dynamic nodes, its per-frame renderers
// and the camera's own; no extension lists.
void FillSceneNodeLists(SceneCullingParameters& parameters, RendererScene& scene, int32_t cameraInstanceID);
// The camera's level-of-detail data from every LOD group manager (the records brought up to date
// with their transforms first, stale cameras' data dropped after), pointed at by the parameters.
void FillCameraLODData(CullResults& results, int32_t cameraInstanceID);
// Waits for every culling job of the results, in the order the jobs were chained.
void WaitForCullingJobs(CullResults& results);
// Clears the extension lists; with occlusion data the module would supply list 0 (no occlusion
// module exists: without data the visibility handle is null and occlusion is off).
void PrepareCullResults(CullResults& results, void* occlusionData);
// Copies the LOD parameters and count planes (at most kMaxCullingPlanes: more are refused with
// a logged error and cut), stores the masks.
void SetCullingPlanes(SceneCullingParameters& parameters, const LODParameters& lod, uint32_t cullingMask, uint64_t sceneMask, const Plane* planes,
    int32_t count);
// Visible lists 1 to 5 with the capacities of their node lists; list 0 too unless occlusion
// supplied it. The parameters point at the lists.
void AllocateVisibleIndexLists(CullResults& results);
// The passes in their order; returns with the fences waited for that the scene's notifications
// need (renderer culling and the type filter).
void CullScene(CullResults& results);
// One parallel job per non-empty node list (ranges of at least 256 nodes, at most 16), fences
// combined into fence. visibleLists must have the lists' capacities.
void ScheduleRendererCulling(JobGroupHandle& fence, const SceneCullingParameters& parameters, IndexList* visibleLists);
// The per-type and will-render lists from the visible lists, after dependency.
void ScheduleRendererTypeFilter(CullResults& results, const JobGroupHandle& dependency);

// The render nodes of the results' visible renderers and extra providers (PrepareRenderNodes,
// then FinishRenderNodes).
void PrepareRenderNodesForCullResults(RenderNodeQueue& queue, CullResults& results, const RendererCameraData* cameraData, uint32_t flags);

// --- renderer-type callbacks ---

// Each type's callback list with that type's visible renderers, for the types that have any.
void InvokeRendererTypeCallbacks(const dynamic_array<BaseRenderer*>* perTypeLists, const RendererCameraData& data);
// Every entry of the type's list with the renderers; entries unregistered meanwhile are
// compacted afterwards. A type outside 0..13 does nothing.
void InvokeRendererTypeCallbackList(RendererType type, BaseRenderer* const* renderers, size_t count, const RendererCameraData& data);
void BuildRendererCameraData(RendererCameraData& data, const Camera& camera, const Matrix4x4f& viewMatrix);
void BuildShadowCasterCameraData(RendererCameraData& data, const ShadowCullData& shadow, const Matrix4x4f& viewMatrix);

// --- node tests (also the shadow-caster driver's) ---

// Layer in the culling mask, scene mask met, a renderer, not pending removal, and, for a node of
// a LOD group, its LOD mask met by the group's active mask (a group the camera has no data for
// counts as culled).
bool IsNodeVisibleByMasks(const SceneNode& node, const SceneCullingParameters& parameters);
// Appends to out the positions first..end-1 that pass the masks (shadows-only renderers never
// do); returns how many.
int32_t CullNodesByMasks(const SceneNode* nodes, int32_t first, int32_t end, const SceneCullingParameters& parameters, int32_t* out);
// Keeps, in order, the indices whose bounds are outside none of the packed planes; returns the
// new count.
int32_t CullNodesByPlanes(const AABB* bounds, const math::float4* packedPlanes, int preparedCount, int32_t* indices, int32_t count);
int32_t CullNodesByLayerDistance(const SceneNode* nodes, const AABB* bounds, const SceneCullingParameters& parameters, int32_t* indices, int32_t count);
bool IsNodeInLayerDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
// Whether the point lies beyond the layer's spherical distance (never for a distance of 0).
bool IsOutsideLayerSphere(const Vector3f& point, int32_t layer, const SceneCullingParameters& parameters);
// Appends extra to indices (room for both) and sorts the whole ascending; returns the count.
int32_t MergeSortedIndices(int32_t* indices, int32_t count, const int32_t* extra, int32_t extraCount);
// Moves the indices of nodes that are not dynamic occludees into notOccludees (in order) and
// keeps the others in indices; returns the count left in indices.
int32_t SplitNodesByOcclusionFlag(const SceneNode* nodes, int32_t* indices, int32_t count, int32_t* notOccludees, int32_t& notOccludeeCount);
