// Libraries, functions and render pipeline states of the software Metal device: the source is
// read for its entry points and inputs, not compiled.
#include <algorithm>
#include <cstring>
#include <cctype>
#include <map>
#include <mutex>
#include <regex>
#include "Kits/Metal/Metal.h"
#include "Kits/Metal/MetalShading.h"

KITS_OBJC_IMPLEMENT_CLASS(MTLCompileOptions, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLVertexAttribute, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLFunction, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLLibrary, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPipelineColorAttachmentDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPipelineDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPipelineState, nullptr)

namespace {
std::mutex s_LibraryLogMutex;
std::vector<kits::metal::LibraryRecord> s_LibraryLog;
std::vector<kits::metal::DrawRecord> s_DrawLog;

MTLDataType DataTypeNamed(const std::string& type)
{
    static const std::map<std::string, MTLDataType> kTypes = {
        {"float", MTLDataTypeFloat}, {"float2", MTLDataTypeFloat2}, {"float3", MTLDataTypeFloat3}, {"float4", MTLDataTypeFloat4},
        {"half", MTLDataTypeHalf},   {"half2", MTLDataTypeHalf2},   {"half3", MTLDataTypeHalf3},   {"half4", MTLDataTypeHalf4},
        {"int", MTLDataTypeInt},     {"int2", MTLDataTypeInt2},     {"int3", MTLDataTypeInt3},     {"int4", MTLDataTypeInt4},
        {"uint", MTLDataTypeUInt},   {"uint2", MTLDataTypeUInt2},   {"uint3", MTLDataTypeUInt3},   {"uint4", MTLDataTypeUInt4},
    };
    const auto it = kTypes.find(type);
    return it != kTypes.end() ? it->second : MTLDataTypeNone;
}

// The body of "struct name { ... };" in the source, empty when there is none.
std::string StructBody(const std::string& source, const std::string& name)
{
    const std::regex head("struct\\s+" + name + "\\s*\\{");
    std::smatch match;
    if (!std::regex_search(source, match, head))
        return std::string();
    const size_t start = size_t(match.position(0) + match.length(0));
    const size_t end = source.find('}', start);
    return end == std::string::npos ? std::string() : source.substr(start, end - start);
}

void AddAttributes(const std::string& source, const std::string& structName, bool controlPoint, bool patch, MTLFunction& function)
{
    const std::string body = StructBody(source, structName);
    static const std::regex kAttribute("(\\w+)\\s+(\\w+)\\s*\\[\\[\\s*attribute\\s*\\(\\s*(\\d+)\\s*\\)\\s*\\]"
                                       "\\]");
    static const std::regex kControlPoints("patch_control_point\\s*<\\s*(\\w+)\\s*>");
    for (std::sregex_iterator it(body.begin(), body.end(), kAttribute), end; it != end; ++it)
    {
        kits::Ref<MTLVertexAttribute> attribute = kits::New<MTLVertexAttribute>();
        attribute->attributeType = DataTypeNamed((*it)[1].str());
        attribute->name = (*it)[2].str();
        attribute->attributeIndex = NSUInteger(std::stoul((*it)[3].str()));
        attribute->isPatchControlPointData = controlPoint;
        attribute->isPatchData = patch && !controlPoint;
        function.vertexAttributes.push_back(attribute);
    }
    std::smatch match;
    if (!controlPoint && std::regex_search(body, match, kControlPoints))
        AddAttributes(source, match[1].str(), true, patch, function);
}

// The functions of the source, in order; the first "#error" line (number and
// text) fails.
bool ReadSource(const std::string& source, std::vector<kits::Ref<MTLFunction>>& functions, std::string& failure, std::string& warning)
{
    size_t lineStart = 0;
    for (int32_t line = 1; lineStart <= source.size(); ++line)
    {
        size_t lineEnd = source.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = source.size();
        size_t first = lineStart;
        while (first < lineEnd && std::isspace(static_cast<unsigned char>(source[first])))
            ++first;
        const std::string text = source.substr(first, lineEnd - first);
        if (text.rfind("#error", 0) == 0 && failure.empty())
            failure = "program_source:" + std::to_string(line) + ": error: " + text;
        else if (text.rfind("#warning", 0) == 0 && warning.empty())
            warning = "program_source:" + std::to_string(line) + ": warning: " + text;
        lineStart = lineEnd + 1;
    }
    if (!failure.empty())
        return false;
    static const std::regex kFunction("(\\[\\[\\s*patch\\s*\\(\\s*(triangle|quad)\\s*,\\s*(\\d+)\\s*\\)\\s*\\]"
                                      "\\]\\s*)?\\b(vertex|fragment|kernel)\\s+[\\w:<>]+\\s+(\\w+)\\s*\\(([^{;]"
                                      "*)\\{");
    static const std::regex kStageIn("(\\w+)\\s+\\w+\\s*\\[\\[\\s*stage_in\\s*\\]\\]");
    for (std::sregex_iterator it(source.begin(), source.end(), kFunction), end; it != end; ++it)
    {
        const std::smatch& match = *it;
        kits::Ref<MTLFunction> function = kits::New<MTLFunction>();
        function->name = match[5].str();
        const std::string qualifier = match[4].str();
        function->functionType = qualifier == "vertex" ? MTLFunctionTypeVertex : qualifier == "fragment" ? MTLFunctionTypeFragment : MTLFunctionTypeKernel;
        const bool patch = match[1].matched && function->functionType == MTLFunctionTypeVertex;
        if (patch)
        {
            function->patchType = match[2].str() == "quad" ? MTLPatchTypeQuad : MTLPatchTypeTriangle;
            function->patchControlPointCount = NSUInteger(std::stoul(match[3].str()));
        }
        const std::string parameters = match[6].str();
        function->source = source;
        function->parameters = parameters;
        std::smatch stageIn;
        if (function->functionType == MTLFunctionTypeVertex && std::regex_search(parameters, stageIn, kStageIn))
            AddAttributes(source, stageIn[1].str(), false, patch, *function);
        functions.push_back(function);
    }
    return true;
}
} // namespace

