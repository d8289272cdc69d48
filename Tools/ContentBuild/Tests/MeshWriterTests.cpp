#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

namespace
{
Mesh* LoadBuiltMesh(ControllerFiles& files, const std::string& data)
{
    Mesh* mesh = nullptr;
    for (int64_t id = 1; id <= 3 && mesh == nullptr; ++id)
        mesh = dynamic_cast<Mesh*>(files.LoadObject(data + "/sharedassets0.assets", id));
    return mesh;
}
} // namespace

// A streamed quad mesh: its three float positions per vertex go into the stream file beside the
// assets, and the stored mesh keeps the layout, the count, the quad indices and the region, with
// no vertex bytes and not readable.
TEST(MeshWriter, StreamedMeshesKeepTheirVerticesInTheStreamFile)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({
        "assets": [
            {"name": "Dart", "class": "Mesh",
             "mesh": {"vertices": [[1, 2, 0], [3, 4, 0], [5, 6, 0], [-1, 0.5, 0]], "quads": [0, 1, 2, 3], "streamed": true}}
        ],
        "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");
    const float positions[12] = {1, 2, 0, 3, 4, 0, 5, 6, 0, -1, 0.5f, 0};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(positions), sizeof(positions)), ReadWholeFile(data + "/sharedassets0.resS"));

    ControllerFiles files;
    Mesh* mesh = LoadBuiltMesh(files, data);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(std::string("sharedassets0.resS"), mesh->GetStreamData().path.c_str());
    EXPECT_EQ(0u, mesh->GetStreamData().offset);
    EXPECT_EQ(48u, mesh->GetStreamData().size);
    EXPECT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(ChannelBit(kShaderChannelVertex), mesh->GetVertexData().GetChannelMask());
    EXPECT_EQ(nullptr, mesh->GetVertexData().GetDataPtr());
    EXPECT_FALSE(mesh->IsReadable());
    ASSERT_EQ(1u, mesh->GetSubMeshCount());
    EXPECT_EQ(kPrimitiveQuads, mesh->GetSubMesh(0).topology);
    EXPECT_EQ(4u, mesh->GetSubMesh(0).indexCount);
    const uint16_t indices[4] = {0, 1, 2, 3};
    ASSERT_EQ(8u, mesh->GetIndexBuffer().size());
    EXPECT_EQ(0, std::memcmp(indices, mesh->GetIndexBuffer().data(), 8));
}

TEST(MeshWriter, RefusesQuadsWithTrianglesAndCompressedStreaming)
{
    const struct
    {
        const char* mesh;
        const char* error;
    } cases[] = {
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0]], "triangles": [0, 1, 2], "quads": [0, 1, 2, 2]})", "a mesh has \"triangles\" or \"quads\", not both"},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0]], "quads": [0, 1, 2]})", "an array of vertex indices, four per quad"},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0]], "triangles": [0, 1, 2], "compression": 1, "streamed": true})", "a streamed mesh is not compressed"},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0]], "strip": [0, 1]})", "a strip has at least three indices"},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0]], "strip": [0, 1, 2], "triangles": [0, 1, 2]})", "a mesh has one of \"triangles\", \"quads\", \"strip\" and \"submeshes\""},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [1, 1, 0]], "submeshes": [[0, 1, 2], [0, 1]]})", "an array of vertex indices, three per triangle"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mesh);
        TemporaryFolder folder;
        WriteWholeFile(folder / "scene.json", std::string(R"({"assets": [{"name": "Bad", "class": "Mesh", "mesh": )") + c.mesh + R"(}], "scenes": [{"name": "S"}]})");
        EXPECT_EQ(1, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", folder.Path()}, folder / "log.txt"));
        EXPECT_NE(std::string::npos, ReadWholeFile(folder / "log.txt").find(c.error)) << ReadWholeFile(folder / "log.txt");
    }
}
