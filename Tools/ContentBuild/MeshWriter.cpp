#include "Tools/ContentBuild/MeshWriter.h"
#include <vector>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
class MeshReader : public ContentJsonChecks
{
public:
    MeshReader(ContentDescription& description, ContentResourceFile& streamFile) : m_Description(description), m_StreamFile(streamFile) {}

    bool Write(const JsonValue& value, const ContentLocation& at, Mesh& mesh)
    {
        if (!Expect(value, at, value.IsObject(), "an object of the mesh's vertices and triangles"))
            return false;
        CheckKeys(value, at, {"vertices", "colors", "uv", "triangles", "quads", "strip", "submeshes", "compression", "streamed", "readable"});
        std::vector<Vector3f> vertices;
        std::vector<float> numbers;
        if (!Rows(value, "vertices", at, 3, true, numbers))
            return false;
        for (size_t i = 0; i + 2 < numbers.size(); i += 3)
            vertices.push_back(Vector3f(numbers[i], numbers[i + 1], numbers[i + 2]));
        if (vertices.empty())
            return Fail(at.Member("vertices"), "a mesh has at least one vertex");
        std::vector<ColorRGBA32> colors;
        if (Member(value, "colors") != nullptr && Rows(value, "colors", at, 4, true, numbers))
        {
            for (size_t i = 0; i + 3 < numbers.size(); i += 4)
            {
                for (size_t k = 0; k < 4; ++k)
                    if (numbers[i + k] < 0 || numbers[i + k] > 255 || numbers[i + k] != float(int(numbers[i + k])))
                        return Fail(at.Member("colors"), "a colour is [r, g, b, a] of whole numbers 0 to 255");
                colors.push_back(ColorRGBA32(uint8_t(numbers[i]), uint8_t(numbers[i + 1]), uint8_t(numbers[i + 2]), uint8_t(numbers[i + 3])));
            }
            if (colors.size() != vertices.size())
                Fail(at.Member("colors"), "one colour per vertex");
        }
        std::vector<float> uv;
        if (Member(value, "uv") != nullptr && Rows(value, "uv", at, 2, false, uv) && uv.size() != vertices.size() * 2)
            Fail(at.Member("uv"), "one [u, v] per vertex");
        std::vector<uint32_t> indices;
        std::vector<std::vector<uint32_t>> subMeshes;
        const bool quads = Member(value, "quads") != nullptr;
        const bool strip = Member(value, "strip") != nullptr;
        const bool several = Member(value, "submeshes") != nullptr;
        const char* indexKey = quads ? "quads" : strip ? "strip" : several ? "submeshes" : "triangles";
        const bool triangles = Member(value, "triangles") != nullptr;
        if (quads && triangles)
            Fail(at, "a mesh has \"triangles\" or \"quads\", not both");
        else if (int(quads) + int(strip) + int(several) + int(triangles) > 1)
            Fail(at, "a mesh has one of \"triangles\", \"quads\", \"strip\" and \"submeshes\"");
        else if (several)
            SubMeshIndices(value, at, uint32_t(vertices.size()), subMeshes);
        else
            Indices(value, at, indexKey, quads ? 4 : strip ? 1 : 3, uint32_t(vertices.size()), indices);
        if (strip && m_Ok && indices.size() < 3)
            Fail(at.Member("strip"), "a strip has at least three indices");
        const bool readable = Bool(value, "readable", at, true);
        int32_t compression = 0;
        if (const JsonValue* level = Member(value, "compression"))
        {
            if (level->IsInt() && level->GetInt() >= 0 && level->GetInt() <= 3)
                compression = level->GetInt();
            else
                Fail(at.Member("compression"), "the compression level is 0, 1, 2 or 3");
        }
        const bool streamed = Bool(value, "streamed", at, false);
        if (streamed && compression != 0)
            Fail(at.Member("streamed"), "a streamed mesh is not compressed");
        if (!m_Ok)
            return false;
        if (!mesh.SetVertices(vertices.data(), uint32_t(vertices.size())))
            return Fail(at.Member("vertices"), "the vertices cannot be set");
        if (!colors.empty())
            mesh.SetColors32(colors.data(), uint32_t(colors.size()));
        if (!uv.empty())
            mesh.SetUv(0, uv.data(), 2, uint32_t(vertices.size()));
        if (several)
        {
            mesh.SetSubMeshCount(uint32_t(subMeshes.size()), false);
            for (size_t k = 0; k < subMeshes.size(); ++k)
                if (!mesh.SetIndices(subMeshes[k].data(), uint32_t(subMeshes[k].size()), uint32_t(k), kPrimitiveTriangles, 0, 0))
                    return Fail(at.Member("submeshes"), "the indices cannot be set");
        }
        else if (!mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, quads ? kPrimitiveQuads : strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles, 0, 0))
            return Fail(at.Member(indexKey), "the indices cannot be set");
        mesh.RecalculateBounds();
        if (!readable)
            mesh.SetIsReadable(false);
        mesh.SetMeshCompression(uint8_t(compression));
        if (streamed && !Stream(mesh))
            return Fail(at.Member("streamed"), "the stream file beside the assets would pass 4 GB");
        return true;
    }

