// Drawing a sky material around a camera: six cube faces for six-pass sky shaders, a tessellated
// unit sphere for the others, with the sun's colour and direction in the device's built-in main
// light values. The cube's vertex table is static; the device buffers of the cube and the sphere
// are made on first use and freed at graphics shutdown. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class GfxBuffer;
class GfxDevice;
class Material;
class MeshVertexFormat;

// One vertex of the sky cube: 24 bytes, position, opaque white colour, first texture coordinate.
struct SkyboxCubeVertex
{
    Vector3f position;
    uint8_t color[4];
    Vector2f uv;
};
static_assert(sizeof(SkyboxCubeVertex) == 24, "a sky cube vertex is 24 bytes");

// One vertex of the sky sphere: 28 bytes, position, opaque white colour, a three-component first
// texture coordinate equal to the position.
struct SkyboxSphereVertex
{
    Vector3f position;
    uint8_t color[4];
    Vector3f uv;
};
static_assert(sizeof(SkyboxSphereVertex) == 28, "a sky sphere vertex is 28 bytes");

constexpr int32_t kSkyboxCubeVertexCount = 36;
constexpr int32_t kSkyboxVerticesPerFace = 6;
// The cube's vertices in buffer order: six per face, faces by their corners (+Z, -Z, +X, -X,
// +Y, -Y), each top-left, top-right, bottom-right, top-left, bottom-right, bottom-left.
const SkyboxCubeVertex* GetSkyboxCubeVertices();

// Draws the sky for the camera with the device's view as it is (null material: nothing). The
// device's world, view and projection matrices are restored at the end.
void RenderSkybox(Material* material, Camera& camera);
// The scene's sun (the main directional light) into the device's main-light colour and
// direction; none: colour 0 and direction (0, 0, -1).
void SetSkyboxLightConstants(Camera& camera, GfxDevice& device);
// Pass face of the material's active sub-shader over cube face face (0-5); a disabled pass draws
// nothing.
void DrawSkyboxCubeFace(Material& material, int32_t face);
// Every pass of light mode "ALWAYS", "VERTEX" or "FORWARDBASE" that is not disabled, over the
// sphere.
void DrawSkyboxSphere(Material& material);

// The device buffers, made on first use (null without a device).
GfxBuffer* GetSkyboxCubeVertexBuffer();
GfxBuffer* GetSkyboxSphereVertexBuffer(int32_t* vertexCount = nullptr);
MeshVertexFormat* GetSkyboxSphereVertexFormat();
MeshVertexFormat* GetSkyboxCubeVertexFormat();
// Both buffers freed when a device exists; at graphics shutdown.
void ReleaseSkyboxBuffers();

// The sphere's triangle list (octahedron, three subdivisions, two refinements near the horizon)
// written into out (capacity vertices at most); answers how many vertices it has. Null out only
// counts.
int32_t BuildSkyboxSphereVertices(Vector3f* out, int32_t capacity);

// The projection the sky draws with for a camera: its own with the near plane at a hundredth of
// its near clip and the far plane at infinity (identity for an orthographic camera).
void GetSkyboxProjection(const Camera& camera, float epsilon, Matrix4x4f& out);
