// The mesh as an engine object: made the way scripts and engine code make it, registered under
// its class, holding a mesh ID until it is destroyed.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
const TestModules kMeshObjectModules = {.modules = {"Mesh"}};
} // namespace

TEST(MeshObject, ARuntimeMeshIsRegisteredUnderItsClassWithAMeshID)
{
    SetUpTestModules(kMeshObjectModules);
    Mesh* mesh = Mesh::CreateRuntimeMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_NE(0, mesh->GetInstanceID());
    EXPECT_EQ(mesh, InstanceIDMapFind(mesh->GetInstanceID()));
    EXPECT_EQ(43, mesh->GetType()->classID);
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(1u, mesh->GetSubMeshCount());
    const uint32_t meshID = mesh->GetMeshID();
    EXPECT_NE(0u, meshID & 0xFFFFFFu);
    const int32_t instanceID = mesh->GetInstanceID();
    DestroySingleObject(mesh);
    EXPECT_EQ(nullptr, InstanceIDMapFind(instanceID));
    // The destroyed mesh's index comes back with the next version.
    const uint32_t next = AllocateMeshID();
    EXPECT_EQ(meshID & 0xFFFFFFu, next & 0xFFFFFFu);
    EXPECT_EQ(uint8_t((meshID >> 24) + 1), uint8_t(next >> 24));
    FreeMeshID(next);
}

TEST(MeshIDGenerator, IndexZeroIsNeverHandedOutAndStaleIDsAreIgnored)
{
    const uint32_t first = AllocateMeshID();
    const uint32_t second = AllocateMeshID();
    EXPECT_NE(0u, first & 0xFFFFFFu);
    EXPECT_NE(0u, second & 0xFFFFFFu);
    EXPECT_NE(first & 0xFFFFFFu, second & 0xFFFFFFu);
    FreeMeshID(first);
    // A second free of the same ID, and ID 0, change nothing: the index is handed out once.
    FreeMeshID(first);
    FreeMeshID(0);
    const uint32_t reused = AllocateMeshID();
    const uint32_t fresh = AllocateMeshID();
    EXPECT_EQ(first & 0xFFFFFFu, reused & 0xFFFFFFu);
    EXPECT_NE(first & 0xFFFFFFu, fresh & 0xFFFFFFu);
    EXPECT_NE(0u, fresh & 0xFFFFFFu);
    FreeMeshID(second);
    FreeMeshID(reused);
    FreeMeshID(fresh);
}
