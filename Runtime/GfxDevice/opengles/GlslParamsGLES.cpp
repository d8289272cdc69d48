// What a linked GLSL program reads, as the engine's parameter description, and the values the
// engine hands the program: into the uniform cache or into the uniform buffers of its blocks.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/ShaderSourceHelpers.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr GLsizei kMaxUniformNameLength = 1024;
constexpr int32_t kValueFloat = 0;
constexpr int32_t kValueInt = 1;
constexpr int32_t kValueBool = 2;
constexpr int32_t kValueUnsigned = 5;

struct ValueShapeGLES
{
    int32_t baseType;
    int32_t rows;
    int32_t columns;
};

// Base type, rows and columns of the GL value types; false for other types.
bool ValueShapeOf(GLenum type, ValueShapeGLES& shape)
{
    switch (type)
    {
        case GL_FLOAT: shape = {kValueFloat, 1, 1}; return true;
        case GL_FLOAT_VEC2: shape = {kValueFloat, 1, 2}; return true;
        case GL_FLOAT_VEC3: shape = {kValueFloat, 1, 3}; return true;
        case GL_FLOAT_VEC4: shape = {kValueFloat, 1, 4}; return true;
        case GL_INT: shape = {kValueInt, 1, 1}; return true;
        case GL_INT_VEC2: shape = {kValueInt, 1, 2}; return true;
        case GL_INT_VEC3: shape = {kValueInt, 1, 3}; return true;
        case GL_INT_VEC4: shape = {kValueInt, 1, 4}; return true;
        case GL_BOOL: shape = {kValueBool, 1, 1}; return true;
        case GL_BOOL_VEC2: shape = {kValueBool, 1, 2}; return true;
        case GL_BOOL_VEC3: shape = {kValueBool, 1, 3}; return true;
        case GL_BOOL_VEC4: shape = {kValueBool, 1, 4}; return true;
        case GL_UNSIGNED_INT: shape = {kValueUnsigned, 1, 1}; return true;
        case GL_UNSIGNED_INT_VEC2: shape = {kValueUnsigned, 1, 2}; return true;
        case GL_UNSIGNED_INT_VEC3: shape = {kValueUnsigned, 1, 3}; return true;
        case GL_UNSIGNED_INT_VEC4: shape = {kValueUnsigned, 1, 4}; return true;
        default: return false;
    }
}

// The float matrix types by columns and rows (GL_FLOAT_MAT4x3: four columns of three rows).
bool MatrixShapeOf(GLenum type, int32_t& rows, int32_t& columns)
{
    switch (type)
    {
        case GL_FLOAT_MAT2: rows = 2; columns = 2; return true;
        case GL_FLOAT_MAT3: rows = 3; columns = 3; return true;
        case GL_FLOAT_MAT4: rows = 4; columns = 4; return true;
        case GL_FLOAT_MAT2x3: rows = 3; columns = 2; return true;
        case GL_FLOAT_MAT2x4: rows = 4; columns = 2; return true;
        case GL_FLOAT_MAT3x2: rows = 2; columns = 3; return true;
        case GL_FLOAT_MAT3x4: rows = 4; columns = 3; return true;
        case GL_FLOAT_MAT4x2: rows = 2; columns = 4; return true;
        case GL_FLOAT_MAT4x3: rows = 3; columns = 4; return true;
        default: return false;
    }
}

bool IsImageType(GLenum type)
{
    switch (type)
    {
        case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_BUFFER: case GL_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_BUFFER: case GL_INT_IMAGE_2D_ARRAY:
        case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_BUFFER:
        case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
            return true;
        default:
            return false;
    }
}

bool IsBufferImageType(GLenum type)
{
    return type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
}

struct CounterEntryGLES
{
    basic_string name;
    int32_t binding;
    int32_t offset;
};

