#include "Tools/ContentBuild/ComputeShaderWriter.h"
#include <cstdint>
#include <set>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Tools/ContentBuild/ContentDescription.h"

namespace
{
// The variant's tables hold this many constant buffers.
constexpr int64_t kMaxConstantBuffers = 16;
constexpr int64_t kMaxThreadsPerAxis = 1024;
constexpr int64_t kMaxBindPoint = 0x7FFFFFFF;

class ComputeShaderReader : public ContentJsonChecks
{
public:
    ComputeShaderReader(const std::string& file, const std::string& folder, ComputeShader& shader, ComputeShaderWriteOutput& output)
        : m_File(file), m_Folder(folder), m_Shader(shader), m_Output(output)
    {
    }

    bool Read(const JsonValue& root)
    {
        ContentLocation at;
        at.file = &m_File;
        at.path = "$";
        if (!Expect(root, at, root.IsObject(), "a compute shader description object"))
            return false;
        CheckKeys(root, at, {"name", "constantBuffers", "kernels"});
        std::string name;
        if (Name(root, at, name))
        {
            m_Shader.SetName(name.c_str());
            m_Output.name = name;
            for (char& c : m_Output.name)
                if (c == '/')
                    c = '-';
        }
        ComputeShaderVariant& variant = m_Shader.GetVariants().push_back();
        variant.targetRenderer = kGfxRendererMetal;
        variant.targetLevel = 0;
        variant.resourcesResolved = true;
        std::set<std::string> bufferNames;
        ForEachElement(root, "constantBuffers", at, "an array of constant buffers", [&](const JsonValue& value, const ContentLocation& here) {
            if (int64_t(variant.constantBuffers.size()) == kMaxConstantBuffers)
            {
                Fail(here, "a compute shader has at most 16 constant buffers");
                return;
            }
            ReadConstantBuffer(value, here, variant, bufferNames);
        });
        std::set<std::string> kernelNames;
        ForEachElement(root, "kernels", at, "an array of kernels", [&](const JsonValue& value, const ContentLocation& here) {
            ReadKernel(value, here, variant, bufferNames, kernelNames);
        });
        if (variant.kernels.empty() && m_Ok)
            Fail(at, "a compute shader has at least one kernel");
        return m_Ok;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Output.errors.push_back(at.Describe() + ": " + message); }

    template<class Each>
    void ForEachElement(const JsonValue& object, const char* key, const ContentLocation& at, const char* wanted, Each each)
    {
        const JsonValue* array = Member(object, key);
        if (array == nullptr)
            return;
        const ContentLocation here = at.Member(key);
        if (!Expect(*array, here, array->IsArray(), wanted))
            return;
        for (rapidjson::SizeType i = 0; i < array->Size(); ++i)
            each((*array)[i], here.Element(i));
    }

    // The key's whole number in [low, high], or fallback when it is left out.
    int32_t Integer(const JsonValue& object, const char* key, const ContentLocation& at, int64_t low, int64_t high, int32_t fallback)
    {
        const JsonValue* value = Member(object, key);
        if (value == nullptr)
            return fallback;
        return Integer(*value, at.Member(key), low, high, fallback);
    }
    int32_t Integer(const JsonValue& value, const ContentLocation& at, int64_t low, int64_t high, int32_t fallback)
    {
        if (!Expect(value, at, value.IsInt64(), "a whole number"))
            return fallback;
        if (value.GetInt64() < low || value.GetInt64() > high)
        {
            Fail(at, "the number lies outside " + std::to_string(low) + " to " + std::to_string(high));
            return fallback;
        }
        return int32_t(value.GetInt64());
    }
    // A required whole number.
    int32_t Required(const JsonValue& object, const char* key, const ContentLocation& at, int64_t low, int64_t high)
    {
        if (Member(object, key) == nullptr)
        {
            Fail(at.Member(key), "missing");
            return int32_t(low);
        }
        return Integer(object, key, at, low, high, int32_t(low));
    }