std::shared_ptr<const kits::metal::shading::Function> MTLFunction::runnable(std::string& failure) const
{
    std::lock_guard<std::mutex> lock(m_RunnableMutex);
    if (!m_RunnableCompiled)
    {
        m_RunnableCompiled = true;
        if (functionType == MTLFunctionTypeKernel)
            m_RunnableFailure = "a kernel";
        else
            m_Runnable = kits::metal::shading::Compile(source, name, m_RunnableFailure);
    }
    failure = m_RunnableFailure;
    return m_Runnable;
}

std::vector<std::string> MTLLibrary::functionNames() const
{
    std::vector<std::string> names;
    for (const kits::Ref<MTLFunction>& function : functions)
        names.push_back(function->name);
    return names;
}

kits::Ref<MTLFunction> MTLLibrary::newFunctionWithName(const char* name) const
{
    for (const kits::Ref<MTLFunction>& function : functions)
    {
        if (name != nullptr && function->name == name)
            return function;
    }
    return nullptr;
}

MTLRenderPipelineDescriptor::MTLRenderPipelineDescriptor()
{
    for (kits::Ref<MTLRenderPipelineColorAttachmentDescriptor>& color : m_Colors)
        color = kits::New<MTLRenderPipelineColorAttachmentDescriptor>();
}

void MTLRenderPipelineDescriptor::setColorAttachment(NSUInteger index, const MTLRenderPipelineColorAttachmentDescriptor* attachment)
{
    if (index >= kColorAttachmentCount)
        return;
    m_Colors[index] = kits::New<MTLRenderPipelineColorAttachmentDescriptor>();
    if (attachment == nullptr)
        return;
    MTLRenderPipelineColorAttachmentDescriptor& copy = *m_Colors[index];
    copy.pixelFormat = attachment->pixelFormat;
    copy.blendingEnabled = attachment->blendingEnabled;
    copy.rgbBlendOperation = attachment->rgbBlendOperation;
    copy.alphaBlendOperation = attachment->alphaBlendOperation;
    copy.sourceRGBBlendFactor = attachment->sourceRGBBlendFactor;
    copy.sourceAlphaBlendFactor = attachment->sourceAlphaBlendFactor;
    copy.destinationRGBBlendFactor = attachment->destinationRGBBlendFactor;
    copy.destinationAlphaBlendFactor = attachment->destinationAlphaBlendFactor;
    copy.writeMask = attachment->writeMask;
}