// A prepared element's bytes: 4 for floats, 16 for vectors, 64 for matrices.
uint32_t PreparedElementBytes(size_t position, const GpuProgramParameters& parameters, uint32_t floatCount, uint32_t vectorCount)
{
    (void)parameters;
    if (position < floatCount)
        return 4;
    return position < size_t(floatCount) + vectorCount ? 16 : 64;
}

uint32_t ReadWord(const uint8_t*& cursor)
{
    uint32_t word;
    std::memcpy(&word, cursor, sizeof(word));
    cursor += sizeof(word);
    return word;
}
}

void ReflectGLSLProgramParameters(uint32_t program, GpuProgramParameters& parameters, GpuProgramNameList* names, GlslInstancingRecordGLES* record)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool uniformBuffers = caps.gles.hasUniformBuffers;
    const bool compute = (caps.shaderCaps & kShaderCapsCompute) != 0;
    char name[kMaxUniformNameLength + 1];

    if (uniformBuffers)
    {
        parameters.GetConstantBuffers().clear();
        GLint blocks = 0;
        gGL->glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            gGL->glUniformBlockBinding(program, GLuint(i), GLuint(i));
            GLsizei length = 0;
            name[0] = '\0';
            gGL->glGetActiveUniformBlockName(program, GLuint(i), kMaxUniformNameLength, &length, name);
            name[std::clamp<GLsizei>(length, 0, kMaxUniformNameLength)] = '\0';
            GLint size = 0;
            gGL->glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            GpuProgramConstantBuffer& buffer = parameters.GetConstantBuffers().push_back();
            buffer = GpuProgramConstantBuffer();
            buffer.name = FastPropertyName(name);
            buffer.size = uint32_t(std::max(size, 0));
            buffer.bindIndex = i;
            buffer.kind = std::strncmp(name, "KestuInstancing", 15) == 0 ? kConstantBufferInstancing : kConstantBufferGathered;
        }
    }

    // Atomic-counter buffer bindings by buffer index.
    dynamic_array<int32_t> counterBindings(MemLabelIdentifier::TempAlloc);
    if (compute && gGL->glGetProgramInterfaceiv != nullptr)
    {
        GLint buffers = 0;
        gGL->glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &buffers);
        for (GLint i = 0; i < buffers; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            gGL->glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr, &binding);
            counterBindings.push_back(binding);
        }
    }

    std::map<int32_t, int32_t> uniformOfLocation;
    std::map<int32_t, int32_t> builtinUniformOfLocation;
    std::vector<CounterEntryGLES> counters;
    GLint uniforms = 0;
    gGL->glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    int32_t nextUnit = 0;
    for (GLint i = 0; i < uniforms; ++i)
    {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gGL->glGetActiveUniform(program, GLuint(i), kMaxUniformNameLength, &length, &size, &type, name);
        length = std::clamp<GLsizei>(length, 0, kMaxUniformNameLength);
        name[length] = '\0';
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        GLint location = gGL->glGetUniformLocation(program, name);
        GLint block = -1;
        if (location == -1 && uniformBuffers)
        {
            const GLuint index = GLuint(i);
            gGL->glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            gGL->glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            if (block < 0 && compute && gGL->glGetProgramResourceiv != nullptr)
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                gGL->glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 1, &property, 1, nullptr, &block);
            }
        }
        if (record != nullptr && block < 0 && location >= 0)
            uniformOfLocation[location] = i;

        basic_string structName(MemLabelIdentifier::TempAlloc), memberName(MemLabelIdentifier::TempAlloc), parseError(MemLabelIdentifier::TempAlloc);
        int32_t element = 0;
        if (ParseStructArrayParameterName(name, &structName, &memberName, &element, &parseError))
        {
            if (!IsGPUInstancingSupported())
                WarningStringMsg("GLSL: ignoring struct parameter '%s'.", name);
            else if (!parseError.empty())
                ErrorStringMsg("GLSL: %s. Ignoring.", parseError.c_str());
            else if (block < 0 || size_t(block) >= parameters.GetConstantBuffers().size())
                ErrorStringMsg("GLSL: struct parameter '%s' resides outside of a uniform block.", name);
            else
            {
                // The element size: the same member of element 1, less this offset.
                GpuProgramConstantBuffer& buffer = parameters.GetConstantBuffers()[size_t(block)];
                basic_string next(structName, MemLabelIdentifier::TempAlloc);
                next += "[1].";
                next += memberName;
                const char* nextName = next.c_str();
                GLuint nextIndex = GL_INVALID_INDEX;
                gGL->glGetUniformIndices(program, 1, &nextName, &nextIndex);
                GpuProgramStructParameter* found = nullptr;
                const FastPropertyName structId(structName.c_str());
                for (GpuProgramStructParameter& candidate : buffer.structs)
                    if (candidate.name == structId)
                        found = &candidate;
                if (element != 0)
                {
                    if (found == nullptr)
                    {
                        found = &buffer.structs.push_back();
                        *found = GpuProgramStructParameter();
                        found->name = structId;
                        found->index = -1;
                        found->structSize = -1;
                    }
                    found->arraySize = std::max(found->arraySize, element + 1);
                    continue;
                }
                if (nextIndex == GL_INVALID_INDEX)
                {
                    ErrorStringMsg("GLSL: Cannot determine the struct size for '%s'.", name);
                    continue;
                }
                GLint nextOffset = 0;
                gGL->glGetActiveUniformsiv(program, 1, &nextIndex, GL_UNIFORM_OFFSET, &nextOffset);
                if (found == nullptr)
                {
                    found = &buffer.structs.push_back();
                    *found = GpuProgramStructParameter();
                    found->name = structId;
                    found->arraySize = 1;
                    found->index = -1;
                    found->structSize = -1;
                }
                if (found->structSize == -1)
                    found->structSize = nextOffset - location;
                if (found->index == -1)
                    found->index = location;
                if (location < found->index)
                {
                    const int32_t shift = found->index - location;
                    for (GpuProgramStructMember& member : found->members)
                        member.offset += shift;
                    found->index = location;
                }
                ValueShapeGLES shape = {kValueFloat, 1, 1};
                int32_t rows = 1, columns = 1;
                if (MatrixShapeOf(type, rows, columns))
                    shape = {kValueFloat, rows, columns};
                else if (!ValueShapeOf(type, shape))
                    continue;
                GpuProgramStructMember& member = found->members.push_back();
                member = GpuProgramStructMember{FastPropertyName(memberName.c_str()), location - found->index, shape.baseType, uint8_t(shape.rows), uint8_t(shape.columns)};
            }
            continue;
        }

        // Vectorised matrices: "kxlate_mtx<rows>x<columns><name>", a vec4 array of columns.
        bool vectorized = false;
        int32_t matrixRows = 0, matrixColumns = 0;
        const char* uniformName = name;
        int32_t arraySize = size;
        basic_string trimmed(MemLabelIdentifier::TempAlloc);
        if (std::strncmp(name, kGlslMatrixPrefix, 10) == 0)
        {
            if (type != GL_FLOAT_VEC4)
            {
                ErrorStringMsg("GLSL: vectorised matrix '%s' has an invalid type", name);
                continue;
            }
            if (length < 13 || name[10] < '2' || name[10] > '4' || name[12] < '2' || name[12] > '4')
            {
                ErrorString("GLSL: Invalid matrix dimensions in shader!");
                continue;
            }
            matrixRows = name[10] - '0';
            matrixColumns = name[12] - '0';
            vectorized = true;
            arraySize = size / matrixColumns;
            trimmed.assign(name + 13, size_t(length - 13));
            if (arraySize <= 1 && trimmed.size() > 3)
            {
                const size_t bracket = trimmed.find('[');
                if (bracket != basic_string::npos)
                    trimmed.erase(bracket);
            }
            uniformName = trimmed.c_str();
        }
        const size_t uniformLength = std::strlen(uniformName);
        bool endsInZero = false;
        const bool isArray = vectorized ? arraySize > 1 : IsArrayUniformName(uniformName, uniformLength, size, &endsInZero);
        basic_string finalName(uniformName, MemLabelIdentifier::TempAlloc);
        if (!isArray)
        {
            arraySize = 0;
            if (std::strncmp(uniformName, kGlslShadowComparePrefix, 11) == 0)
                finalName.erase(0, 11);
        }
        else if (vectorized)
        {
            if (finalName.size() >= 3 && std::strcmp(finalName.c_str() + finalName.size() - 3, "[0]") == 0)
                finalName.erase(finalName.size() - 3);
        }
        else if (endsInZero)
            finalName.erase(finalName.size() - 3);
        else
        {
            ErrorStringMsg("GLSL: unsupported array parameter '%s'", uniformName);
            continue;
        }

        const char* parameterName = finalName.c_str();
        if (vectorized)
        {
            int32_t builtinSlot = -1;
            if (record != nullptr && block < 0 && BuiltinPropertyNameIndex::FindPerDrawMatrix(parameterName, &builtinSlot))
                record->builtins[builtinSlot] = i;
            parameters.AddShapedValueParam(parameterName, location, arraySize, kValueFloat, matrixRows, matrixColumns, block, -1, kGpuProgramValueMatrix | kGpuProgramValueVectorized, names);
            continue;
        }
        ValueShapeGLES shape;
        int32_t rows = 0, columns = 0;
        if (ValueShapeOf(type, shape))
        {
            parameters.AddValueParam(parameterName, location, arraySize, shape.baseType, shape.columns, block, -1, names);
            continue;
        }
        if (MatrixShapeOf(type, rows, columns))
        {
            int32_t builtinSlot = -1;
            if (record != nullptr && block < 0 && BuiltinPropertyNameIndex::FindPerDrawMatrix(parameterName, &builtinSlot))
                record->builtins[builtinSlot] = i;
            parameters.AddMatrixParam(parameterName, location, arraySize, kValueFloat, rows, columns, block, -1, names);
            continue;
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            if (!compute)
                continue;
            const size_t nameLength = finalName.size();
            if (nameLength >= 9 && std::strcmp(parameterName + nameLength - 8, "_counter") == 0)
            {
                const int32_t binding = block >= 0 && size_t(block) < counterBindings.size() ? counterBindings[size_t(block)] : -1;
                counters.push_back(CounterEntryGLES{basic_string(parameterName, nameLength - 8, MemLabelIdentifier::TempAlloc), binding, location});
            }
            continue;
        }
        const int32_t dimension = gGL->GetTranslate().GetSamplerDimension(type);
        if (dimension > 0)
        {
            const int32_t unit = nextUnit++;
            gGL->glUniform1i(location, unit);
            if (dimension == 7)
                parameters.AddBufferParam(parameterName, int32_t(uint32_t(unit) | 0x80000000u), names, -1, -1);
            else
                parameters.AddTextureParam(parameterName, unit, -1, TranslateGLES::IsMultisampleSampler(type), dimension, names);
            if (record != nullptr)
                record->samplers.push_back(i);
            continue;
        }
        if (IsImageType(type))
        {
            GLint unit = 0;
            gGL->glGetUniformiv(program, location, &unit);
            const int32_t word = IsBufferImageType(type) ? int32_t(uint32_t(unit) | 0x40000000u) : unit;
            parameters.AddUAVParam(parameterName, word, unit, names);
        }
    }

    // Storage buffers in binding order (placeholders where no block binds), then the counters no
    // block claimed.
    if (compute && gGL->glGetProgramInterfaceiv != nullptr)
    {
        GLint blocks = 0;
        gGL->glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        std::vector<CounterEntryGLES> table;
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            gGL->glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kMaxUniformNameLength, &length, name);
            name[std::clamp<GLsizei>(length, 0, kMaxUniformNameLength)] = '\0';
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            gGL->glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
            if (binding < 0 || binding > 1024)
                continue;
            if (table.size() <= size_t(binding))
                table.resize(size_t(binding) + 1, CounterEntryGLES{basic_string(MemLabelIdentifier::TempAlloc), 0x7FFFFFFF, -1});
            table[size_t(binding)].name = basic_string(name, MemLabelIdentifier::TempAlloc);
            table[size_t(binding)].binding = -1;
            table[size_t(binding)].offset = -1;
            for (size_t c = 0; c < counters.size(); ++c)
            {
                if (counters[c].name == table[size_t(binding)].name)
                {
                    table[size_t(binding)].binding = counters[c].binding;
                    table[size_t(binding)].offset = counters[c].offset;
                    counters.erase(counters.begin() + std::ptrdiff_t(c));
                    break;
                }
            }
        }
        for (size_t b = 0; b < table.size(); ++b)
        {
            const bool placeholder = table[b].binding == 0x7FFFFFFF;
            if (placeholder)
                parameters.AddBufferParam("", 0, nullptr, -1, -1);
            else
                parameters.AddBufferParam(table[b].name.c_str(), int32_t(b), names, table[b].binding, table[b].offset);
        }
        for (const CounterEntryGLES& counter : counters)
            parameters.AddBufferParam(counter.name.c_str(), -1, names, counter.binding, counter.offset);
    }

    parameters.MakeReady();
    if (record == nullptr)
        return;
    record->values.clear();
    for (const GpuProgramValueParameter& value : parameters.GetValueParams())
    {
        const auto found = uniformOfLocation.find(value.index);
        record->values.push_back(found != uniformOfLocation.end() ? found->second : -1);
    }
    for (int32_t slot = 0; slot < kBuiltinPerDrawMatrixCount; ++slot)
    {
        const BuiltinMatrixSlot& builtin = parameters.GetBuiltinMatrixSlot(slot);
        if (builtin.index < 0 || builtin.constantBufferSize != 0)
            continue;
        const auto found = uniformOfLocation.find(builtin.index);
        if (found != uniformOfLocation.end())
            record->builtins[slot] = found->second;
    }
}