    void ReadConstantBuffer(const JsonValue& object, const ContentLocation& at, ComputeShaderVariant& variant, std::set<std::string>& names)
    {
        if (!Expect(object, at, object.IsObject(), "a constant buffer object"))
            return;
        CheckKeys(object, at, {"name", "byteSize", "params"});
        std::string name;
        if (!Name(object, at, name))
            return;
        if (!names.insert(name).second)
            Fail(at.Member("name"), "the constant buffer " + Quoted(name.c_str()) + " is described twice");
        ComputeShaderCB& buffer = variant.constantBuffers.push_back();
        buffer.name = FastPropertyName(name.c_str());
        buffer.byteSize = Required(object, "byteSize", at, 1, 0x10000);
        ForEachElement(object, "params", at, "an array of members", [&](const JsonValue& value, const ContentLocation& here) {
            if (!Expect(value, here, value.IsObject(), "a member object"))
                return;
            CheckKeys(value, here, {"name", "type", "offset", "arraySize", "rowCount", "colCount"});
            std::string member;
            if (!Name(value, here, member))
                return;
            ComputeShaderParam& param = buffer.params.push_back();
            param.name = FastPropertyName(member.c_str());
            param.type = Integer(value, "type", here, 0, 5, 0);
            if (param.type == 2 || param.type == 3)
                Fail(here.Member("type"), "the member types are 0 float, 1 or 4 signed and 5 unsigned integer");
            param.offset = Required(value, "offset", here, 0, buffer.byteSize - 1);
            param.arraySize = Integer(value, "arraySize", here, 0, 0x10000, 0);
            param.rowCount = Integer(value, "rowCount", here, 1, 4, 1);
            param.colCount = Integer(value, "colCount", here, 1, 4, 1);
            // A matrix's columns and an array's elements lie 16 bytes apart, a vector's values 4.
            const int64_t elements = param.arraySize > 0 ? param.arraySize : 1;
            const int64_t bytes = param.rowCount > 1 ? 16 * param.colCount * (elements - 1) + 16 * (param.colCount - 1) + 4 * param.rowCount
                                                     : 16 * (elements - 1) + 4 * param.colCount;
            if (param.offset + bytes > buffer.byteSize)
                Fail(here, "the member's " + std::to_string(bytes) + " bytes at " + std::to_string(param.offset) + " pass the end of the " +
                               std::to_string(buffer.byteSize) + " bytes of " + Quoted(name.c_str()));
        });
    }

    // Resources of one kind, bound by name: each has a name and a bind point; textures a sampler
    // bind point and a dimension.
    void ReadResources(const JsonValue& kernelObject, const char* key, const ContentLocation& at, dynamic_array<ComputeShaderResource>& out,
        bool texture, bool mayBeTexture)
    {
        ForEachElement(kernelObject, key, at, "an array of bound resources", [&](const JsonValue& value, const ContentLocation& here) {
            if (!Expect(value, here, value.IsObject(), "a resource object"))
                return;
            if (texture)
                CheckKeys(value, here, {"name", "bindPoint", "samplerBindPoint", "dim"});
            else if (mayBeTexture)
                CheckKeys(value, here, {"name", "bindPoint", "dim"});
            else
                CheckKeys(value, here, {"name", "bindPoint"});
            std::string name;
            if (!Name(value, here, name))
                return;
            ComputeShaderResource& resource = out.push_back();
            resource.name = FastPropertyName(name.c_str());
            resource.bindPoint = Required(value, "bindPoint", here, 0, kMaxBindPoint);
            resource.samplerBindPoint = texture ? Integer(value, "samplerBindPoint", here, -1, kMaxBindPoint, -1) : -1;
            resource.texDimension = texture || Member(value, "dim") != nullptr ? Integer(value, "dim", here, 1, 6, 2) : -1;
        });
    }