MTLRenderPipelineState::MTLRenderPipelineState(const MTLRenderPipelineDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return;
    MTLRenderPipelineDescriptor& copy = *m_Descriptor;
    copy.label = descriptor->label;
    copy.vertexFunction = descriptor->vertexFunction;
    copy.fragmentFunction = descriptor->fragmentFunction;
    copy.vertexDescriptor = descriptor->vertexDescriptor;
    copy.depthAttachmentPixelFormat = descriptor->depthAttachmentPixelFormat;
    copy.stencilAttachmentPixelFormat = descriptor->stencilAttachmentPixelFormat;
    copy.sampleCount = descriptor->sampleCount;
    copy.alphaToCoverageEnabled = descriptor->alphaToCoverageEnabled;
    copy.tessellationPartitionMode = descriptor->tessellationPartitionMode;
    copy.maxTessellationFactor = descriptor->maxTessellationFactor;
    copy.tessellationFactorScaleEnabled = descriptor->tessellationFactorScaleEnabled;
    copy.tessellationFactorFormat = descriptor->tessellationFactorFormat;
    copy.tessellationControlPointIndexType = descriptor->tessellationControlPointIndexType;
    copy.tessellationFactorStepFunction = descriptor->tessellationFactorStepFunction;
    copy.tessellationOutputWindingOrder = descriptor->tessellationOutputWindingOrder;
    for (NSUInteger i = 0; i < MTLRenderPipelineDescriptor::kColorAttachmentCount; ++i)
        copy.setColorAttachment(i, descriptor->colorAttachment(i));
}

kits::Ref<MTLLibrary> MTLDevice::newLibraryWithSource(const std::string& source, const MTLCompileOptions* options, kits::Ref<NSError>* error)
{
    if (error != nullptr)
        *error = nullptr;
    std::vector<kits::Ref<MTLFunction>> functions;
    std::string failure, warning;
    if (!ReadSource(source, functions, failure, warning))
    {
        if (error != nullptr)
        {
            *error = NSError::error("MTLLibraryErrorDomain", 3, "Compilation failed: ");
            (*error)->setLocalizedFailureReason(failure);
        }
        return nullptr;
    }
    if (!warning.empty() && error != nullptr)
    {
        *error = NSError::error("MTLLibraryErrorDomain", 4, "Compilation succeeded with: ");
        (*error)->setLocalizedFailureReason(warning);
    }
    kits::Ref<MTLLibrary> library = kits::New<MTLLibrary>();
    library->fastMathEnabled = options != nullptr ? options->fastMathEnabled : true;
    library->functions = std::move(functions);
    std::lock_guard<std::mutex> lock(s_LibraryLogMutex);
    kits::metal::LibraryRecord record{library->fastMathEnabled, library->functionNames(), {}, source};
    for (const kits::Ref<MTLFunction>& function : library->functions)
        record.functionTypes.push_back(function->functionType);
    s_LibraryLog.push_back(std::move(record));
    return library;
}