void ResolveGlslVariantLocations(uint32_t program, uint32_t firstProgram, const GlslInstancingRecordGLES& record, GlslProgramVariant& variant)
{
    char name[kMaxUniformNameLength + 1];
    auto locationOf = [&](int32_t uniform) -> int32_t {
        if (uniform < 0)
            return -1;
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gGL->glGetActiveUniform(firstProgram, GLuint(uniform), kMaxUniformNameLength, &length, &size, &type, name);
        name[std::clamp<GLsizei>(length, 0, kMaxUniformNameLength)] = '\0';
        return gGL->glGetUniformLocation(program, name);
    };
    if (GetGraphicsCaps().gles.hasUniformBuffers)
    {
        GLint blocks = 0;
        gGL->glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
            gGL->glUniformBlockBinding(program, GLuint(i), GLuint(i));
    }
    variant.locations.clear();
    for (int32_t uniform : record.values)
        variant.locations.push_back(locationOf(uniform));
    for (int32_t slot = 0; slot < kBuiltinPerDrawMatrixCount; ++slot)
        variant.builtinLocations[slot] = locationOf(record.builtins[slot]);
    for (size_t unit = 0; unit < record.samplers.size(); ++unit)
    {
        const int32_t location = locationOf(record.samplers[unit]);
        if (location >= 0)
            gGL->glUniform1i(location, GLint(unit));
    }
}

