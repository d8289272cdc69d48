#include "Tools/ContentBuild/BinaryProgramWriter.h"
#include <lz4hc.h>
#include <regex>
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr uint32_t kMetalProgramMagic = 0xf00dcafeu;
constexpr uint32_t kMetalProgramHeaderSize = 36;

std::vector<uint8_t> WriteEntry(const BinarySubProgram& entry)
{
    std::vector<uint8_t> out;
    AppendProgramWord(out, kBinarySubProgramVersion);
    AppendProgramWord(out, entry.programType);
    for (int i = 0; i < 4; ++i)
        AppendProgramWord(out, 0);
    AppendProgramWord(out, uint32_t(entry.keywords.size()));
    for (const std::string& keyword : entry.keywords)
        AppendProgramString(out, keyword);
    AppendProgramString(out, entry.code);
    AppendProgramWord(out, entry.sourceMap);
    AppendProgramWord(out, uint32_t(entry.bindings.size()));
    for (const std::pair<uint32_t, uint32_t>& binding : entry.bindings)
    {
        AppendProgramWord(out, binding.first);
        AppendProgramWord(out, binding.second);
    }
    if (entry.constantBuffers.empty())
        AppendProgramWord(out, 0);
    else
    {
        AppendProgramWord(out, uint32_t(entry.constantBuffers.size() + 1));
        // Block 0: the loose values, none here.
        AppendProgramString(out, std::string());
        AppendProgramWord(out, 0);
        AppendProgramWord(out, 0);
        for (const BinaryConstantBuffer& buffer : entry.constantBuffers)
        {
            AppendProgramString(out, buffer.name);
            AppendProgramWord(out, buffer.size);
            AppendProgramWord(out, uint32_t(buffer.parameters.size()));
            for (const BinaryProgramParameter& parameter : buffer.parameters)
            {
                AppendProgramString(out, parameter.name);
                for (uint32_t word : {parameter.type, parameter.rows, parameter.dimension, parameter.matrix, parameter.arraySize, parameter.offset})
                    AppendProgramWord(out, word);
            }
        }
    }
    AppendProgramWord(out, 0); // structs
    AppendProgramWord(out, uint32_t(entry.resources.size()));
    for (const BinaryResource& resource : entry.resources)
    {
        AppendProgramString(out, resource.name);
        AppendProgramWord(out, resource.kind);
        AppendProgramWord(out, resource.index);
        AppendProgramWord(out, resource.extra);
        if (resource.kind == kBinaryResourceTexture)
            AppendProgramWord(out, resource.flags);
    }
    return out;
}
// Size and alignment of a Metal scalar, vector or matrix type; false for an unknown one.
struct MetalTypeLayout
{
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t alignment = 0;
    uint32_t rows = 1;
    uint32_t dimension = 1;
    bool matrix = false;
};

bool LayOutMetalType(const std::string& name, MetalTypeLayout& layout)
{
    static const std::regex kType("(float|half|int|uint|short|ushort|bool)([234])?(?:x([234]))?");
    std::smatch match;
    if (!std::regex_match(name, match, kType))
        return false;
    const std::string scalar = match[1];
    uint32_t scalarSize = 4;
    if (scalar == "half")
        layout.type = 3, scalarSize = 2;
    else if (scalar == "int" || scalar == "uint")
        layout.type = 1;
    else if (scalar == "short" || scalar == "ushort")
        layout.type = 4, scalarSize = 2;
    else if (scalar == "bool")
        layout.type = 2, scalarSize = 1;
    const uint32_t columns = match[2].matched ? uint32_t(std::stoi(match[2])) : 1;
    const uint32_t rows = match[3].matched ? uint32_t(std::stoi(match[3])) : 1;
    if (match[3].matched && scalar != "float" && scalar != "half")
        return false;
    // A three-component vector takes the room of four.
    const uint32_t vectorCount = match[3].matched ? rows : columns;
    const uint32_t vectorSize = scalarSize * (vectorCount == 3 ? 4 : vectorCount);
    if (match[3].matched)
    {
        layout.matrix = true;
        layout.rows = rows;
        layout.dimension = columns;
        layout.size = vectorSize * columns;
    }
    else
    {
        layout.dimension = columns;
        layout.size = vectorSize;
    }
    layout.alignment = vectorSize;
    return true;
}

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// The arguments of the entry function, split at the commas outside brackets.
std::vector<std::string> EntryArguments(const std::string& text, const std::string& entryName)
{
    std::vector<std::string> arguments;
    const std::regex kEntry("\\b(vertex|fragment|kernel)\\s+[\\w<>]+\\s+" + entryName + "\\s*\\(");
    std::smatch match;
    if (!std::regex_search(text, match, kEntry))
        return arguments;
    int depth = 0;
    std::string current;
    for (size_t i = size_t(match.position(0) + match.length(0)); i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == ')' && depth == 0)
            break;
        if (c == '(' || c == '[' || c == '<')
            ++depth;
        else if (c == ')' || c == ']' || c == '>')
            --depth;
        if (c == ',' && depth == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current += c;
    }
    if (!current.empty())
        arguments.push_back(current);
    return arguments;
}
} // namespace