private:
    // The vertex bytes go into the stream file; the stored mesh keeps the layout and names the region.
    bool Stream(Mesh& mesh)
    {
        VertexData& vertices = mesh.GetVertexData();
        const std::vector<uint8_t> piece(vertices.GetDataPtr(), vertices.GetDataPtr() + vertices.GetDataSize());
        StreamingInfo info;
        if (!m_StreamFile.AppendRegion(piece, info))
            return false;
        mesh.SetStreamData(info);
        vertices.FreeData();
        mesh.SetIsReadable(false);
        return true;
    }

    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

    // An array of rows of n finite numbers each, flattened into out.
    bool Rows(const JsonValue& object, const char* key, const ContentLocation& at, size_t n, bool required, std::vector<float>& out)
    {
        out.clear();
        const JsonValue* rows = Member(object, key);
        const ContentLocation where = at.Member(key);
        if (rows == nullptr)
            return required ? Fail(at, std::string("\"") + key + "\" is missing") : true;
        const std::string wanted = "an array of rows of " + std::to_string(n) + " numbers";
        if (!Expect(*rows, where, rows->IsArray(), wanted.c_str()))
            return false;
        for (const JsonValue& row : rows->GetArray())
        {
            if (!Expect(row, where, row.IsArray() && row.Size() == n, wanted.c_str()))
                return false;
            for (const JsonValue& number : row.GetArray())
            {
                float f = 0;
                if (!Float(number, where, f))
                    return false;
                out.push_back(f);
            }
        }
        return true;
    }

    // Vertex indices, perFace to a triangle or quad.
    void Indices(const JsonValue& object, const ContentLocation& at, const char* key, uint32_t perFace, uint32_t vertexCount, std::vector<uint32_t>& out)
    {
        const JsonValue* list = Member(object, key);
        const ContentLocation where = at.Member(key);
        if (list == nullptr)
        {
            Fail(at, std::string("\"") + key + "\" is missing");
            return;
        }
        if (!Expect(*list, where, list->IsArray() && list->Size() % perFace == 0,
                perFace == 3 ? "an array of vertex indices, three per triangle" : perFace == 1 ? "an array of vertex indices" : "an array of vertex indices, four per quad"))
            return;
        for (const JsonValue& index : list->GetArray())
        {
            if (!index.IsUint() || index.GetUint() >= vertexCount)
            {
                Fail(where, std::string(perFace == 3 ? "a triangle's" : perFace == 1 ? "a strip's" : "a quad's") + " index names a vertex (0 to " + std::to_string(vertexCount - 1) + ")");
                return;
            }
            out.push_back(index.GetUint());
        }
    }

    // Several triangle lists, one per sub-mesh (at least one, none empty).
    void SubMeshIndices(const JsonValue& object, const ContentLocation& at, uint32_t vertexCount, std::vector<std::vector<uint32_t>>& out)
    {
        const JsonValue& lists = *Member(object, "submeshes");
        const ContentLocation where = at.Member("submeshes");
        if (!Expect(lists, where, lists.IsArray() && lists.Size() > 0, "an array of triangle index lists, one per sub-mesh"))
            return;
        for (const JsonValue& list : lists.GetArray())
        {
            if (!Expect(list, where, list.IsArray() && list.Size() > 0 && list.Size() % 3 == 0, "an array of vertex indices, three per triangle"))
                return;
            out.emplace_back();
            for (const JsonValue& index : list.GetArray())
            {
                if (!index.IsUint() || index.GetUint() >= vertexCount)
                {
                    Fail(where, "a triangle's index names a vertex (0 to " + std::to_string(vertexCount - 1) + ")");
                    return;
                }
                out.back().push_back(index.GetUint());
            }
        }
    }

    ContentDescription& m_Description;
    ContentResourceFile& m_StreamFile;
};
} // namespace

bool WriteMeshAsset(const DescribedAsset& asset, Mesh& mesh, ContentResourceFile& streamFile, ContentDescription& description)
{
    MeshReader reader(description, streamFile);
    return reader.Write(*asset.mesh, asset.at.Member("mesh"), mesh);
}