kits::Ref<MTLRenderPipelineState> MTLDevice::newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor* descriptor, kits::Ref<NSError>* error)
{
    std::string reason;
    const MTLFunction* vertex = descriptor != nullptr ? descriptor->vertexFunction.get() : nullptr;
    const MTLFunction* fragment = descriptor != nullptr ? descriptor->fragmentFunction.get() : nullptr;
    if (vertex == nullptr || vertex->functionType != MTLFunctionTypeVertex)
        reason = "No vertex function was set.";
    else if (fragment != nullptr && fragment->functionType != MTLFunctionTypeFragment)
        reason = "The fragment function is not a fragment function.";
    else
    {
        for (const kits::Ref<MTLVertexAttribute>& attribute : vertex->vertexAttributes)
        {
            const MTLVertexDescriptor* vertexDescriptor = descriptor->vertexDescriptor.get();
            if (vertexDescriptor == nullptr || attribute->attributeIndex >= MTLVertexDescriptor::kSlotCount ||
                vertexDescriptor->attributes[attribute->attributeIndex].format == 0)
            {
                reason = "Vertex attribute " + attribute->name + "(" + std::to_string(attribute->attributeIndex) + ") is missing from the vertex descriptor.";
                break;
            }
        }
    }
    if (!reason.empty())
    {
        if (error != nullptr)
        {
            *error = NSError::error("CompilerError", 1, "Invalid pipeline state descriptor");
            (*error)->setLocalizedFailureReason(reason);
        }
        return nullptr;
    }
    if (error != nullptr)
        *error = nullptr;
    m_PipelinesCreated.fetch_add(1, std::memory_order_relaxed);
    return kits::New<MTLRenderPipelineState>(descriptor);
}

std::vector<kits::metal::LibraryRecord> kits::metal::LibraryLog()
{
    std::lock_guard<std::mutex> lock(s_LibraryLogMutex);
    return s_LibraryLog;
}

void kits::metal::NoteCommittedDraws(const MTLCommandBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    std::vector<DrawRecord> draws;
    for (const kits::Ref<MTLCommandEncoder>& encoder : buffer->encoders())
    {
        if (kits::Cast<MTLRenderCommandEncoder>(encoder.get()) == nullptr)
            continue;
        const MTLRenderPipelineState* pipeline = nullptr;
        for (const CommandRecord& command : encoder->commands())
        {
            if (command.call == "setRenderPipelineState:")
                pipeline = command.objects.empty() ? nullptr : kits::Cast<MTLRenderPipelineState>(command.objects[0].get());
            if (command.call.rfind("draw", 0) != 0)
                continue;
            DrawRecord draw;
            draw.commitIndex = buffer->commitIndex();
            draw.call = command.call;
            draw.values = command.values;
            if (pipeline != nullptr)
            {
                const MTLRenderPipelineDescriptor& described = pipeline->descriptor();
                draw.vertexFunction = described.vertexFunction != nullptr ? described.vertexFunction->name : "";
                draw.fragmentFunction = described.fragmentFunction != nullptr ? described.fragmentFunction->name : "";
                if (const MTLRenderPipelineColorAttachmentDescriptor* attachment = described.colorAttachment(0))
                {
                    draw.blending = attachment->blendingEnabled;
                    draw.sourceRGBBlendFactor = attachment->sourceRGBBlendFactor;
                    draw.destinationRGBBlendFactor = attachment->destinationRGBBlendFactor;
                }
            }
            const auto texture = command.bound[1].textures.find(0);
            if (texture != command.bound[1].textures.end())
                if (const MTLTexture* bound = kits::Cast<MTLTexture>(texture->second.object.get()))
                    draw.fragmentTexture0 = bound->label();
            const auto buffer = command.bound[0].buffers.find(0);
            if (buffer != command.bound[0].buffers.end())
                if (MTLBuffer* bound = kits::Cast<MTLBuffer>(buffer->second.object.get()); bound != nullptr && bound->contents() != nullptr)
                {
                    const NSUInteger offset = buffer->second.offset;
                    const NSUInteger available = offset < bound->length() ? (bound->length() - offset) / sizeof(float) : 0;
                    draw.vertexBuffer0.resize(std::min<NSUInteger>(available, 32));
                    std::memcpy(draw.vertexBuffer0.data(), static_cast<const uint8_t*>(bound->contents()) + offset, draw.vertexBuffer0.size() * sizeof(float));
                }
            draws.push_back(std::move(draw));
        }
    }
    std::lock_guard<std::mutex> lock(s_LibraryLogMutex);
    s_DrawLog.insert(s_DrawLog.end(), draws.begin(), draws.end());
}

std::vector<kits::metal::DrawRecord> kits::metal::DrawLog()
{
    std::lock_guard<std::mutex> lock(s_LibraryLogMutex);
    return s_DrawLog;
}