bool ReflectMetalStage(const std::string& text, const std::string& entryName, BinarySubProgram& entry, std::string& problem)
{
    static const std::regex kBuffer("^\\s*constant\\s+(\\w+)\\s*&\\s*\\w+\\s*\\[\\[\\s*buffer\\((\\d+)\\)\\s*\\]\\]\\s*$");
    static const std::regex kTexture("^\\s*(texture2d|texture3d|texturecube|texture2d_array|depth2d)\\s*<[^>]*>\\s+(\\w+)\\s*\\[\\[\\s*texture\\((\\d+)\\)\\s*\\]\\]\\s*$");
    static const std::regex kSampler("^\\s*sampler\\s+(\\w+)\\s*\\[\\[\\s*sampler\\((\\d+)\\)\\s*\\]\\]\\s*$");
    static const std::regex kMember("(\\w+)\\s+(\\w+)\\s*(?:\\[\\s*(\\d+)\\s*\\])?\\s*;");
    const std::vector<std::string> arguments = EntryArguments(text, entryName);
    std::vector<std::pair<std::string, uint32_t>> samplers;
    for (const std::string& argument : arguments)
    {
        std::smatch match;
        if (std::regex_match(argument, match, kSampler))
            samplers.emplace_back(match[1], uint32_t(std::stoul(match[2])));
    }
    for (const std::string& argument : arguments)
    {
        std::smatch match;
        if (std::regex_match(argument, match, kBuffer))
        {
            const std::string type = match[1];
            const uint32_t index = uint32_t(std::stoul(match[2]));
            const std::regex structPattern("\\bstruct\\s+" + type + "\\s*\\{([^}]*)\\}");
            std::smatch body;
            if (!std::regex_search(text, body, structPattern))
            {
                problem = "the constant buffer struct \"" + type + "\" is not defined";
                return false;
            }
            BinaryConstantBuffer buffer;
            buffer.name = type;
            uint32_t offset = 0, alignment = 1;
            const std::string members = body[1];
            for (std::sregex_iterator it(members.begin(), members.end(), kMember), end; it != end; ++it)
            {
                MetalTypeLayout layout;
                if (!LayOutMetalType((*it)[1], layout))
                {
                    problem = "the member \"" + std::string((*it)[2]) + "\" of \"" + type + "\" has a type the builder cannot lay out";
                    return false;
                }
                const uint32_t count = (*it)[3].matched ? uint32_t(std::stoul((*it)[3])) : 0;
                offset = AlignUp(offset, layout.alignment);
                alignment = std::max(alignment, layout.alignment);
                BinaryProgramParameter parameter;
                parameter.name = (*it)[2];
                parameter.type = layout.type;
                parameter.rows = layout.rows;
                parameter.dimension = layout.dimension;
                parameter.matrix = layout.matrix ? 1 : 0;
                parameter.arraySize = count;
                parameter.offset = offset;
                buffer.parameters.push_back(parameter);
                offset += layout.size * std::max(count, 1u);
            }
            buffer.size = AlignUp(offset, alignment);
            entry.constantBuffers.push_back(buffer);
            entry.resources.push_back(BinaryResource{type, kBinaryResourceConstantBuffer, index, 0, 0});
        }
        else if (std::regex_match(argument, match, kTexture))
        {
            const std::string kind = match[1];
            const uint32_t dimension = kind == "texture3d" ? 3 : kind == "texturecube" ? 4 : kind == "texture2d_array" ? 5 : 2;
            BinaryResource texture{match[2], kBinaryResourceTexture, uint32_t(std::stoul(match[3])), 0xFFFFFFFFu, dimension << 1};
            for (const std::pair<std::string, uint32_t>& sampler : samplers)
                if (sampler.first == "sampler" + texture.name)
                    texture.extra = sampler.second;
            entry.resources.push_back(texture);
        }
    }
    return true;
}

void AppendProgramWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendProgramString(std::vector<uint8_t>& out, const std::string& bytes)
{
    AppendProgramWord(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

std::vector<uint8_t> WriteBinaryProgramData(const std::vector<BinarySubProgram>& entries)
{
    std::vector<std::vector<uint8_t>> written;
    for (const BinarySubProgram& entry : entries)
        written.push_back(WriteEntry(entry));
    std::vector<uint8_t> out;
    AppendProgramWord(out, uint32_t(written.size()));
    uint32_t offset = uint32_t(4 + 8 * written.size());
    for (const std::vector<uint8_t>& entry : written)
    {
        AppendProgramWord(out, offset);
        AppendProgramWord(out, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : written)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

std::string WriteMetalProgramBlob(const std::string& entryName, const std::string& source)
{
    std::vector<uint8_t> header;
    AppendProgramWord(header, kMetalProgramMagic);
    AppendProgramWord(header, kMetalProgramHeaderSize);
    AppendProgramWord(header, 2);
    AppendProgramWord(header, uint32_t(kMetalProgramHeaderSize + entryName.size() + 1));
    for (int i = 0; i < 5; ++i)
        AppendProgramWord(header, 0);
    std::string blob(header.begin(), header.end());
    blob += entryName;
    blob += '\0';
    return blob + source;
}

bool PackShaderPlatforms(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& platforms, ShaderProgramBlobs& blobs, std::string& problem)
{
    for (const std::pair<uint32_t, std::vector<uint8_t>>& platform : platforms)
    {
        const std::vector<uint8_t>& data = platform.second;
        std::vector<char> block(size_t(LZ4_compressBound(int(data.size()))));
        const int length = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), block.data(), int(data.size()), int(block.size()), LZ4HC_CLEVEL_MAX);
        if (length <= 0)
        {
            problem = "the programs of platform " + std::to_string(platform.first) + " cannot be compressed";
            return false;
        }
        blobs.platforms.push_back(platform.first);
        blobs.offsets.push_back(uint32_t(blobs.compressedBlob.size()));
        blobs.compressedLengths.push_back(uint32_t(length));
        blobs.decompressedLengths.push_back(uint32_t(data.size()));
        for (int i = 0; i < length; ++i)
            blobs.compressedBlob.push_back(uint8_t(block[size_t(i)]));
    }
    return true;
}