const uint8_t* GlslGpuProgramGLES::ApplyValues(uint32_t applyStamp, const GpuProgramParameters& parameters, const uint8_t* values, UniformBufferListGLES& buffers, bool updateBindings)
{
    if (values == nullptr)
        return nullptr;
    const uint8_t* cursor = values;
    const bool built = !m_Variants.empty();
    // The globals: one value per element for one-column parameters, four per element for other
    // vectors, sixteen per matrix.
    const dynamic_array<GpuProgramValueParameter>& globals = parameters.GetValueParams();
    for (uint32_t word = ReadWord(cursor); word != kPreparedGroupTerminator; word = ReadWord(cursor))
    {
        const uint32_t slots = word >> 16;
        const size_t position = word & 0xFFFFu;
        const uint32_t elementBytes = PreparedElementBytes(position, parameters, parameters.GetFloatCount(), parameters.GetVectorCount());
        const uint8_t* data = cursor;
        cursor += size_t(slots) * elementBytes;
        if (!built || position >= globals.size() || position >= m_Uniforms.size())
            continue;
        const GlslUniformRecordGLES& record = m_Uniforms[position];
        const uint32_t perElement = uint32_t(record.rows) * record.columns;
        const uint32_t sourceFloats = elementBytes / 4;
        const uint32_t elements = std::min<uint32_t>(slots, uint32_t(std::max(1, record.arraySize)));
        // Most values are a vector or a matrix: packed on the stack, arrays in temporary memory.
        const size_t packedCount = size_t(elements) * perElement;
        float local[16];
        dynamic_array<float> heap(MemLabelIdentifier::TempAlloc);
        float* packed = local;
        if (packedCount > std::size(local))
        {
            heap.resize_uninitialized(packedCount);
            packed = heap.data();
        }
        for (uint32_t e = 0; e < elements; ++e)
            std::memcpy(packed + size_t(e) * perElement, data + size_t(e) * elementBytes, size_t(std::min(perElement, sourceFloats)) * sizeof(float));
        WriteUniform(uint32_t(position), packed, uint32_t(packedCount), applyStamp);
    }
    for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        const uint32_t entry = buffers.Find(UniformBufferListGLES::MakeKey(uint32_t(buffer.name.index), buffer.size));
        if (updateBindings && entry != UniformBufferListGLES::kNotFound)
            buffers.SetBinding(entry, buffer.bindIndex);
        for (uint32_t word = ReadWord(cursor); word != kPreparedGroupTerminator; word = ReadWord(cursor))
        {
            const uint32_t slots = word >> 16;
            const size_t position = word & 0xFFFFu;
            const uint32_t elementBytes = position < buffer.floatCount ? 4u : position < size_t(buffer.floatCount) + buffer.vectorCount ? 16u : 64u;
            const uint8_t* data = cursor;
            cursor += size_t(slots) * elementBytes;
            if (entry == UniformBufferListGLES::kNotFound || position >= buffer.values.size())
                continue;
            const GpuProgramValueParameter& value = buffer.values[position];
            const bool integer = value.valueType != kValueFloat;
            const bool array = value.arraySize > 0;
            const uint32_t elements = std::min<uint32_t>(slots, uint32_t(std::max(1, value.arraySize)));
            // Arrays take 16 bytes per element (64 per matrix); a single value its own size.
            const uint32_t stride = elementBytes == 64 ? 64u : array ? 16u : uint32_t(value.columns) * 4u;
            const uint32_t copied = std::min(stride, elementBytes);
            uint8_t bytes[64];
            for (uint32_t e = 0; e < elements; ++e)
            {
                std::memset(bytes, 0, sizeof(bytes));
                std::memcpy(bytes, data + size_t(e) * elementBytes, copied);
                if (integer)
                    ConvertGlslValuesToIntegers(bytes, copied / 4);
                WriteUniformBufferValueGLES(buffers, entry, uint32_t(value.index) + e * stride, bytes, stride);
            }
        }
    }
    return cursor;
}