    void ReadKernel(const JsonValue& object, const ContentLocation& at, ComputeShaderVariant& variant, const std::set<std::string>& bufferNames,
        std::set<std::string>& kernelNames)
    {
        if (!Expect(object, at, object.IsObject(), "a kernel object"))
            return;
        CheckKeys(object, at, {"name", "metal", "threadGroupSize", "cbs", "textures", "builtinSamplers", "inBuffers", "outBuffers"});
        std::string name;
        if (!Name(object, at, name))
            return;
        if (!kernelNames.insert(name).second)
            Fail(at.Member("name"), "the kernel " + Quoted(name.c_str()) + " is described twice");
        ComputeShaderKernel& kernel = variant.kernels.push_back();
        kernel.name = FastPropertyName(name.c_str());

        const JsonValue* sizes = Member(object, "threadGroupSize");
        const ContentLocation sizesAt = at.Member("threadGroupSize");
        if (sizes == nullptr)
            Fail(sizesAt, "missing");
        else if (Expect(*sizes, sizesAt, sizes->IsArray() && sizes->Size() == 3, "three whole numbers: x, y and z"))
            for (rapidjson::SizeType i = 0; i < 3; ++i)
                kernel.threadGroupSize[i] = uint32_t(Integer((*sizes)[i], sizesAt.Element(i), 1, kMaxThreadsPerAxis, 1));

        std::string text;
        std::string path;
        const JsonValue* metal = Member(object, "metal");
        if (metal == nullptr)
            Fail(at.Member("metal"), "missing");
        else if (String(*metal, at.Member("metal"), path))
        {
            path = path.empty() || path[0] == '/' ? path : m_Folder + "/" + path;
            if (!ReadContentTextFile(path, text))
                Fail(at.Member("metal"), "cannot read the program text " + Quoted(path.c_str()));
        }
        kernel.code.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
        for (uint32_t size : kernel.threadGroupSize)
            for (int32_t shift = 0; shift < 32; shift += 8)
                kernel.code.push_back(uint8_t(size >> shift));

        ReadResources(object, "cbs", at, kernel.cbs, false, false);
        for (size_t i = 0; i < kernel.cbs.size(); ++i)
            if (bufferNames.count(kernel.cbs[i].name.GetName()) == 0)
                Fail(at.Member("cbs").Element(i), std::string("the shader has no constant buffer ") + Quoted(kernel.cbs[i].name.GetName()));
        ReadResources(object, "textures", at, kernel.textures, true, true);
        ForEachElement(object, "builtinSamplers", at, "an array of samplers", [&](const JsonValue& value, const ContentLocation& here) {
            if (!Expect(value, here, value.IsObject(), "a sampler object"))
                return;
            CheckKeys(value, here, {"sampler", "bindPoint"});
            ComputeShaderBuiltinSampler& sampler = kernel.builtinSamplers.push_back();
            sampler.sampler = uint32_t(Integer(value, "sampler", here, 0, 0x7FFFFFFF, 0));
            sampler.bindPoint = Required(value, "bindPoint", here, 0, kMaxBindPoint);
        });
        ReadResources(object, "inBuffers", at, kernel.inBuffers, false, false);
        ReadResources(object, "outBuffers", at, kernel.outBuffers, false, true);
    }

    std::string m_File;
    std::string m_Folder;
    ComputeShader& m_Shader;
    ComputeShaderWriteOutput& m_Output;
};
} // namespace

bool BuildComputeShaderFromText(const std::string& file, const std::string& folder, const std::string& text, ComputeShader& shader,
    ComputeShaderWriteOutput& output)
{
    return ParseContentDescription(file, text, output.errors, [&](const JsonValue& document) {
        ComputeShaderReader reader(file, folder, shader, output);
        return reader.Read(document);
    });
}

bool BuildComputeShaderFromFile(const std::string& path, ComputeShader& shader, ComputeShaderWriteOutput& output)
{
    std::string text;
    if (!ReadContentDescriptionText(path, "compute shader description", text, output.errors))
        return false;
    const size_t slash = path.rfind('/');
    return BuildComputeShaderFromText(path, slash == std::string::npos ? std::string(".") : path.substr(0, slash), text, shader, output);
}
