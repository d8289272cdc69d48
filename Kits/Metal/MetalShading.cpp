// The software GPU's shader runner (MetalShading.h): a preprocessor, a tokenizer, a parser that
// types every expression and emits register code as it reads, and the code's interpreter.
#include "Kits/Metal/MetalShading.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include "Kits/Metal/Metal.h"

namespace kits::metal::shading
{
namespace
{
// ---------------------------------------------------------------------------------------------
// Types

enum class Scalar : uint8_t
{
    Float,
    Int,
    UInt,
    Bool,
};

struct Type
{
    enum Kind : uint8_t
    {
        kVoid,
        kNumeric,
        kStruct,
        kTexture,
        kSampler,
    };
    Kind kind = kVoid;
    Scalar scalar = Scalar::Float;
    // Vectors have one column; matrices more (each column a vector of rows).
    uint8_t columns = 1;
    uint8_t rows = 1;
    // Bytes of one component in memory (half 2, char 1, ...).
    uint8_t componentBytes = 4;
    // Textures: 0 2D, 1 2D array, 2 cube, 3 cube array.
    uint8_t textureKind = 0;
    int32_t structIndex = -1;

    bool IsNumeric() const { return kind == kNumeric; }
    bool IsMatrix() const { return kind == kNumeric && columns > 1; }
    bool IsScalar() const { return kind == kNumeric && columns == 1 && rows == 1; }
    int32_t Components() const { return columns * rows; }
    // Registers a value takes: four a column.
    int32_t Registers() const { return kind == kNumeric ? 4 * columns : 0; }
    bool operator==(const Type& other) const
    {
        return kind == other.kind && scalar == other.scalar && columns == other.columns && rows == other.rows && structIndex == other.structIndex;
    }
};

Type Numeric(Scalar scalar, int32_t rows, int32_t columns = 1)
{
    Type type;
    type.kind = Type::kNumeric;
    type.scalar = scalar;
    type.rows = uint8_t(rows);
    type.columns = uint8_t(columns);
    type.componentBytes = scalar == Scalar::Bool ? 1 : 4;
    return type;
}

// Size and alignment in a constant buffer, as Metal lays members out.
uint32_t AlignmentOf(const Type& type);
uint32_t SizeOf(const Type& type);

struct Member
{
    std::string name;
    Type type;
    uint32_t arrayLength = 0;
    uint32_t offset = 0;
    int32_t attribute = -1;
    int32_t color = -1;
    bool position = false;
    std::string user;
};

struct Struct
{
    std::string name;
    std::vector<Member> members;
    uint32_t size = 0;
    uint32_t alignment = 1;
};

thread_local std::vector<Struct>* s_LayoutStructs = nullptr;

uint32_t VectorAlignment(uint32_t componentBytes, uint32_t rows)
{
    return componentBytes * (rows == 3 ? 4 : rows);
}

uint32_t AlignmentOf(const Type& type)
{
    if (type.kind == Type::kStruct)
        return s_LayoutStructs != nullptr ? (*s_LayoutStructs)[size_t(type.structIndex)].alignment : 4;
    return VectorAlignment(type.componentBytes, type.rows);
}

uint32_t SizeOf(const Type& type)
{
    if (type.kind == Type::kStruct)
        return s_LayoutStructs != nullptr ? (*s_LayoutStructs)[size_t(type.structIndex)].size : 0;
    return VectorAlignment(type.componentBytes, type.rows) * type.columns;
}

// ---------------------------------------------------------------------------------------------
// Code

enum Op : uint8_t
{
    kMov,
    kSwizzle,
    kBroadcast,
    kStoreSwizzle,
    kLoad,
    kConvert,
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,
    kNeg,
    kNot,
    kLess,
    kLessEqual,
    kGreater,
    kGreaterEqual,
    kEqual,
    kNotEqual,
    kAnd,
    kOr,
    kSelect,
    kMatrixVector,
    kVectorMatrix,
    kMatrixMatrix,
    kFunction,
    kDot,
    kLength,
    kNormalize,
    kCross,
    kDistance,
    kAny,
    kAll,
    kSample,
    kRead,
    kTextureSize,
    kJump,
    kJumpIfFalse,
    kDiscard,
    kReturn,
};

// Flags of element-wise operations: which operand is one value for every component, and integer
// division.
constexpr uint8_t kFlagAScalar = 1;
constexpr uint8_t kFlagBScalar = 2;
constexpr uint8_t kFlagCScalar = 4;
constexpr uint8_t kFlagInteger = 8;

enum Builtin : uint8_t
{
    kAbs,
    kMin,
    kMax,
    kClamp,
    kSaturate,
    kMix,
    kStep,
    kSmoothstep,
    kPow,
    kSqrt,
    kRsqrt,
    kExp,
    kExp2,
    kLog,
    kLog2,
    kSin,
    kCos,
    kTan,
    kAsin,
    kAcos,
    kAtan,
    kAtan2,
    kFloor,
    kCeil,
    kRound,
    kTrunc,
    kFract,
    kFmod,
    kSign,
    kFma,
};

struct Instruction
{
    Op op = kMov;
    uint8_t n = 1;
    uint8_t flags = 0;
    uint8_t aux = 0;
    int32_t dst = 0, a = -1, b = -1, c = -1;
    uint32_t imm = 0;
};

// A read of a constant-buffer value: where, its components' memory form and, for arrays, the
// element stride and count.
struct Load
{
    int32_t buffer = 0;
    uint32_t offset = 0;
    Scalar scalar = Scalar::Float;
    uint8_t componentBytes = 4;
    uint8_t rows = 1;
    uint8_t columns = 1;
    uint32_t columnStride = 0;
    uint32_t elementStride = 0;
    uint32_t arrayLength = 0;
};
} // namespace

struct Program
{
    std::vector<Instruction> code;
    std::vector<Load> loads;
    std::vector<SamplerSettings> samplers;
    std::vector<float> registers;
    std::vector<Slot> inputs;
    std::vector<Slot> outputs;
    bool discards = false;
    // The instructions the neighbours of a fragment run (those that make sample coordinates),
    // and the inputs they read.
    std::vector<uint8_t> helper;
    std::vector<uint8_t> helperInputs;
    bool needsHelpers = false;
    // Whether the code branches (so that it runs one lane at a time).
    bool branches = false;
};

namespace
{
// ---------------------------------------------------------------------------------------------
// Preprocessing and tokens

struct Token
{
    enum Kind : uint8_t
    {
        kEnd,
        kIdentifier,
        kNumber,
        kPunct,
    };
    Kind kind = kEnd;
    std::string text;
    double number = 0;
    bool integer = false;
    bool unsignedSuffix = false;
    int32_t line = 0;
};

bool IsIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// #if expressions: defined(X), defined X, numbers, names (their value, 0 when undefined), !, &&,
// ||, ==, != and parentheses.
class ConditionReader
{
public:
    ConditionReader(const std::string& text, const std::map<std::string, std::string>& defines) : m_Text(text), m_Defines(defines) {}
    bool Read(long& value)
    {
        if (!Or(value))
            return false;
        Skip();
        return m_At == m_Text.size();
    }

private:
    void Skip()
    {
        while (m_At < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[m_At])))
            ++m_At;
    }
    bool Take(const char* what)
    {
        Skip();
        const size_t length = std::strlen(what);
        if (m_Text.compare(m_At, length, what) != 0)
            return false;
        m_At += length;
        return true;
    }
    std::string Name()
    {
        Skip();
        const size_t start = m_At;
        while (m_At < m_Text.size() && IsIdentifierChar(m_Text[m_At]))
            ++m_At;
        return m_Text.substr(start, m_At - start);
    }
    bool Or(long& value)
    {
        if (!And(value))
            return false;
        while (Take("||"))
        {
            long other = 0;
            if (!And(other))
                return false;
            value = value != 0 || other != 0;
        }
        return true;
    }
    bool And(long& value)
    {
        if (!Compare(value))
            return false;
        while (Take("&&"))
        {
            long other = 0;
            if (!Compare(other))
                return false;
            value = value != 0 && other != 0;
        }
        return true;
    }
    bool Compare(long& value)
    {
        if (!Unary(value))
            return false;
        for (;;)
        {
            const bool equal = Take("==");
            if (!equal && !Take("!="))
                return true;
            long other = 0;
            if (!Unary(other))
                return false;
            value = equal ? value == other : value != other;
        }
    }
    bool Unary(long& value)
    {
        if (Take("!"))
        {
            if (!Unary(value))
                return false;
            value = value == 0;
            return true;
        }
        if (Take("("))
            return Or(value) && Take(")");
        Skip();
        if (m_At < m_Text.size() && std::isdigit(static_cast<unsigned char>(m_Text[m_At])))
        {
            value = std::strtol(m_Text.c_str() + m_At, nullptr, 0);
            while (m_At < m_Text.size() && IsIdentifierChar(m_Text[m_At]))
                ++m_At;
            return true;
        }
        const std::string name = Name();
        if (name.empty())
            return false;
        if (name == "defined")
        {
            const bool parenthesised = Take("(");
            const std::string tested = Name();
            if (tested.empty() || (parenthesised && !Take(")")))
                return false;
            value = m_Defines.count(tested) != 0;
            return true;
        }
        const auto found = m_Defines.find(name);
        value = found != m_Defines.end() ? std::strtol(found->second.c_str(), nullptr, 0) : 0;
        return true;
    }

    const std::string& m_Text;
    const std::map<std::string, std::string>& m_Defines;
    size_t m_At = 0;
};

// The source's lines with the preprocessor's directives carried out (inactive lines become
// empty, so line numbers stay), and its object-like macros.
bool Preprocess(const std::string& source, std::string& out, std::map<std::string, std::string>& defines, std::string& failure)
{
    struct Level
    {
        bool active;
        bool taken;
        bool parentActive;
    };
    std::vector<Level> levels;
    size_t lineStart = 0;
    int32_t line = 1;
    bool inComment = false;
    while (lineStart <= source.size())
    {
        size_t lineEnd = source.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = source.size();
        std::string text = source.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const bool active = levels.empty() || levels.back().active;
        size_t first = text.find_first_not_of(" \t\r");
        if (!inComment && first != std::string::npos && text[first] == '#')
        {
            std::string directive = text.substr(first + 1);
            const size_t space = directive.find_first_not_of(" \t");
            directive = space == std::string::npos ? std::string() : directive.substr(space);
            size_t nameEnd = 0;
            while (nameEnd < directive.size() && IsIdentifierChar(directive[nameEnd]))
                ++nameEnd;
            const std::string name = directive.substr(0, nameEnd);
            std::string rest = directive.substr(nameEnd);
            if (const size_t comment = rest.find("//"); comment != std::string::npos)
                rest.resize(comment);
            const size_t restStart = rest.find_first_not_of(" \t\r");
            rest = restStart == std::string::npos ? std::string() : rest.substr(restStart);
            while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
                rest.pop_back();
            auto condition = [&](long& value) {
                if (name == "ifdef" || name == "ifndef")
                {
                    value = defines.count(rest) != 0;
                    if (name == "ifndef")
                        value = !value;
                    return true;
                }
                return ConditionReader(rest, defines).Read(value);
            };
            if (name == "if" || name == "ifdef" || name == "ifndef")
            {
                long value = 0;
                if (active && !condition(value))
                {
                    failure = "line " + std::to_string(line) + ": an #" + name + " it cannot read";
                    return false;
                }
                levels.push_back({active && value != 0, value != 0, active});
            }
            else if (name == "elif")
            {
                if (levels.empty())
                {
                    failure = "line " + std::to_string(line) + ": #elif without #if";
                    return false;
                }
                Level& level = levels.back();
                long value = 0;
                if (level.parentActive && !level.taken && !condition(value))
                {
                    failure = "line " + std::to_string(line) + ": an #elif it cannot read";
                    return false;
                }
                level.active = level.parentActive && !level.taken && value != 0;
                level.taken = level.taken || value != 0;
            }
            else if (name == "else")
            {
                if (levels.empty())
                {
                    failure = "line " + std::to_string(line) + ": #else without #if";
                    return false;
                }
                Level& level = levels.back();
                level.active = level.parentActive && !level.taken;
                level.taken = true;
            }
            else if (name == "endif")
            {
                if (levels.empty())
                {
                    failure = "line " + std::to_string(line) + ": #endif without #if";
                    return false;
                }
                levels.pop_back();
            }
            else if (active && name == "define")
            {
                size_t macroEnd = 0;
                while (macroEnd < rest.size() && IsIdentifierChar(rest[macroEnd]))
                    ++macroEnd;
                if (macroEnd == 0 || (macroEnd < rest.size() && rest[macroEnd] == '('))
                {
                    failure = "line " + std::to_string(line) + ": a macro with parameters";
                    return false;
                }
                std::string value = rest.substr(macroEnd);
                const size_t valueStart = value.find_first_not_of(" \t");
                defines[rest.substr(0, macroEnd)] = valueStart == std::string::npos ? std::string() : value.substr(valueStart);
            }
            else if (active && name == "undef")
                defines.erase(rest);
            else if (active && name != "include" && name != "pragma" && name != "warning" && name != "error" && name != "line")
            {
                failure = "line " + std::to_string(line) + ": the directive #" + name;
                return false;
            }
            out += "\n";
            ++line;
            continue;
        }
        // Block comments may run over lines; they are kept for the tokenizer, which skips them.
        for (size_t i = 0; i + 1 < text.size(); ++i)
        {
            if (!inComment && text[i] == '/' && text[i + 1] == '/')
                break;
            if (!inComment && text[i] == '/' && text[i + 1] == '*')
                inComment = true, ++i;
            else if (inComment && text[i] == '*' && text[i + 1] == '/')
                inComment = false, ++i;
        }
        out += active ? text + "\n" : "\n";
        ++line;
    }
    if (!levels.empty())
    {
        failure = "an #if without #endif";
        return false;
    }
    return true;
}

bool Tokenize(const std::string& text, const std::map<std::string, std::string>& defines, std::vector<Token>& tokens, std::string& failure, int32_t depth = 0)
{
    static const char* const kPuncts[] = {"<<=", ">>=", "::", "<=", ">=", "==", "!=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "++", "--", "->", "<<", ">>"};
    int32_t line = 1;
    size_t at = 0;
    while (at < text.size())
    {
        const char c = text[at];
        if (c == '\n')
        {
            ++line;
            ++at;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++at;
            continue;
        }
        if (c == '/' && at + 1 < text.size() && text[at + 1] == '/')
        {
            while (at < text.size() && text[at] != '\n')
                ++at;
            continue;
        }
        if (c == '/' && at + 1 < text.size() && text[at + 1] == '*')
        {
            const size_t end = text.find("*/", at + 2);
            for (size_t i = at; i < (end == std::string::npos ? text.size() : end); ++i)
                line += text[i] == '\n';
            at = end == std::string::npos ? text.size() : end + 2;
            continue;
        }
        Token token;
        token.line = line;
        if (IsIdentifierStart(c))
        {
            const size_t start = at;
            while (at < text.size() && IsIdentifierChar(text[at]))
                ++at;
            token.kind = Token::kIdentifier;
            token.text = text.substr(start, at - start);
            const auto macro = defines.find(token.text);
            if (macro != defines.end() && !macro->second.empty())
            {
                if (depth > 8)
                {
                    failure = "macros nested too deep";
                    return false;
                }
                std::vector<Token> expanded;
                if (!Tokenize(macro->second, defines, expanded, failure, depth + 1))
                    return false;
                expanded.pop_back();
                for (Token& inner : expanded)
                    inner.line = line;
                tokens.insert(tokens.end(), expanded.begin(), expanded.end());
                continue;
            }
            tokens.push_back(std::move(token));
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))))
        {
            const char* begin = text.c_str() + at;
            char* end = nullptr;
            const bool hex = c == '0' && at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X');
            token.kind = Token::kNumber;
            if (hex)
            {
                token.number = double(std::strtoull(begin, &end, 16));
                token.integer = true;
            }
            else
            {
                token.number = std::strtod(begin, &end);
                const std::string digits(begin, size_t(end - begin));
                token.integer = digits.find_first_of(".eE") == std::string::npos;
            }
            at += size_t(end - begin);
            // Suffixes: f and h make a float; u an unsigned integer.
            while (at < text.size() && IsIdentifierChar(text[at]))
            {
                const char suffix = char(std::tolower(static_cast<unsigned char>(text[at])));
                if (suffix == 'f' || suffix == 'h')
                    token.integer = false;
                else if (suffix == 'u')
                    token.unsignedSuffix = true;
                else if (suffix != 'l')
                {
                    failure = "line " + std::to_string(line) + ": the number suffix '" + std::string(1, text[at]) + "'";
                    return false;
                }
                ++at;
            }
            tokens.push_back(std::move(token));
            continue;
        }
        token.kind = Token::kPunct;
        for (const char* punct : kPuncts)
        {
            const size_t length = std::strlen(punct);
            if (text.compare(at, length, punct) == 0)
            {
                token.text = punct;
                break;
            }
        }
        if (token.text.empty())
            token.text = std::string(1, c);
        at += token.text.size();
        tokens.push_back(std::move(token));
    }
    tokens.push_back(Token{Token::kEnd, "", 0, false, false, line});
    return true;
}

// ---------------------------------------------------------------------------------------------
// The parser and code generator

// Thrown inside the compiler only; Compile catches it and reports the reason.
struct CompileError
{
    std::string reason;
};

// What an expression gives: a value in registers (possibly a swizzle of one, possibly one that
// may be assigned to), a constant-buffer value not yet read, a struct variable, a texture or a
// sampler.
struct Operand
{
    enum Where : uint8_t
    {
        kRegisters,
        kConstant,
        kStructVariable,
        kTexture,
        kSampler,
    };
    Where where = kRegisters;
    Type type;
    int32_t reg = -1;
    // A swizzle over reg: the source component of each of type.rows components.
    uint8_t swizzle[4] = {0, 1, 2, 3};
    bool swizzled = false;
    bool assignable = false;
    // A register value only this operand refers to (an operation's result), which an
    // assignment may take over.
    bool temporary = false;
    // Constant: the read (buffer, offset) and, for arrays, the element count (0 none).
    Load load;
    // Struct variables: the registers of each member (matrices as columns), by member index.
    std::vector<int32_t> members;
    // Textures and samplers: the binding index; constexpr samplers are numbered from 1000.
    int32_t binding = -1;
};

constexpr int32_t kConstSamplerBase = 1000;

struct HelperFunction
{
    std::string name;
    size_t returnTypeToken = 0;
    size_t parametersToken = 0;
    size_t bodyToken = 0;
};
} // namespace

class Compiler
{
public:
    Compiler(std::vector<Token> tokens) : m_Tokens(std::move(tokens)) {}

    std::shared_ptr<const Function> Compile(const std::string& entry)
    {
        s_LayoutStructs = &m_Structs;
        ReadTopLevel();
        const auto found = m_Entries.find(entry);
        if (found == m_Entries.end())
            Fail("no function " + entry);
        std::shared_ptr<Function> function(new Function());
        function->m_Program = std::make_unique<Program>();
        m_Program = function->m_Program.get();
        CompileEntry(found->second);
        m_Program->registers.resize(size_t(m_RegisterCount), 0.0f);
        for (const auto& [reg, value] : m_Constants)
            m_Program->registers[size_t(reg)] = value;
        MarkNeighbourCode();
        s_LayoutStructs = nullptr;
        return function;
    }

    // What each instruction writes and reads, as register ranges.
    struct Ranges
    {
        int32_t writeStart = 0, writeCount = 0;
        std::pair<int32_t, int32_t> reads[3] = {{-1, 0}, {-1, 0}, {-1, 0}};
    };
    static Ranges RangesOf(const Instruction& in, const Program& program)
    {
        Ranges ranges;
        const int32_t n = in.n;
        const auto width = [&](uint8_t flag) { return (in.flags & flag) != 0 ? 1 : n; };
        ranges.writeStart = in.dst;
        ranges.writeCount = n;
        switch (in.op)
        {
            case kMov:
            case kConvert:
            case kNeg:
            case kNot:
            case kNormalize: ranges.reads[0] = {in.a, n}; break;
            case kSwizzle: ranges.reads[0] = {in.a, 4}; break;
            case kBroadcast: ranges.reads[0] = {in.a, 1}; break;
            case kStoreSwizzle:
                ranges.writeCount = 4;
                ranges.reads[0] = {in.a, n};
                break;
            case kLoad:
                ranges.writeCount = 4 * program.loads[in.imm].columns;
                ranges.reads[0] = {in.a, in.a >= 0 ? 1 : 0};
                break;
            case kSelect:
                ranges.reads[2] = {in.c, width(kFlagCScalar)};
                [[fallthrough]];
            case kAdd:
            case kSub:
            case kMul:
            case kDiv:
            case kMod:
            case kLess:
            case kLessEqual:
            case kGreater:
            case kGreaterEqual:
            case kEqual:
            case kNotEqual:
            case kAnd:
            case kOr:
                ranges.reads[0] = {in.a, in.op == kSelect ? n : width(kFlagAScalar)};
                ranges.reads[1] = {in.b, in.op == kSelect ? n : width(kFlagBScalar)};
                break;
            case kMatrixVector:
                ranges.reads[0] = {in.a, 4 * in.aux};
                ranges.reads[1] = {in.b, in.aux};
                break;
            case kVectorMatrix:
                ranges.writeCount = in.aux;
                ranges.reads[0] = {in.a, n};
                ranges.reads[1] = {in.b, 4 * in.aux};
                break;
            case kMatrixMatrix:
                ranges.writeCount = 4 * int32_t(in.imm);
                ranges.reads[0] = {in.a, 4 * in.aux};
                ranges.reads[1] = {in.b, 4 * int32_t(in.imm)};
                break;
            case kFunction:
                ranges.reads[0] = {in.a, width(1)};
                ranges.reads[1] = {in.b, in.b >= 0 ? width(2) : 0};
                ranges.reads[2] = {in.c, in.c >= 0 ? width(4) : 0};
                break;
            case kDot:
            case kDistance:
            case kCross:
                ranges.writeCount = in.op == kCross ? 3 : 1;
                ranges.reads[0] = {in.a, n};
                ranges.reads[1] = {in.b, n};
                break;
            case kLength:
            case kAny:
            case kAll:
                ranges.writeCount = 1;
                ranges.reads[0] = {in.a, n};
                break;
            case kSample:
            case kRead:
                ranges.writeCount = 4;
                ranges.reads[0] = {in.a, in.op == kSample && (in.flags >> 2) >= 2 ? 3 : 2};
                ranges.reads[1] = {in.b, in.b >= 0 ? 1 : 0};
                ranges.reads[2] = {in.c, in.c >= 0 ? 1 : 0};
                break;
            case kTextureSize:
                ranges.writeCount = 1;
                ranges.reads[0] = {in.b, in.b >= 0 ? 1 : 0};
                break;
            default:
                ranges.writeCount = 0;
                break;
        }
        return ranges;
    }

    // Marks, from the samples' coordinates back, the code whose results they use (loops make it
    // run until nothing changes) and the inputs it reads.
    void MarkNeighbourCode()
    {
        Program& program = *m_Program;
        for (const Instruction& in : program.code)
            program.branches = program.branches || in.op == kJump || in.op == kJumpIfFalse;
        std::vector<uint8_t> needed(program.registers.size(), 0);
        program.helper.assign(program.code.size(), 0);
        for (const Instruction& in : program.code)
            if (in.op == kSample)
            {
                for (int32_t i = 0; i < ((in.flags >> 2) >= 2 ? 3 : 2); ++i)
                    needed[size_t(in.a + i)] = 1;
                program.needsHelpers = true;
            }
        if (!program.needsHelpers)
        {
            program.helperInputs.assign(program.inputs.size(), 0);
            return;
        }
        for (bool changed = true; changed;)
        {
            changed = false;
            for (size_t i = program.code.size(); i-- > 0;)
            {
                if (program.helper[i] != 0)
                    continue;
                const Ranges ranges = RangesOf(program.code[i], program);
                bool writesNeeded = false;
                for (int32_t r = 0; r < ranges.writeCount && !writesNeeded; ++r)
                    writesNeeded = size_t(ranges.writeStart + r) < needed.size() && needed[size_t(ranges.writeStart + r)] != 0;
                if (!writesNeeded)
                    continue;
                program.helper[i] = 1;
                changed = true;
                for (const auto& [start, count] : ranges.reads)
                    for (int32_t r = 0; start >= 0 && r < count; ++r)
                        if (size_t(start + r) < needed.size())
                            needed[size_t(start + r)] = 1;
            }
        }
        for (const Slot& input : program.inputs)
        {
            bool read = false;
            for (int32_t r = 0; r < input.components && !read; ++r)
                read = needed[size_t(input.reg + r)] != 0;
            program.helperInputs.push_back(read ? 1 : 0);
        }
    }

    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw CompileError{"line " + std::to_string(Peek().line) + ": " + reason};
    }

private:
    // Tokens

    const Token& Peek(size_t ahead = 0) const { return m_Tokens[std::min(m_At + ahead, m_Tokens.size() - 1)]; }
    bool Is(const char* text, size_t ahead = 0) const
    {
        const Token& token = Peek(ahead);
        return token.kind != Token::kEnd && token.kind != Token::kNumber && token.text == text;
    }
    bool Accept(const char* text)
    {
        if (!Is(text))
            return false;
        ++m_At;
        return true;
    }
    void Expect(const char* text)
    {
        if (!Accept(text))
            Fail(std::string("'") + text + "' expected, not '" + Peek().text + "'");
    }
    std::string Identifier()
    {
        if (Peek().kind != Token::kIdentifier)
            Fail("a name expected, not '" + Peek().text + "'");
        return m_Tokens[m_At++].text;
    }
    // Skips a balanced group that starts at an opening token.
    void SkipGroup(const char* open, const char* close)
    {
        int32_t depth = 0;
        do
        {
            if (Peek().kind == Token::kEnd)
                Fail(std::string("an unclosed '") + open + "'");
            if (Is(open))
                ++depth;
            else if (Is(close))
                --depth;
            ++m_At;
        } while (depth > 0);
    }

    // Attributes: [[name(argument)]] groups, read into the member or parameter they follow.
    struct Attributes
    {
        int32_t attribute = -1;
        int32_t buffer = -1;
        int32_t texture = -1;
        int32_t sampler = -1;
        int32_t color = -1;
        bool position = false;
        bool stageIn = false;
        bool vertexID = false;
        bool instanceID = false;
        bool frontFacing = false;
        bool other = false;
        std::string user;
    };
    Attributes ReadAttributes()
    {
        Attributes attributes;
        while (Is("[") && Is("[", 1))
        {
            m_At += 2;
            for (;;)
            {
                const std::string name = Identifier();
                int32_t number = -1;
                std::string word;
                if (Accept("("))
                {
                    if (Peek().kind == Token::kNumber)
                        number = int32_t(m_Tokens[m_At++].number);
                    else if (Peek().kind == Token::kIdentifier)
                        word = Identifier();
                    while (!Accept(")"))
                    {
                        if (Peek().kind == Token::kEnd)
                            Fail("an unclosed attribute");
                        ++m_At;
                    }
                }
                if (name == "attribute")
                    attributes.attribute = number;
                else if (name == "buffer")
                    attributes.buffer = number;
                else if (name == "texture")
                    attributes.texture = number;
                else if (name == "sampler")
                    attributes.sampler = number;
                else if (name == "color")
                    attributes.color = number;
                else if (name == "position")
                    attributes.position = true;
                else if (name == "stage_in")
                    attributes.stageIn = true;
                else if (name == "vertex_id")
                    attributes.vertexID = true;
                else if (name == "instance_id")
                    attributes.instanceID = true;
                else if (name == "front_facing")
                    attributes.frontFacing = true;
                else if (name == "user")
                    attributes.user = word;
                else if (name != "flat" && name != "center_perspective" && name != "center_no_perspective" && name != "function_constant")
                    attributes.other = true;
                if (!Accept(","))
                    break;
            }
            Expect("]");
            Expect("]");
        }
        return attributes;
    }

    // Types

    bool IsTypeName(size_t ahead = 0) const
    {
        Type type;
        size_t at = m_At + ahead;
        return TypeAt(at, type);
    }
    // Reads a type name at the position (without qualifiers); false when the token is none.
    bool TypeAt(size_t& at, Type& type) const
    {
        if (at >= m_Tokens.size() || m_Tokens[at].kind != Token::kIdentifier)
            return false;
        std::string name = m_Tokens[at].text;
        if (name == "metal" && at + 2 < m_Tokens.size() && m_Tokens[at + 1].text == "::")
        {
            at += 2;
            name = m_Tokens[at].text;
        }
        if (name == "void")
        {
            type = Type();
            ++at;
            return true;
        }
        if (name == "sampler")
        {
            type = Type();
            type.kind = Type::kSampler;
            ++at;
            return true;
        }
        for (size_t i = 0; i < m_Structs.size(); ++i)
            if (m_Structs[i].name == name)
            {
                type = Type();
                type.kind = Type::kStruct;
                type.structIndex = int32_t(i);
                ++at;
                return true;
            }
        static const struct
        {
            const char* name;
            Scalar scalar;
            uint8_t bytes;
        } kScalars[] = {{"float", Scalar::Float, 4}, {"half", Scalar::Float, 2}, {"int", Scalar::Int, 4},   {"uint", Scalar::UInt, 4},
                        {"short", Scalar::Int, 2},   {"ushort", Scalar::UInt, 2}, {"char", Scalar::Int, 1}, {"uchar", Scalar::UInt, 1},
                        {"bool", Scalar::Bool, 1}};
        for (const auto& scalar : kScalars)
        {
            const size_t length = std::strlen(scalar.name);
            if (name.compare(0, length, scalar.name) != 0)
                continue;
            const std::string rest = name.substr(length);
            int32_t rows = 1, columns = 1;
            if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '4')
                rows = rest[0] - '0';
            else if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '2' && rest[0] <= '4' && rest[2] >= '2' && rest[2] <= '4' && scalar.scalar == Scalar::Float)
                columns = rest[0] - '0', rows = rest[2] - '0';
            else if (!rest.empty())
                continue;
            type = Numeric(scalar.scalar, rows, columns);
            type.componentBytes = scalar.bytes;
            ++at;
            return true;
        }
        static const char* const kTextureKinds[] = {"texture2d", "texture2d_array", "texturecube", "texturecube_array"};
        const auto kind = std::find(std::begin(kTextureKinds), std::end(kTextureKinds), name);
        // A depth texture reads as a 2D one whose first channel is the depth.
        const bool depth = name == "depth2d";
        if ((kind != std::end(kTextureKinds) || depth) && at + 1 < m_Tokens.size() && m_Tokens[at + 1].text == "<")
        {
            type = Type();
            type.kind = Type::kTexture;
            type.textureKind = depth ? uint8_t(0) : uint8_t(kind - std::begin(kTextureKinds));
            at += 2;
            int32_t depth = 1;
            while (at < m_Tokens.size() && depth > 0)
            {
                if (m_Tokens[at].text == "<")
                    ++depth;
                else if (m_Tokens[at].text == ">")
                    --depth;
                else if (m_Tokens[at].text == ">>")
                    depth -= 2;
                ++at;
            }
            return depth <= 0;
        }
        return false;
    }
    Type ReadType()
    {
        while (Accept("const") || Accept("constant") || Accept("thread") || Accept("device") || Accept("constexpr") || Accept("static") || Accept("inline"))
        {
        }
        Type type;
        if (!TypeAt(m_At, type))
            Fail("the type '" + Peek().text + "'");
        return type;
    }

    // Top level

    void ReadTopLevel()
    {
        while (Peek().kind != Token::kEnd)
        {
            if (Accept(";"))
                continue;
            if (Accept("using"))
            {
                while (!Accept(";"))
                {
                    if (Peek().kind == Token::kEnd)
                        Fail("an unfinished 'using'");
                    ++m_At;
                }
                continue;
            }
            if (Is("struct"))
            {
                ReadStruct();
                continue;
            }
            // A function: [[patch(...)]] and qualifiers, the type, the name, its parameters, its body.
            const Attributes prefix = ReadAttributes();
            (void)prefix;
            bool entry = false;
            while (Is("vertex") || Is("fragment") || Is("kernel") || Is("static") || Is("inline"))
            {
                entry = entry || (!Is("static") && !Is("inline"));
                ++m_At;
            }
            const size_t typeToken = m_At;
            ReadType();
            ReadAttributes();
            const std::string name = Identifier();
            if (!Is("("))
                Fail("only functions and structs are read at the top level ('" + name + "')");
            HelperFunction function{name, typeToken, m_At, 0};
            SkipGroup("(", ")");
            ReadAttributes();
            if (!Is("{"))
                Fail("a function without a body ('" + name + "')");
            function.bodyToken = m_At;
            SkipGroup("{", "}");
            (entry ? m_Entries : m_Helpers)[name] = function;
        }
    }

    void ReadStruct()
    {
        Expect("struct");
        Struct record;
        record.name = Identifier();
        Expect("{");
        uint32_t offset = 0;
        while (!Accept("}"))
        {
            const Type type = ReadType();
            for (;;)
            {
                Member member;
                member.type = type;
                member.name = Identifier();
                if (Is("[") && !Is("[", 1))
                {
                    ++m_At;
                    if (Peek().kind != Token::kNumber)
                        Fail("an array length that is not a number");
                    member.arrayLength = uint32_t(m_Tokens[m_At++].number);
                    Expect("]");
                }
                const Attributes attributes = ReadAttributes();
                member.attribute = attributes.attribute;
                member.color = attributes.color;
                member.position = attributes.position;
                member.user = attributes.user;
                if (type.kind != Type::kNumeric && type.kind != Type::kStruct)
                    Fail("the member " + member.name + " of " + record.name + " is neither numeric nor a struct");
                const uint32_t alignment = AlignmentOf(type);
                offset = (offset + alignment - 1) / alignment * alignment;
                member.offset = offset;
                const uint32_t size = (SizeOf(type) + alignment - 1) / alignment * alignment;
                offset += size * std::max(member.arrayLength, 1u);
                record.alignment = std::max(record.alignment, alignment);
                record.members.push_back(member);
                if (!Accept(","))
                    break;
            }
            Expect(";");
        }
        Accept(";");
        record.size = (offset + record.alignment - 1) / record.alignment * record.alignment;
        m_Structs.push_back(std::move(record));
    }

    // Registers

    int32_t Allocate(int32_t count)
    {
        const int32_t reg = m_RegisterCount;
        m_RegisterCount += std::max(count, 1);
        if (m_RegisterCount > 1 << 16)
            Fail("too many registers");
        return reg;
    }
    int32_t Temporary(const Type& type) { return Allocate(type.Registers()); }
    int32_t Constant(float value)
    {
        const auto found = m_ConstantRegisters.find(value);
        if (found != m_ConstantRegisters.end() && !std::signbit(value))
            return found->second;
        const int32_t reg = Allocate(4);
        for (int32_t i = 0; i < 4; ++i)
            m_Constants.emplace_back(reg + i, value);
        m_ConstantRegisters[value] = reg;
        return reg;
    }
    size_t Emit(const Instruction& instruction)
    {
        m_Program->code.push_back(instruction);
        return m_Program->code.size() - 1;
    }
    void Patch(size_t jump) { m_Program->code[jump].imm = uint32_t(m_Program->code.size()); }

    // A struct variable's member registers (nested structs are not read).
    Operand StructVariable(const Type& type)
    {
        Operand operand;
        operand.where = Operand::kStructVariable;
        operand.type = type;
        for (const Member& member : m_Structs[size_t(type.structIndex)].members)
        {
            if (member.type.kind != Type::kNumeric || member.arrayLength != 0)
                Fail("a struct variable of " + m_Structs[size_t(type.structIndex)].name + " with a member " + member.name + " it cannot hold");
            operand.members.push_back(Temporary(member.type));
        }
        return operand;
    }

    // The operand's value in registers of its own type, without swizzle (read from a constant
    // buffer when it is one).
    int32_t Value(const Operand& operand)
    {
        if (operand.where == Operand::kConstant)
        {
            if (!operand.type.IsNumeric() || operand.load.arrayLength != 0)
                Fail("a constant-buffer value used whole that is no number");
            const int32_t reg = Temporary(operand.type);
            Load load = operand.load;
            m_Program->loads.push_back(load);
            Instruction instruction{kLoad};
            instruction.dst = reg;
            instruction.imm = uint32_t(m_Program->loads.size() - 1);
            Emit(instruction);
            return reg;
        }
        if (operand.where != Operand::kRegisters || !operand.type.IsNumeric())
            Fail("a value that is no number");
        if (!operand.swizzled)
            return operand.reg;
        // One component, or the leading ones in order, are read where they are.
        bool prefix = true;
        for (int32_t i = 0; i < operand.type.rows; ++i)
            prefix = prefix && operand.swizzle[i] == i;
        if (prefix)
            return operand.reg;
        if (operand.type.rows == 1)
            return operand.reg + operand.swizzle[0];
        const int32_t reg = Temporary(operand.type);
        Instruction instruction{kSwizzle, uint8_t(operand.type.rows)};
        instruction.dst = reg;
        instruction.a = operand.reg;
        for (int32_t i = 0; i < operand.type.rows; ++i)
            instruction.imm |= uint32_t(operand.swizzle[i]) << (2 * i);
        Emit(instruction);
        return reg;
    }
    Operand Fresh(const Type& type, int32_t reg)
    {
        Operand operand = InRegisters(type, reg);
        operand.temporary = true;
        return operand;
    }
    // Makes the last instruction, which wrote the fresh register, write the target instead, when
    // all it writes fits in the registers the target has (capacity, from the target on).
    bool Retarget(int32_t fresh, int32_t target, int32_t capacity)
    {
        if (m_Program->code.empty())
            return false;
        Instruction& last = m_Program->code.back();
        if (last.dst != fresh || last.op == kJump || last.op == kJumpIfFalse || last.op == kDiscard || last.op == kReturn || last.op == kStoreSwizzle ||
            RangesOf(last, *m_Program).writeCount > capacity)
            return false;
        last.dst = target;
        return true;
    }
    Operand InRegisters(const Type& type, int32_t reg)
    {
        Operand operand;
        operand.type = type;
        operand.reg = reg;
        return operand;
    }
    // Converts a numeric value's scalar kind (the register holds floats whatever the kind).
    int32_t Converted(int32_t reg, const Type& from, Scalar to)
    {
        if (from.scalar == to || to == Scalar::Float)
            return reg;
        if (from.scalar != Scalar::Float && to != Scalar::Bool)
            return reg;
        Type type = from;
        type.scalar = to;
        const int32_t out = Temporary(type);
        Instruction instruction{kConvert, uint8_t(std::min(16, from.Registers()))};
        instruction.dst = out;
        instruction.a = reg;
        instruction.aux = uint8_t(to);
        Emit(instruction);
        return out;
    }
    // A value of the type from the operand: the same shape (converted), or a scalar broadcast.
    int32_t Coerced(const Operand& operand, const Type& to)
    {
        int32_t reg = Value(operand);
        const Type& from = operand.type;
        if (from.columns == to.columns && from.rows == to.rows)
            return Converted(reg, from, to.scalar);
        if (from.IsScalar() && !to.IsMatrix())
        {
            reg = Converted(reg, from, to.scalar);
            const int32_t out = Temporary(to);
            Instruction instruction{kBroadcast, uint8_t(to.rows)};
            instruction.dst = out;
            instruction.a = reg;
            Emit(instruction);
            return out;
        }
        Fail("a value of " + std::to_string(from.Components()) + " components where " + std::to_string(to.Components()) + " are wanted");
    }

    // Scopes

    void PushScope() { m_Scopes.emplace_back(); }
    void PopScope() { m_Scopes.pop_back(); }
    void Declare(const std::string& name, const Operand& operand) { m_Scopes.back()[name] = operand; }
    const Operand* Find(const std::string& name) const
    {
        for (auto scope = m_Scopes.rbegin(); scope != m_Scopes.rend(); ++scope)
        {
            const auto found = scope->find(name);
            if (found != scope->end())
                return &found->second;
        }
        return nullptr;
    }

    // Entry functions

    void CompileEntry(const HelperFunction& function)
    {
        m_At = function.returnTypeToken;
        const Type returnType = ReadType();
        m_At = function.parametersToken;
        PushScope();
        Expect("(");
        while (!Accept(")"))
        {
            ReadEntryParameter();
            if (!Accept(","))
            {
                Expect(")");
                break;
            }
        }
        // Outputs: the members of a returned struct, or one value.
        m_ReturnType = returnType;
        if (returnType.kind == Type::kStruct)
        {
            m_ReturnStruct = StructVariable(returnType);
            const Struct& record = m_Structs[size_t(returnType.structIndex)];
            for (size_t i = 0; i < record.members.size(); ++i)
            {
                const Member& member = record.members[i];
                Slot slot;
                slot.name = member.user.empty() ? member.name : member.user;
                slot.reg = m_ReturnStruct.members[i];
                slot.components = SlotComponents(member.type);
                slot.position = member.position;
                slot.color = member.color;
                m_Program->outputs.push_back(slot);
            }
        }
        else if (returnType.IsNumeric())
        {
            m_ReturnValue = Temporary(returnType);
            Slot slot;
            slot.name = "";
            slot.reg = m_ReturnValue;
            slot.components = SlotComponents(returnType);
            slot.color = 0;
            slot.position = true;
            m_Program->outputs.push_back(slot);
        }
        else if (returnType.kind != Type::kVoid)
            Fail("an entry function that returns neither numbers nor a struct");
        m_At = function.bodyToken;
        m_InEntry = true;
        Block();
        PopScope();
        Emit(Instruction{kReturn});
    }

    void ReadEntryParameter()
    {
        const Type type = ReadType();
        const bool reference = Accept("&");
        const bool pointer = !reference && Accept("*");
        const std::string name = Identifier();
        const Attributes attributes = ReadAttributes();
        if (attributes.stageIn)
        {
            if (type.kind != Type::kStruct)
                Fail("a stage input that is no struct");
            Operand operand = StructVariable(type);
            const Struct& record = m_Structs[size_t(type.structIndex)];
            for (size_t i = 0; i < record.members.size(); ++i)
            {
                Slot slot;
                slot.name = record.members[i].user.empty() ? record.members[i].name : record.members[i].user;
                slot.reg = operand.members[i];
                slot.components = SlotComponents(record.members[i].type);
                slot.attribute = record.members[i].attribute;
                slot.position = record.members[i].position;
                m_Program->inputs.push_back(slot);
            }
            Declare(name, operand);
            return;
        }
        if (attributes.buffer >= 0)
        {
            if (attributes.buffer >= Bindings::kBufferSlots || (!reference && !pointer))
                Fail("the buffer parameter " + name);
            Operand operand;
            operand.where = Operand::kConstant;
            operand.type = type;
            operand.load.buffer = attributes.buffer;
            SetLoadShape(operand.load, type);
            if (pointer)
            {
                operand.load.arrayLength = 0xFFFFFFFF;
                operand.load.elementStride = type.kind == Type::kStruct ? SizeOf(type) : (SizeOf(type) + AlignmentOf(type) - 1) / AlignmentOf(type) * AlignmentOf(type);
            }
            Declare(name, operand);
            return;
        }
        if (type.kind == Type::kTexture)
        {
            if (attributes.texture < 0 || attributes.texture >= Bindings::kTextureSlots)
                Fail("the texture parameter " + name + " without a texture index");
            Operand operand;
            operand.where = Operand::kTexture;
            operand.type = type;
            operand.binding = attributes.texture;
            Declare(name, operand);
            return;
        }
        if (type.kind == Type::kSampler)
        {
            if (attributes.sampler < 0 || attributes.sampler >= Bindings::kSamplerSlots)
                Fail("the sampler parameter " + name + " without a sampler index");
            Operand operand;
            operand.where = Operand::kSampler;
            operand.type = type;
            operand.binding = attributes.sampler;
            Declare(name, operand);
            return;
        }
        if (type.IsScalar() && (attributes.vertexID || attributes.instanceID || attributes.frontFacing))
        {
            Slot slot;
            slot.name = name;
            slot.reg = Temporary(type);
            slot.components = 1;
            slot.vertexID = attributes.vertexID;
            slot.instanceID = attributes.instanceID;
            slot.frontFacing = attributes.frontFacing;
            m_Program->inputs.push_back(slot);
            Declare(name, InRegisters(type, slot.reg));
            return;
        }
        Fail("the parameter " + name);
    }

    // What an interface value carries: its components, or a matrix's columns of four.
    static int32_t SlotComponents(const Type& type) { return type.IsMatrix() ? type.Registers() : type.rows; }

    static void SetLoadShape(Load& load, const Type& type)
    {
        load.scalar = type.scalar;
        load.componentBytes = type.componentBytes;
        load.rows = type.rows;
        load.columns = type.columns;
        load.columnStride = VectorAlignment(type.componentBytes, type.rows);
    }

    // Statements

    void Block()
    {
        Expect("{");
        PushScope();
        while (!Accept("}"))
        {
            if (Peek().kind == Token::kEnd)
                Fail("an unclosed block");
            Statement();
        }
        PopScope();
    }

    void Statement()
    {
        if (Is("{"))
        {
            Block();
            return;
        }
        if (Accept(";"))
            return;
        if (Accept("if"))
        {
            Expect("(");
            const int32_t condition = Truth(Expression());
            Expect(")");
            Instruction branch{kJumpIfFalse};
            branch.a = condition;
            const size_t skip = Emit(branch);
            ScopedStatement();
            if (Accept("else"))
            {
                const size_t over = Emit(Instruction{kJump});
                Patch(skip);
                ScopedStatement();
                Patch(over);
            }
            else
                Patch(skip);
            return;
        }
        if (Accept("for"))
        {
            PushScope();
            Expect("(");
            if (!Accept(";"))
                SimpleStatement(true);
            const size_t top = m_Program->code.size();
            size_t exit = SIZE_MAX;
            if (!Is(";"))
            {
                Instruction branch{kJumpIfFalse};
                branch.a = Truth(Expression());
                exit = Emit(branch);
            }
            Expect(";");
            // The step runs after the body: its code is made now and moved behind the body.
            const size_t stepStart = m_Program->code.size();
            if (!Is(")"))
                ExpressionStatement();
            Expect(")");
            std::vector<Instruction> step(m_Program->code.begin() + ptrdiff_t(stepStart), m_Program->code.end());
            m_Program->code.resize(stepStart);
            m_Breaks.emplace_back();
            m_Continues.emplace_back();
            ScopedStatement();
            for (size_t jump : m_Continues.back())
                Patch(jump);
            for (Instruction& instruction : step)
            {
                if (instruction.op == kJump || instruction.op == kJumpIfFalse)
                    Fail("a loop step with a branch");
                Emit(instruction);
            }
            Instruction back{kJump};
            back.imm = uint32_t(top);
            Emit(back);
            if (exit != SIZE_MAX)
                Patch(exit);
            for (size_t jump : m_Breaks.back())
                Patch(jump);
            m_Breaks.pop_back();
            m_Continues.pop_back();
            PopScope();
            return;
        }
        if (Accept("break") || Accept("continue"))
        {
            const bool isBreak = m_Tokens[m_At - 1].text == "break";
            std::vector<std::vector<size_t>>& targets = isBreak ? m_Breaks : m_Continues;
            if (targets.empty())
                Fail("a break or continue outside a loop");
            targets.back().push_back(Emit(Instruction{kJump}));
            Expect(";");
            return;
        }
        if (Accept("return"))
        {
            Return();
            Expect(";");
            return;
        }
        if (Is("discard_fragment") || (Is("metal") && Is("::", 1) && Peek(2).text == "discard_fragment"))
        {
            if (Accept("metal"))
                Expect("::");
            ++m_At;
            Expect("(");
            Expect(")");
            Expect(";");
            Emit(Instruction{kDiscard});
            m_Program->discards = true;
            return;
        }
        SimpleStatement(false);
    }

    // An if's or loop's statement in a scope of its own.
    void ScopedStatement()
    {
        PushScope();
        Statement();
        PopScope();
    }

    void SimpleStatement(bool inFor)
    {
        if (Is("constexpr") && Peek(1).text == "sampler")
        {
            m_At += 2;
            ConstSampler();
            Expect(";");
            return;
        }
        size_t at = m_At;
        while (at < m_Tokens.size() && (m_Tokens[at].text == "const" || m_Tokens[at].text == "thread" || m_Tokens[at].text == "constexpr"))
            ++at;
        Type type;
        size_t afterType = at;
        if (TypeAt(afterType, type) && afterType < m_Tokens.size() && m_Tokens[afterType].kind == Token::kIdentifier)
        {
            m_At = at;
            ReadType();
            for (;;)
            {
                const std::string name = Identifier();
                if (type.kind == Type::kStruct)
                {
                    Operand variable = StructVariable(type);
                    if (Accept("="))
                        AssignStruct(variable, Expression());
                    Declare(name, variable);
                }
                else
                {
                    if (!type.IsNumeric())
                        Fail("a variable " + name + " that holds no number");
                    Operand variable;
                    if (Accept("="))
                    {
                        const Operand value = Expression();
                        if (value.temporary && !value.swizzled && value.type.rows == type.rows && value.type.columns == type.columns &&
                            (value.type.scalar == type.scalar || type.scalar == Scalar::Float))
                            variable = InRegisters(type, value.reg);
                        else
                        {
                            variable = InRegisters(type, Temporary(type));
                            variable.assignable = true;
                            Store(variable, value);
                        }
                    }
                    else
                    {
                        variable = InRegisters(type, Temporary(type));
                        Fill(variable.reg, type, 0.0f);
                    }
                    variable.assignable = true;
                    Declare(name, variable);
                }
                if (!Accept(","))
                    break;
            }
            Expect(";");
            return;
        }
        ExpressionStatement();
        if (!inFor || !Is(")"))
            Expect(";");
    }

    void Fill(int32_t reg, const Type& type, float value)
    {
        Instruction instruction{kBroadcast, uint8_t(type.Registers())};
        instruction.dst = reg;
        instruction.a = Constant(value);
        Emit(instruction);
    }

    // Assignments, increments and calls made for their effect.
    void ExpressionStatement()
    {
        if (Accept("++") || Accept("--"))
        {
            const bool up = m_Tokens[m_At - 1].text == "++";
            const Operand target = Postfix();
            Increment(target, up);
            return;
        }
        const Operand target = Postfix();
        if (Accept("++") || Accept("--"))
        {
            Increment(target, m_Tokens[m_At - 1].text == "++");
            return;
        }
        static const char* const kCompound[] = {"+=", "-=", "*=", "/="};
        static const Op kCompoundOps[] = {kAdd, kSub, kMul, kDiv};
        for (int32_t i = 0; i < 4; ++i)
            if (Accept(kCompound[i]))
            {
                const Operand value = Expression();
                Store(target, Arithmetic(kCompoundOps[i], target, value));
                return;
            }
        if (Accept("="))
        {
            const Operand value = Expression();
            if (target.where == Operand::kStructVariable)
                AssignStruct(target, value);
            else
                Store(target, value);
            return;
        }
        // A call for its effect alone: nothing to keep.
    }

    void Increment(const Operand& target, bool up)
    {
        Operand one = InRegisters(Numeric(target.type.scalar, 1), Constant(1.0f));
        Store(target, Arithmetic(up ? kAdd : kSub, target, one));
    }

    void AssignStruct(const Operand& target, const Operand& value)
    {
        if (value.where != Operand::kStructVariable || !(value.type == target.type))
            Fail("a struct assigned from something else");
        const Struct& record = m_Structs[size_t(target.type.structIndex)];
        for (size_t i = 0; i < record.members.size(); ++i)
        {
            Instruction instruction{kMov, uint8_t(record.members[i].type.Registers())};
            instruction.dst = target.members[i];
            instruction.a = value.members[i];
            Emit(instruction);
        }
    }

    void Store(const Operand& target, const Operand& value)
    {
        if (target.where != Operand::kRegisters || !target.assignable)
            Fail("an assignment to something that cannot be assigned");
        const size_t before = m_Program->code.size();
        const int32_t reg = Coerced(value, target.type);
        const bool fresh = value.temporary || m_Program->code.size() != before;
        if (!target.swizzled && fresh && Retarget(reg, target.reg, target.type.Registers()))
            return;
        if (!target.swizzled)
        {
            Instruction instruction{kMov, uint8_t(target.type.Registers())};
            instruction.dst = target.reg;
            instruction.a = reg;
            Emit(instruction);
            return;
        }
        Instruction instruction{kStoreSwizzle, uint8_t(target.type.rows)};
        instruction.dst = target.reg;
        instruction.a = reg;
        for (int32_t i = 0; i < target.type.rows; ++i)
            instruction.imm |= uint32_t(target.swizzle[i]) << (2 * i);
        Emit(instruction);
    }

    void Return()
    {
        if (m_Helper != nullptr)
        {
            const Operand value = Expression();
            Store(m_Helper->result, value);
            m_Helper->exits.push_back(Emit(Instruction{kJump}));
            return;
        }
        if (m_ReturnType.kind == Type::kVoid)
        {
            Emit(Instruction{kReturn});
            return;
        }
        const Operand value = Expression();
        if (m_ReturnType.kind == Type::kStruct)
            AssignStruct(m_ReturnStruct, value);
        else
        {
            Operand target = InRegisters(m_ReturnType, m_ReturnValue);
            target.assignable = true;
            Store(target, value);
        }
        Emit(Instruction{kReturn});
    }

    void ConstSampler()
    {
        const std::string name = Identifier();
        SamplerSettings settings;
        Expect("(");
        while (!Accept(")"))
        {
            const std::string group = Identifier();
            Expect("::");
            const std::string value = Identifier();
            static const std::map<std::string, uint32_t> kAddress = {
                {"clamp_to_edge", 0}, {"mirrored_repeat", 3}, {"repeat", 2}, {"clamp_to_zero", 4}, {"mirror_clamp_to_edge", 1}, {"clamp_to_border", 4}};
            if (group == "filter" || group == "mag_filter" || group == "min_filter")
            {
                const uint32_t filter = value == "linear" ? 1 : 0;
                if (group != "min_filter")
                    settings.magFilter = filter;
                if (group != "mag_filter")
                    settings.minFilter = filter;
            }
            else if (group == "mip_filter")
                settings.mipFilter = value == "linear" ? 2 : value == "nearest" ? 1 : 0;
            else if (group == "address" || group == "s_address" || group == "t_address" || group == "r_address")
            {
                const auto found = kAddress.find(value);
                if (found == kAddress.end())
                    Fail("the address mode " + value);
                for (int32_t i = 0; i < 3; ++i)
                    if (group == "address" || group[0] == "str"[i])
                        settings.address[i] = found->second;
            }
            else if (group != "coord" || value != "normalized")
                Fail("the sampler setting " + group + "::" + value);
            if (!Accept(","))
            {
                Expect(")");
                break;
            }
        }
        m_Program->samplers.push_back(settings);
        Operand operand;
        operand.where = Operand::kSampler;
        operand.binding = kConstSamplerBase + int32_t(m_Program->samplers.size() - 1);
        Declare(name, operand);
    }

    // Expressions

    Operand Expression() { return Conditional(); }

    int32_t Truth(const Operand& operand)
    {
        if (!operand.type.IsScalar())
            Fail("a condition that is not one value");
        return Value(operand);
    }

    Operand Conditional()
    {
        Operand condition = LogicalOr();
        if (!Accept("?"))
            return condition;
        const Operand whenTrue = Expression();
        Expect(":");
        const Operand whenFalse = Conditional();
        return Select(condition, whenTrue, whenFalse);
    }

    Operand Select(const Operand& condition, const Operand& whenTrue, const Operand& whenFalse)
    {
        const Type type = Combined(whenTrue.type, whenFalse.type);
        const int32_t a = Coerced(whenTrue, type), b = Coerced(whenFalse, type);
        int32_t c = Value(condition);
        Instruction instruction{kSelect, uint8_t(type.Registers())};
        if (condition.type.IsScalar())
            instruction.flags |= kFlagCScalar;
        else if (condition.type.rows != type.rows || type.IsMatrix())
            Fail("a selection whose condition has the wrong size");
        instruction.dst = Temporary(type);
        instruction.a = a;
        instruction.b = b;
        instruction.c = c;
        Emit(instruction);
        return Fresh(type, instruction.dst);
    }

    Operand LogicalOr()
    {
        Operand left = LogicalAnd();
        while (Accept("||"))
            left = Logical(kOr, left, LogicalAnd());
        return left;
    }
    Operand LogicalAnd()
    {
        Operand left = Equality();
        while (Accept("&&"))
            left = Logical(kAnd, left, Equality());
        return left;
    }
    Operand Logical(Op op, const Operand& left, const Operand& right)
    {
        Type type = Combined(left.type, right.type);
        type.scalar = Scalar::Bool;
        return Elementwise(op, left, right, type, type);
    }
    Operand Equality()
    {
        Operand left = Relational();
        for (;;)
        {
            if (Accept("=="))
                left = Comparison(kEqual, left, Relational());
            else if (Accept("!="))
                left = Comparison(kNotEqual, left, Relational());
            else
                return left;
        }
    }
    Operand Relational()
    {
        Operand left = Additive();
        for (;;)
        {
            Op op;
            if (Accept("<"))
                op = kLess;
            else if (Accept("<="))
                op = kLessEqual;
            else if (Accept(">"))
                op = kGreater;
            else if (Accept(">="))
                op = kGreaterEqual;
            else
                return left;
            left = Comparison(op, left, Additive());
        }
    }
    Operand Comparison(Op op, const Operand& left, const Operand& right)
    {
        const Type type = Combined(left.type, right.type);
        Type result = type;
        result.scalar = Scalar::Bool;
        return Elementwise(op, left, right, type, result);
    }
    Operand Additive()
    {
        Operand left = Multiplicative();
        for (;;)
        {
            if (Accept("+"))
                left = Arithmetic(kAdd, left, Multiplicative());
            else if (Accept("-"))
                left = Arithmetic(kSub, left, Multiplicative());
            else
                return left;
        }
    }
    Operand Multiplicative()
    {
        Operand left = Unary();
        for (;;)
        {
            if (Accept("*"))
                left = Arithmetic(kMul, left, Unary());
            else if (Accept("/"))
                left = Arithmetic(kDiv, left, Unary());
            else if (Accept("%"))
                left = Arithmetic(kMod, left, Unary());
            else
                return left;
        }
    }

    // The type two operands of an element-wise operation make: the larger shape, the float
    // kind when either is one.
    Type Combined(const Type& a, const Type& b)
    {
        if (!a.IsNumeric() || !b.IsNumeric())
            Fail("an operation on something that is no number");
        Type type = a.IsScalar() ? b : a;
        if (!a.IsScalar() && !b.IsScalar() && (a.rows != b.rows || a.columns != b.columns))
            Fail("an operation on values of different sizes");
        const auto rank = [](Scalar scalar) { return scalar == Scalar::Float ? 3 : scalar == Scalar::UInt ? 2 : scalar == Scalar::Int ? 1 : 0; };
        type.scalar = rank(a.scalar) >= rank(b.scalar) ? a.scalar : b.scalar;
        if (type.scalar == Scalar::Bool)
            type.scalar = Scalar::Int;
        type.componentBytes = 4;
        return type;
    }

    Operand Elementwise(Op op, const Operand& left, const Operand& right, const Type& operands, const Type& result)
    {
        Instruction instruction{op, uint8_t(operands.Registers())};
        Type leftType = left.type, rightType = right.type;
        instruction.a = leftType.IsScalar() ? Converted(Value(left), leftType, operands.scalar) : Coerced(left, operands);
        instruction.b = rightType.IsScalar() ? Converted(Value(right), rightType, operands.scalar) : Coerced(right, operands);
        if (leftType.IsScalar() && !operands.IsScalar())
            instruction.flags |= kFlagAScalar;
        if (rightType.IsScalar() && !operands.IsScalar())
            instruction.flags |= kFlagBScalar;
        if (operands.scalar == Scalar::Int || operands.scalar == Scalar::UInt)
            instruction.flags |= kFlagInteger;
        instruction.dst = Temporary(result);
        Emit(instruction);
        return Fresh(result, instruction.dst);
    }

    Operand Arithmetic(Op op, const Operand& left, const Operand& right)
    {
        if (op == kMul && (left.type.IsMatrix() || right.type.IsMatrix()) && !left.type.IsScalar() && !right.type.IsScalar())
        {
            const Type& a = left.type;
            const Type& b = right.type;
            Instruction instruction;
            Type result;
            if (a.IsMatrix() && b.IsMatrix())
            {
                if (a.columns != b.rows)
                    Fail("a matrix product of mismatched sizes");
                result = Numeric(Scalar::Float, a.rows, b.columns);
                instruction = Instruction{kMatrixMatrix, a.rows, 0, a.columns};
                instruction.imm = b.columns;
            }
            else if (a.IsMatrix())
            {
                if (a.columns != b.rows)
                    Fail("a matrix times a vector of another size");
                result = Numeric(Scalar::Float, a.rows);
                instruction = Instruction{kMatrixVector, a.rows, 0, a.columns};
            }
            else
            {
                if (a.rows != b.rows)
                    Fail("a vector times a matrix of another size");
                result = Numeric(Scalar::Float, b.columns);
                instruction = Instruction{kVectorMatrix, b.rows, 0, b.columns};
            }
            instruction.a = Value(left);
            instruction.b = Value(right);
            instruction.dst = Temporary(result);
            Emit(instruction);
            return Fresh(result, instruction.dst);
        }
        const Type type = Combined(left.type, right.type);
        return Elementwise(op, left, right, type, type);
    }

    Operand Unary()
    {
        if (Accept("-"))
        {
            const Operand value = Unary();
            const Type type = Combined(value.type, value.type);
            Instruction instruction{kNeg, uint8_t(type.Registers())};
            instruction.a = Coerced(value, type);
            instruction.dst = Temporary(type);
            Emit(instruction);
            return Fresh(type, instruction.dst);
        }
        if (Accept("+"))
            return Unary();
        if (Accept("!"))
        {
            const Operand value = Unary();
            Type type = value.type;
            type.scalar = Scalar::Bool;
            Instruction instruction{kNot, uint8_t(type.Registers())};
            instruction.a = Value(value);
            instruction.dst = Temporary(type);
            Emit(instruction);
            return Fresh(type, instruction.dst);
        }
        // A cast: (float)x.
        if (Is("("))
        {
            size_t at = m_At + 1;
            Type type;
            if (TypeAt(at, type) && at < m_Tokens.size() && m_Tokens[at].text == ")" && type.IsNumeric())
            {
                m_At = at + 1;
                return Construct(type, {Unary()});
            }
        }
        return Postfix();
    }

    Operand Postfix()
    {
        Operand operand = Primary();
        for (;;)
        {
            if (Accept("."))
            {
                const std::string name = Identifier();
                if (Is("("))
                    operand = Method(operand, name);
                else
                    operand = MemberOf(operand, name);
            }
            else if (Accept("["))
            {
                const Operand index = Expression();
                Expect("]");
                operand = Indexed(operand, index);
            }
            else
                return operand;
        }
    }

    Operand MemberOf(const Operand& operand, const std::string& name)
    {
        if (operand.type.kind == Type::kStruct)
        {
            const Struct& record = m_Structs[size_t(operand.type.structIndex)];
            for (size_t i = 0; i < record.members.size(); ++i)
            {
                const Member& member = record.members[i];
                if (member.name != name)
                    continue;
                if (operand.where == Operand::kConstant)
                {
                    if (operand.load.arrayLength != 0)
                        Fail("a member of an array of structs not indexed");
                    Operand result = operand;
                    result.type = member.type;
                    result.load.offset += member.offset;
                    SetLoadShape(result.load, member.type);
                    result.load.arrayLength = member.arrayLength;
                    if (member.arrayLength != 0)
                        result.load.elementStride = (SizeOf(member.type) + AlignmentOf(member.type) - 1) / AlignmentOf(member.type) * AlignmentOf(member.type);
                    return result;
                }
                if (operand.where != Operand::kStructVariable)
                    Fail("a member of something that holds none");
                Operand result = InRegisters(member.type, operand.members[i]);
                result.assignable = true;
                return result;
            }
            Fail("no member " + name + " in " + record.name);
        }
        // A swizzle.
        if (!operand.type.IsNumeric() || operand.type.IsMatrix() || name.size() > 4)
            Fail("the member " + name + " of something that has none");
        static const char kXyzw[] = "xyzw", kRgba[] = "rgba";
        Operand base = operand;
        if (base.where == Operand::kConstant)
            base = InRegisters(operand.type, Value(operand));
        Operand result = base;
        result.type.rows = uint8_t(name.size());
        result.swizzled = true;
        std::set<char> seen;
        for (size_t i = 0; i < name.size(); ++i)
        {
            const char* in = std::strchr(kXyzw, name[i]);
            const char* inColour = std::strchr(kRgba, name[i]);
            int32_t component = in != nullptr ? int32_t(in - kXyzw) : inColour != nullptr ? int32_t(inColour - kRgba) : -1;
            if (component < 0 || component >= operand.type.rows)
                Fail("the swizzle " + name);
            result.swizzle[i] = uint8_t(base.swizzled ? base.swizzle[component] : component);
            result.assignable = result.assignable && seen.insert(name[i]).second;
        }
        return result;
    }

    Operand Indexed(const Operand& operand, const Operand& index)
    {
        if (operand.where == Operand::kConstant && operand.load.arrayLength != 0)
        {
            Operand result = operand;
            result.load.arrayLength = 0;
            if (!index.type.IsScalar())
                Fail("an index that is not one number");
            // The element: read now with the index register.
            if (!result.type.IsNumeric())
            {
                if (index.where == Operand::kRegisters && !index.swizzled && IsConstantRegister(index.reg))
                {
                    result.load.offset += uint32_t(ConstantValue(index.reg)) * operand.load.elementStride;
                    return result;
                }
                Fail("a struct array indexed by a variable");
            }
            const int32_t indexReg = Value(index);
            Load load = result.load;
            load.elementStride = operand.load.elementStride;
            load.arrayLength = operand.load.arrayLength;
            m_Program->loads.push_back(load);
            Instruction instruction{kLoad};
            instruction.dst = Temporary(result.type);
            instruction.a = indexReg;
            instruction.imm = uint32_t(m_Program->loads.size() - 1);
            Emit(instruction);
            return Fresh(result.type, instruction.dst);
        }
        if (operand.type.IsNumeric() && index.where == Operand::kRegisters && !index.swizzled && IsConstantRegister(index.reg))
        {
            const int32_t i = int32_t(ConstantValue(index.reg));
            if (operand.type.IsMatrix())
            {
                if (i < 0 || i >= operand.type.columns)
                    Fail("a matrix column out of range");
                const int32_t reg = Value(operand);
                Operand result = InRegisters(Numeric(Scalar::Float, operand.type.rows), reg + 4 * i);
                result.assignable = operand.assignable;
                return result;
            }
            if (i < 0 || i >= operand.type.rows)
                Fail("a component out of range");
            return MemberOf(operand, std::string(1, "xyzw"[i]));
        }
        Fail("an index that is not a constant");
    }

    bool IsConstantRegister(int32_t reg) const
    {
        for (const auto& [at, value] : m_Constants)
            if (at == reg)
                return true;
        return false;
    }
    float ConstantValue(int32_t reg) const
    {
        for (const auto& [at, value] : m_Constants)
            if (at == reg)
                return value;
        return 0.0f;
    }

    Operand Primary()
    {
        const Token& token = Peek();
        if (token.kind == Token::kNumber)
        {
            ++m_At;
            const Scalar scalar = token.integer ? (token.unsignedSuffix ? Scalar::UInt : Scalar::Int) : Scalar::Float;
            return InRegisters(Numeric(scalar, 1), Constant(float(token.number)));
        }
        if (Accept("("))
        {
            const Operand inner = Expression();
            Expect(")");
            return inner;
        }
        if (Accept("true") || Accept("false"))
            return InRegisters(Numeric(Scalar::Bool, 1), Constant(m_Tokens[m_At - 1].text == "true" ? 1.0f : 0.0f));
        if (token.kind != Token::kIdentifier)
            Fail("an expression that starts with '" + token.text + "'");
        // A constructor.
        size_t at = m_At;
        Type type;
        if (TypeAt(at, type) && at < m_Tokens.size() && m_Tokens[at].text == "(" && type.IsNumeric())
        {
            m_At = at + 1;
            std::vector<Operand> arguments;
            while (!Accept(")"))
            {
                arguments.push_back(Expression());
                if (!Accept(","))
                {
                    Expect(")");
                    break;
                }
            }
            return Construct(type, arguments);
        }
        std::string name = Identifier();
        if (name == "metal" && Accept("::"))
            name = Identifier();
        if (Is("("))
            return Call(name);
        const Operand* found = Find(name);
        if (found == nullptr)
            Fail("the name " + name);
        return *found;
    }

    Operand Construct(const Type& type, const std::vector<Operand>& arguments)
    {
        const int32_t out = Temporary(type);
        if (arguments.size() == 1 && arguments[0].type.IsScalar())
        {
            const int32_t value = Converted(Value(arguments[0]), arguments[0].type, type.scalar);
            if (type.IsMatrix())
            {
                Fill(out, type, 0.0f);
                for (int32_t i = 0; i < std::min(type.columns, type.rows); ++i)
                {
                    Instruction instruction{kMov, 1};
                    instruction.dst = out + 4 * i + i;
                    instruction.a = value;
                    Emit(instruction);
                }
                return Fresh(type, out);
            }
            Instruction instruction{kBroadcast, uint8_t(type.rows)};
            instruction.dst = out;
            instruction.a = value;
            Emit(instruction);
            return Fresh(type, out);
        }
        if (type.IsMatrix())
        {
            // From its columns, or from as many numbers.
            if (int32_t(arguments.size()) == type.columns)
            {
                for (int32_t i = 0; i < type.columns; ++i)
                {
                    if (arguments[size_t(i)].type.rows != type.rows || arguments[size_t(i)].type.IsMatrix())
                        Fail("a matrix from columns of another size");
                    Instruction instruction{kMov, uint8_t(type.rows)};
                    instruction.dst = out + 4 * i;
                    instruction.a = Value(arguments[size_t(i)]);
                    Emit(instruction);
                }
                return Fresh(type, out);
            }
            if (int32_t(arguments.size()) != type.Components())
                Fail("a matrix made of neither its columns nor its numbers");
            for (int32_t i = 0; i < type.Components(); ++i)
            {
                if (!arguments[size_t(i)].type.IsScalar())
                    Fail("a matrix made of neither its columns nor its numbers");
                Instruction instruction{kMov, 1};
                instruction.dst = out + 4 * (i / type.rows) + i % type.rows;
                instruction.a = Value(arguments[size_t(i)]);
                Emit(instruction);
            }
            return Fresh(type, out);
        }
        // A vector from the components of its arguments, in order.
        int32_t filled = 0;
        for (const Operand& argument : arguments)
        {
            if (!argument.type.IsNumeric() || argument.type.IsMatrix())
                Fail("a vector made of something that is no vector");
            const int32_t count = argument.type.rows;
            if (filled + count > type.rows)
                Fail("a vector made of too many components");
            const size_t before = m_Program->code.size();
            const int32_t piece = Converted(Value(argument), argument.type, type.scalar);
            const bool fresh = argument.temporary || m_Program->code.size() != before;
            if (!fresh || !Retarget(piece, out + filled, type.Registers() - filled))
            {
                Instruction instruction{kMov, uint8_t(count)};
                instruction.dst = out + filled;
                instruction.a = piece;
                Emit(instruction);
            }
            filled += count;
        }
        if (filled != type.rows)
            Fail("a vector made of too few components");
        return Fresh(type, out);
    }

    std::vector<Operand> Arguments()
    {
        std::vector<Operand> arguments;
        Expect("(");
        while (!Accept(")"))
        {
            arguments.push_back(Expression());
            if (!Accept(","))
            {
                Expect(")");
                break;
            }
        }
        return arguments;
    }

    Operand Call(const std::string& name)
    {
        const auto helper = m_Helpers.find(name);
        if (helper != m_Helpers.end())
            return CallHelper(helper->second, Arguments());
        if (name == "level" || name == "bias")
        {
            // A sample's option: its value, kept as an operand tagged by the name.
            std::vector<Operand> arguments = Arguments();
            if (arguments.size() != 1 || !arguments[0].type.IsScalar())
                Fail("the sample option " + name);
            Operand option = InRegisters(Numeric(Scalar::Float, 1), Converted(Value(arguments[0]), arguments[0].type, Scalar::Float));
            option.binding = name == "level" ? -2 : -3;
            return option;
        }
        const std::vector<Operand> arguments = Arguments();
        static const std::map<std::string, std::pair<Builtin, int32_t>> kBuiltins = {
            {"abs", {kAbs, 1}},    {"fabs", {kAbs, 1}},   {"min", {kMin, 2}},       {"fmin", {kMin, 2}},   {"max", {kMax, 2}},     {"fmax", {kMax, 2}},
            {"clamp", {kClamp, 3}}, {"saturate", {kSaturate, 1}}, {"mix", {kMix, 3}}, {"step", {kStep, 2}},   {"smoothstep", {kSmoothstep, 3}},
            {"pow", {kPow, 2}},    {"powr", {kPow, 2}},   {"sqrt", {kSqrt, 1}},     {"rsqrt", {kRsqrt, 1}}, {"exp", {kExp, 1}},     {"exp2", {kExp2, 1}},
            {"log", {kLog, 1}},    {"log2", {kLog2, 1}},  {"sin", {kSin, 1}},       {"cos", {kCos, 1}},    {"tan", {kTan, 1}},     {"asin", {kAsin, 1}},
            {"acos", {kAcos, 1}},  {"atan", {kAtan, 1}},  {"atan2", {kAtan2, 2}},   {"floor", {kFloor, 1}}, {"ceil", {kCeil, 1}},  {"round", {kRound, 1}},
            {"rint", {kRound, 1}}, {"trunc", {kTrunc, 1}}, {"fract", {kFract, 1}},  {"fmod", {kFmod, 2}},   {"sign", {kSign, 1}},   {"fma", {kFma, 3}},
        };
        const auto builtin = kBuiltins.find(name);
        if (builtin != kBuiltins.end())
        {
            if (int32_t(arguments.size()) != builtin->second.second)
                Fail("the function " + name + " with " + std::to_string(arguments.size()) + " arguments");
            Type type = arguments[0].type;
            for (const Operand& argument : arguments)
                type = Combined(type, argument.type);
            if (type.IsMatrix())
                Fail("the function " + name + " of a matrix");
            Instruction instruction{kFunction, uint8_t(type.rows), 0, uint8_t(builtin->second.first)};
            int32_t* registers[3] = {&instruction.a, &instruction.b, &instruction.c};
            for (size_t i = 0; i < arguments.size(); ++i)
            {
                const bool scalar = arguments[i].type.IsScalar() && !type.IsScalar();
                *registers[i] = scalar ? Converted(Value(arguments[i]), arguments[i].type, type.scalar) : Coerced(arguments[i], type);
                if (scalar)
                    instruction.flags |= uint8_t(1u << i);
            }
            instruction.dst = Temporary(type);
            Emit(instruction);
            return Fresh(type, instruction.dst);
        }
        if (name == "select" && arguments.size() == 3)
            return Select(arguments[2], arguments[1], arguments[0]);
        const auto vectorOf = [&](size_t i) {
            if (i >= arguments.size() || !arguments[i].type.IsNumeric() || arguments[i].type.IsMatrix())
                Fail("the function " + name + " of something that is no vector");
            return Converted(Value(arguments[i]), arguments[i].type, Scalar::Float);
        };
        const Type scalar = Numeric(Scalar::Float, 1);
        if ((name == "dot" || name == "distance") && arguments.size() == 2)
        {
            if (arguments[0].type.rows != arguments[1].type.rows)
                Fail("the function " + name + " of vectors of different sizes");
            Instruction instruction{name == "dot" ? kDot : kDistance, arguments[0].type.rows};
            instruction.a = vectorOf(0);
            instruction.b = vectorOf(1);
            instruction.dst = Temporary(scalar);
            Emit(instruction);
            return Fresh(scalar, instruction.dst);
        }
        if ((name == "length" || name == "normalize") && arguments.size() == 1)
        {
            const Type type = name == "length" ? scalar : Numeric(Scalar::Float, arguments[0].type.rows);
            Instruction instruction{name == "length" ? kLength : kNormalize, arguments[0].type.rows};
            instruction.a = vectorOf(0);
            instruction.dst = Temporary(type);
            Emit(instruction);
            return Fresh(type, instruction.dst);
        }
        if (name == "cross" && arguments.size() == 2 && arguments[0].type.rows == 3 && arguments[1].type.rows == 3)
        {
            const Type type = Numeric(Scalar::Float, 3);
            Instruction instruction{kCross, 3};
            instruction.a = vectorOf(0);
            instruction.b = vectorOf(1);
            instruction.dst = Temporary(type);
            Emit(instruction);
            return Fresh(type, instruction.dst);
        }
        if ((name == "any" || name == "all") && arguments.size() == 1)
        {
            const Type type = Numeric(Scalar::Bool, 1);
            Instruction instruction{name == "any" ? kAny : kAll, arguments[0].type.rows};
            instruction.a = Value(arguments[0]);
            instruction.dst = Temporary(type);
            Emit(instruction);
            return Fresh(type, instruction.dst);
        }
        Fail("the function " + name);
    }

    Operand Method(const Operand& object, const std::string& name)
    {
        if (object.where != Operand::kTexture)
            Fail("the method " + name + " of something that is no texture");
        const std::vector<Operand> arguments = Arguments();
        const Type texel = Numeric(Scalar::Float, 4);
        if (name == "sample")
        {
            // The coordinate (two components, three for cubes), the slice or cube of arrays, and
            // an option: level(l) or bias(b).
            const uint8_t kind = object.type.textureKind;
            const int32_t coordinate = kind >= 2 ? 3 : 2;
            const size_t fixed = kind == 1 || kind == 3 ? 3 : 2;
            if (arguments.size() < fixed || arguments.size() > fixed + 1 || arguments[0].where != Operand::kSampler || arguments[1].type.rows != coordinate ||
                arguments[1].type.IsMatrix() || (fixed == 3 && !arguments[2].type.IsScalar()))
                Fail("a sample call it cannot read");
            Instruction instruction{kSample, 4, uint8_t(kind << 2), uint8_t(object.binding)};
            instruction.imm = uint32_t(arguments[0].binding);
            instruction.a = Converted(Value(arguments[1]), arguments[1].type, Scalar::Float);
            if (fixed == 3)
                instruction.c = Converted(Value(arguments[2]), arguments[2].type, Scalar::Float);
            if (arguments.size() == fixed + 1)
            {
                if (arguments[fixed].binding != -2 && arguments[fixed].binding != -3)
                    Fail("a sample option it cannot read");
                instruction.b = arguments[fixed].reg;
                instruction.flags |= arguments[fixed].binding == -2 ? 1 : 2;
            }
            instruction.dst = Temporary(texel);
            Emit(instruction);
            return Fresh(texel, instruction.dst);
        }
        if (name == "sample_compare")
        {
            // The depth at the coordinate compared with the reference as the engine's shadow maps
            // are compared on every device: 1 where the reference lies at or before the depth.
            if (object.type.textureKind != 0 || arguments.size() != 3 || arguments[0].where != Operand::kSampler || arguments[1].type.rows != 2 ||
                arguments[1].type.IsMatrix() || !arguments[2].type.IsScalar())
                Fail("a sample_compare call it cannot read");
            Instruction sample{kSample, 4, 0, uint8_t(object.binding)};
            sample.imm = uint32_t(arguments[0].binding);
            sample.a = Converted(Value(arguments[1]), arguments[1].type, Scalar::Float);
            sample.dst = Temporary(texel);
            Emit(sample);
            const Type scalar = Numeric(Scalar::Float, 1);
            Instruction compare{kFunction, 1, 0, uint8_t(kStep)};
            compare.a = Converted(Value(arguments[2]), arguments[2].type, Scalar::Float);
            compare.b = sample.dst;
            compare.dst = Temporary(scalar);
            Emit(compare);
            return Fresh(scalar, compare.dst);
        }
        if (name == "read")
        {
            if (object.type.textureKind != 0 || arguments.empty() || arguments.size() > 2 || arguments[0].type.rows != 2)
                Fail("a read call it cannot read");
            Instruction instruction{kRead, 4, 0, uint8_t(object.binding)};
            instruction.a = Value(arguments[0]);
            instruction.b = arguments.size() == 2 ? Value(arguments[1]) : -1;
            instruction.dst = Temporary(texel);
            Emit(instruction);
            return Fresh(texel, instruction.dst);
        }
        if (name == "get_width" || name == "get_height")
        {
            const Type type = Numeric(Scalar::UInt, 1);
            Instruction instruction{kTextureSize, 1, uint8_t(name == "get_width" ? 0 : 1), uint8_t(object.binding)};
            instruction.b = arguments.size() == 1 ? Value(arguments[0]) : -1;
            instruction.dst = Temporary(type);
            Emit(instruction);
            return Fresh(type, instruction.dst);
        }
        Fail("the texture method " + name);
    }

    // A helper function: its body compiled in place, its parameters bound to copies of the
    // arguments.
    struct HelperCall
    {
        Operand result;
        std::vector<size_t> exits;
    };
    Operand CallHelper(const HelperFunction& function, const std::vector<Operand>& arguments)
    {
        if (m_CallDepth > 8)
            Fail("helper functions nested too deep");
        const size_t resume = m_At;
        m_At = function.returnTypeToken;
        const Type returnType = ReadType();
        if (!returnType.IsNumeric() && returnType.kind != Type::kVoid)
            Fail("a helper function that returns no number");
        m_At = function.parametersToken;
        std::vector<std::map<std::string, Operand>> callerScopes;
        callerScopes.swap(m_Scopes);
        PushScope();
        Expect("(");
        size_t index = 0;
        while (!Accept(")"))
        {
            const Type type = ReadType();
            Accept("&");
            const std::string name = Identifier();
            if (index >= arguments.size())
                Fail("too few arguments for " + function.name);
            if (type.kind == Type::kTexture || type.kind == Type::kSampler)
                Declare(name, arguments[index]);
            else
            {
                Operand parameter = InRegisters(type, Temporary(type));
                parameter.assignable = true;
                m_Scopes.swap(callerScopes);
                Store(parameter, arguments[index]);
                m_Scopes.swap(callerScopes);
                Declare(name, parameter);
            }
            ++index;
            if (!Accept(","))
            {
                Expect(")");
                break;
            }
        }
        if (index != arguments.size())
            Fail("too many arguments for " + function.name);
        HelperCall call;
        call.result = InRegisters(returnType.IsNumeric() ? returnType : Numeric(Scalar::Float, 1), Temporary(returnType.IsNumeric() ? returnType : Numeric(Scalar::Float, 1)));
        call.result.assignable = true;
        HelperCall* outer = m_Helper;
        m_Helper = &call;
        ++m_CallDepth;
        m_At = function.bodyToken;
        Block();
        --m_CallDepth;
        m_Helper = outer;
        for (size_t exit : call.exits)
            Patch(exit);
        PopScope();
        m_Scopes.swap(callerScopes);
        m_At = resume;
        Operand result = call.result;
        result.assignable = false;
        return result;
    }

    std::vector<Token> m_Tokens;
    size_t m_At = 0;
    std::vector<Struct> m_Structs;
    std::map<std::string, HelperFunction> m_Entries;
    std::map<std::string, HelperFunction> m_Helpers;
    Program* m_Program = nullptr;
    int32_t m_RegisterCount = 0;
    std::vector<std::pair<int32_t, float>> m_Constants;
    std::map<float, int32_t> m_ConstantRegisters;
    std::vector<std::map<std::string, Operand>> m_Scopes;
    std::vector<std::vector<size_t>> m_Breaks;
    std::vector<std::vector<size_t>> m_Continues;
    Type m_ReturnType;
    Operand m_ReturnStruct;
    int32_t m_ReturnValue = -1;
    bool m_InEntry = false;
    HelperCall* m_Helper = nullptr;
    int32_t m_CallDepth = 0;
};

// ---------------------------------------------------------------------------------------------
// Pixels

namespace
{
float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half >> 15) << 31;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa != 0 ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), int32_t(exponent) - 25);
    return sign != 0 ? -value : value;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    if (std::isnan(value))
        return uint16_t(sign | 0x7E00);
    const float magnitude = std::fabs(value);
    if (magnitude >= 65520.0f)
        return uint16_t(sign | 0x7C00);
    if (magnitude < 6.1035156e-05f)
        return uint16_t(sign | uint16_t(std::lround(magnitude * 16777216.0f)));
    int32_t exponent = 0;
    const float fraction = std::frexp(magnitude, &exponent);
    uint32_t mantissa = uint32_t(std::lround((fraction * 2.0f - 1.0f) * 1024.0f));
    exponent += 14;
    if (mantissa == 1024)
        mantissa = 0, ++exponent;
    return uint16_t(sign | uint16_t(exponent << 10) | uint16_t(mantissa));
}

float SrgbToLinear(float value)
{
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

float Unorm(uint32_t value, uint32_t max)
{
    return float(value) / float(max);
}

uint32_t ToUnorm(float value, uint32_t max)
{
    if (!(value > 0.0f))
        return 0;
    return uint32_t(std::min(value, 1.0f) * float(max) + 0.5f);
}

// Extended-range 10-bit values: 384 is 0, 894 is 1.
float FromXR10(uint32_t value)
{
    return (float(value) - 384.0f) / 510.0f;
}

uint32_t ToXR10(float value)
{
    return uint32_t(std::clamp<long>(std::lround(value * 510.0f + 384.0f), 0, 1023));
}
} // namespace

bool DecodePixel(uint32_t format, const uint8_t* p, std::array<float, 4>& rgba)
{
    constexpr float kToUnit = 1.0f / 255.0f;
    if (format == MTLPixelFormatRGBA8Unorm)
    {
        rgba = {float(p[0]) * kToUnit, float(p[1]) * kToUnit, float(p[2]) * kToUnit, float(p[3]) * kToUnit};
        return true;
    }
    if (format == MTLPixelFormatBGRA8Unorm)
    {
        rgba = {float(p[2]) * kToUnit, float(p[1]) * kToUnit, float(p[0]) * kToUnit, float(p[3]) * kToUnit};
        return true;
    }
    rgba = {0.0f, 0.0f, 0.0f, 1.0f};
    const auto half = [p](int32_t i) {
        uint16_t value = 0;
        std::memcpy(&value, p + 2 * i, 2);
        return HalfToFloat(value);
    };
    const auto u16 = [p](int32_t i) {
        uint16_t value = 0;
        std::memcpy(&value, p + 2 * i, 2);
        return Unorm(value, 65535);
    };
    const auto f32 = [p](int32_t i) {
        float value = 0;
        std::memcpy(&value, p + 4 * i, 4);
        return value;
    };
    uint32_t packed = 0;
    switch (format)
    {
        case MTLPixelFormatA8Unorm: rgba = {0.0f, 0.0f, 0.0f, Unorm(p[0], 255)}; return true;
        case MTLPixelFormatR8Unorm: rgba[0] = Unorm(p[0], 255); return true;
        case MTLPixelFormatR8Unorm_sRGB: rgba[0] = SrgbToLinear(Unorm(p[0], 255)); return true;
        case 20: rgba[0] = u16(0); return true;
        case MTLPixelFormatR16Float: rgba[0] = half(0); return true;
        case MTLPixelFormatRG8Unorm: rgba[0] = Unorm(p[0], 255), rgba[1] = Unorm(p[1], 255); return true;
        case MTLPixelFormatRG8Unorm_sRGB: rgba[0] = SrgbToLinear(Unorm(p[0], 255)), rgba[1] = SrgbToLinear(Unorm(p[1], 255)); return true;
        case 55: rgba[0] = f32(0); return true;
        case 60: rgba[0] = u16(0), rgba[1] = u16(1); return true;
        case 65: rgba[0] = half(0), rgba[1] = half(1); return true;
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatBGRA8Unorm:
        case MTLPixelFormatRGBA8Unorm_sRGB:
        case MTLPixelFormatBGRA8Unorm_sRGB:
        {
            const bool bgra = format == MTLPixelFormatBGRA8Unorm || format == MTLPixelFormatBGRA8Unorm_sRGB;
            const bool srgb = format == MTLPixelFormatRGBA8Unorm_sRGB || format == MTLPixelFormatBGRA8Unorm_sRGB;
            for (int32_t i = 0; i < 4; ++i)
                rgba[size_t(i)] = Unorm(p[bgra && i < 3 ? 2 - i : i], 255);
            if (srgb)
                for (int32_t i = 0; i < 3; ++i)
                    rgba[size_t(i)] = SrgbToLinear(rgba[size_t(i)]);
            return true;
        }
        case 90:
            std::memcpy(&packed, p, 4);
            rgba = {Unorm(packed & 0x3FF, 1023), Unorm((packed >> 10) & 0x3FF, 1023), Unorm((packed >> 20) & 0x3FF, 1023), Unorm(packed >> 30, 3)};
            return true;
        case 105: rgba[0] = f32(0), rgba[1] = f32(1); return true;
        case 110: rgba = {u16(0), u16(1), u16(2), u16(3)}; return true;
        case 115: rgba = {half(0), half(1), half(2), half(3)}; return true;
        case 125: rgba = {f32(0), f32(1), f32(2), f32(3)}; return true;
        case MTLPixelFormatDepth32Float: rgba[0] = f32(0); return true;
        case MTLPixelFormatBGR10_XR:
        case MTLPixelFormatBGR10_XR_sRGB:
            std::memcpy(&packed, p, 4);
            rgba = {FromXR10((packed >> 20) & 0x3FF), FromXR10((packed >> 10) & 0x3FF), FromXR10(packed & 0x3FF), 1.0f};
            if (format == MTLPixelFormatBGR10_XR_sRGB)
                for (int32_t i = 0; i < 3; ++i)
                    rgba[size_t(i)] = rgba[size_t(i)] < 0 ? -SrgbToLinear(-rgba[size_t(i)]) : SrgbToLinear(rgba[size_t(i)]);
            return true;
        default: return false;
    }
}

bool EncodePixel(uint32_t format, const std::array<float, 4>& rgba, uint8_t* p)
{
    const auto half = [p](int32_t i, float value) {
        const uint16_t bits = FloatToHalf(value);
        std::memcpy(p + 2 * i, &bits, 2);
    };
    const auto u16 = [p](int32_t i, float value) {
        const uint16_t bits = uint16_t(ToUnorm(value, 65535));
        std::memcpy(p + 2 * i, &bits, 2);
    };
    const auto f32 = [p](int32_t i, float value) { std::memcpy(p + 4 * i, &value, 4); };
    uint32_t packed = 0;
    switch (format)
    {
        case MTLPixelFormatA8Unorm: p[0] = uint8_t(ToUnorm(rgba[3], 255)); return true;
        case MTLPixelFormatR8Unorm: p[0] = uint8_t(ToUnorm(rgba[0], 255)); return true;
        case MTLPixelFormatR8Unorm_sRGB: p[0] = uint8_t(ToUnorm(LinearToSrgb(rgba[0]), 255)); return true;
        case 20: u16(0, rgba[0]); return true;
        case MTLPixelFormatR16Float: half(0, rgba[0]); return true;
        case MTLPixelFormatRG8Unorm: p[0] = uint8_t(ToUnorm(rgba[0], 255)), p[1] = uint8_t(ToUnorm(rgba[1], 255)); return true;
        case MTLPixelFormatRG8Unorm_sRGB:
            p[0] = uint8_t(ToUnorm(LinearToSrgb(rgba[0]), 255)), p[1] = uint8_t(ToUnorm(LinearToSrgb(rgba[1]), 255));
            return true;
        case 55: f32(0, rgba[0]); return true;
        case 60: u16(0, rgba[0]), u16(1, rgba[1]); return true;
        case 65: half(0, rgba[0]), half(1, rgba[1]); return true;
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatBGRA8Unorm:
        case MTLPixelFormatRGBA8Unorm_sRGB:
        case MTLPixelFormatBGRA8Unorm_sRGB:
        {
            const bool bgra = format == MTLPixelFormatBGRA8Unorm || format == MTLPixelFormatBGRA8Unorm_sRGB;
            const bool srgb = format == MTLPixelFormatRGBA8Unorm_sRGB || format == MTLPixelFormatBGRA8Unorm_sRGB;
            for (int32_t i = 0; i < 4; ++i)
                p[bgra && i < 3 ? 2 - i : i] = uint8_t(ToUnorm(srgb && i < 3 ? LinearToSrgb(rgba[size_t(i)]) : rgba[size_t(i)], 255));
            return true;
        }
        case 90:
            packed = ToUnorm(rgba[0], 1023) | ToUnorm(rgba[1], 1023) << 10 | ToUnorm(rgba[2], 1023) << 20 | ToUnorm(rgba[3], 3) << 30;
            std::memcpy(p, &packed, 4);
            return true;
        case 105: f32(0, rgba[0]), f32(1, rgba[1]); return true;
        case 110: u16(0, rgba[0]), u16(1, rgba[1]), u16(2, rgba[2]), u16(3, rgba[3]); return true;
        case 115: half(0, rgba[0]), half(1, rgba[1]), half(2, rgba[2]), half(3, rgba[3]); return true;
        case 125: f32(0, rgba[0]), f32(1, rgba[1]), f32(2, rgba[2]), f32(3, rgba[3]); return true;
        case MTLPixelFormatBGR10_XR:
        case MTLPixelFormatBGR10_XR_sRGB:
        {
            std::array<float, 4> value = rgba;
            if (format == MTLPixelFormatBGR10_XR_sRGB)
                for (int32_t i = 0; i < 3; ++i)
                    value[size_t(i)] = value[size_t(i)] < 0 ? -LinearToSrgb(-value[size_t(i)]) : LinearToSrgb(value[size_t(i)]);
            packed = ToXR10(value[2]) | ToXR10(value[1]) << 10 | ToXR10(value[0]) << 20;
            std::memcpy(p, &packed, 4);
            return true;
        }
        default: return false;
    }
}

bool SampledTexture::Prepare(const MTLTexture* from)
{
    *this = SampledTexture();
    if (from == nullptr)
        return false;
    MTLTexture& readable = const_cast<MTLTexture&>(*from);
    pixelBytes = MTLPixelFormatBytesPerPixel(from->pixelFormat());
    std::array<float, 4> probe;
    const uint8_t zero[16] = {};
    if (pixelBytes == 0 || !DecodePixel(uint32_t(from->pixelFormat()), zero, probe))
        return false;
    texture = from;
    pixelFormat = uint32_t(from->pixelFormat());
    for (uint32_t level = 0; level < kMaxLevels && level < from->mipmapLevelCount(); ++level)
    {
        const MTLSize size = from->levelSize(level);
        Level& out = levels[level];
        out.bytes = readable.imageBytes(0, level);
        out.width = uint32_t(size.width);
        out.height = uint32_t(size.height);
        out.rowBytes = from->levelBytesPerRow(level);
        if (out.bytes == nullptr || out.width == 0 || out.height == 0)
            break;
        levelCount = level + 1;
    }
    sliceCount = uint32_t(std::max<NSUInteger>(from->sliceCount(), 1));
    if (sliceCount > 1 && levelCount != 0)
    {
        const uint8_t* second = readable.imageBytes(1, 0);
        sliceBytes = second != nullptr && second > levels[0].bytes ? uint64_t(second - levels[0].bytes) : 0;
        if (sliceBytes == 0)
            sliceCount = 1;
    }
    return levelCount != 0;
}

void CubeCoordinatesOnFace(float x, float y, float z, uint32_t face, float& u, float& v)
{
    // (sc, tc, ma) of each face, as the cube map rule takes them.
    float sc = 0, tc = 0, ma = 1;
    switch (face)
    {
        case 0: sc = -z, tc = -y, ma = x; break;
        case 1: sc = z, tc = -y, ma = -x; break;
        case 2: sc = x, tc = z, ma = y; break;
        case 3: sc = x, tc = -z, ma = -y; break;
        case 4: sc = x, tc = -y, ma = z; break;
        default: sc = -x, tc = -y, ma = -z; break;
    }
    const float scale = ma != 0.0f ? 1.0f / std::fabs(ma) : 0.0f;
    u = 0.5f * (sc * scale + 1.0f);
    v = 0.5f * (tc * scale + 1.0f);
}

void CubeCoordinates(float x, float y, float z, uint32_t& face, float& u, float& v)
{
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax >= ay && ax >= az)
        face = x >= 0.0f ? 0 : 1;
    else if (ay >= az)
        face = y >= 0.0f ? 2 : 3;
    else
        face = z >= 0.0f ? 4 : 5;
    CubeCoordinatesOnFace(x, y, z, face, u, v);
}

SamplerSettings SettingsOf(const MTLSamplerDescriptor& descriptor)
{
    SamplerSettings settings;
    settings.minFilter = descriptor.minFilter;
    settings.magFilter = descriptor.magFilter;
    settings.mipFilter = descriptor.mipFilter;
    settings.address[0] = descriptor.sAddressMode;
    settings.address[1] = descriptor.tAddressMode;
    settings.address[2] = descriptor.rAddressMode;
    return settings;
}

namespace
{
// A texel coordinate under an address mode; -1 for a texel outside (clamp to zero).
int64_t Address(int64_t coordinate, int64_t size, uint32_t mode)
{
    switch (mode)
    {
        case MTLSamplerAddressModeRepeat:
        {
            const int64_t wrapped = coordinate % size;
            return wrapped < 0 ? wrapped + size : wrapped;
        }
        case MTLSamplerAddressModeMirrorRepeat:
        {
            int64_t wrapped = coordinate % (2 * size);
            if (wrapped < 0)
                wrapped += 2 * size;
            return wrapped < size ? wrapped : 2 * size - 1 - wrapped;
        }
        case MTLSamplerAddressModeMirrorClampToEdge:
            coordinate = coordinate < 0 ? -coordinate - 1 : coordinate;
            return std::min(coordinate, size - 1);
        case MTLSamplerAddressModeClampToZero: return coordinate < 0 || coordinate >= size ? -1 : coordinate;
        default: return std::clamp<int64_t>(coordinate, 0, size - 1);
    }
}

std::array<float, 4> Fetch(const SampledTexture& texture, const SampledTexture::Level& level, uint64_t sliceOffset, int64_t x, int64_t y, const SamplerSettings& settings)
{
    // Inside the level every address mode reads the texel itself.
    const bool inside = x >= 0 && y >= 0 && x < int64_t(level.width) && y < int64_t(level.height);
    const int64_t ax = inside ? x : Address(x, int64_t(level.width), settings.address[0]);
    const int64_t ay = inside ? y : Address(y, int64_t(level.height), settings.address[1]);
    std::array<float, 4> texel = {0.0f, 0.0f, 0.0f, 0.0f};
    if (ax < 0 || ay < 0)
        return texel;
    DecodePixel(texture.pixelFormat, level.bytes + sliceOffset + uint64_t(ay) * level.rowBytes + uint64_t(ax) * texture.pixelBytes, texel);
    return texel;
}

std::array<float, 4> SampleLevel(const SampledTexture& texture, uint32_t index, uint64_t sliceOffset, bool linear, const SamplerSettings& settings, float u, float v)
{
    const SampledTexture::Level& level = texture.levels[index];
    const float x = u * float(level.width), y = v * float(level.height);
    if (!linear)
        return Fetch(texture, level, sliceOffset, int64_t(std::floor(x)), int64_t(std::floor(y)), settings);
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int64_t x0 = int64_t(std::floor(fx)), y0 = int64_t(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    // On a texel's centre the filter reads that texel alone.
    if (ax == 0.0f && ay == 0.0f)
        return Fetch(texture, level, sliceOffset, x0, y0, settings);
    const std::array<float, 4> a = Fetch(texture, level, sliceOffset, x0, y0, settings), b = Fetch(texture, level, sliceOffset, x0 + 1, y0, settings);
    const std::array<float, 4> c = Fetch(texture, level, sliceOffset, x0, y0 + 1, settings), d = Fetch(texture, level, sliceOffset, x0 + 1, y0 + 1, settings);
    std::array<float, 4> result{};
    for (size_t i = 0; i < 4; ++i)
        result[i] = (a[i] * (1 - ax) + b[i] * ax) * (1 - ay) + (c[i] * (1 - ax) + d[i] * ax) * ay;
    return result;
}
} // namespace

std::array<float, 4> SampleTexture(const SampledTexture& texture, const SamplerSettings& settings, float u, float v, float lod, uint32_t slice)
{
    const uint64_t sliceOffset = uint64_t(std::min(slice, texture.sliceCount - 1)) * texture.sliceBytes;
    if (texture.levelCount == 0 || !std::isfinite(u) || !std::isfinite(v))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    if (!(lod > 0.0f))
        return SampleLevel(texture, 0, sliceOffset, settings.magFilter == MTLSamplerMinMagFilterLinear, settings, u, v);
    const bool linear = settings.minFilter == MTLSamplerMinMagFilterLinear;
    const float last = float(texture.levelCount - 1);
    lod = std::min(lod, last);
    switch (settings.mipFilter)
    {
        case MTLSamplerMipFilterNearest: return SampleLevel(texture, uint32_t(std::lround(lod)), sliceOffset, linear, settings, u, v);
        case MTLSamplerMipFilterLinear:
        {
            const uint32_t lower = uint32_t(std::floor(lod));
            const float t = lod - float(lower);
            const std::array<float, 4> a = SampleLevel(texture, lower, sliceOffset, linear, settings, u, v);
            if (t == 0.0f || lower + 1 >= texture.levelCount)
                return a;
            const std::array<float, 4> b = SampleLevel(texture, lower + 1, sliceOffset, linear, settings, u, v);
            std::array<float, 4> result{};
            for (size_t i = 0; i < 4; ++i)
                result[i] = a[i] + (b[i] - a[i]) * t;
            return result;
        }
        default: return SampleLevel(texture, 0, sliceOffset, linear, settings, u, v);
    }
}

// ---------------------------------------------------------------------------------------------
// Running

Function::Function() = default;
Function::~Function() = default;

const std::vector<Slot>& Function::Inputs() const
{
    return m_Program->inputs;
}

const std::vector<Slot>& Function::Outputs() const
{
    return m_Program->outputs;
}

bool Function::Discards() const
{
    return m_Program->discards;
}

int32_t Function::RegisterCount() const
{
    return int32_t(m_Program->registers.size());
}

const std::vector<float>& Function::InitialRegisters() const
{
    return m_Program->registers;
}

bool Function::NeedsNeighbours() const
{
    return m_Program->needsHelpers;
}

bool Function::NeighbourReads(size_t input) const
{
    return input < m_Program->helperInputs.size() && m_Program->helperInputs[input] != 0;
}

namespace
{
float Component(const uint8_t* p, Scalar scalar, uint8_t bytes)
{
    switch (bytes)
    {
        case 1: return scalar == Scalar::Int ? float(int8_t(p[0])) : scalar == Scalar::Bool ? float(p[0] != 0) : float(p[0]);
        case 2:
        {
            uint16_t value = 0;
            std::memcpy(&value, p, 2);
            return scalar == Scalar::Float ? HalfToFloat(value) : scalar == Scalar::Int ? float(int16_t(value)) : float(value);
        }
        default:
        {
            uint32_t value = 0;
            std::memcpy(&value, p, 4);
            float f = 0;
            std::memcpy(&f, p, 4);
            return scalar == Scalar::Float ? f : scalar == Scalar::Int ? float(int32_t(value)) : float(value);
        }
    }
}

float Apply(Builtin function, float a, float b, float c)
{
    switch (function)
    {
        case kAbs: return std::fabs(a);
        case kMin: return std::fmin(a, b);
        case kMax: return std::fmax(a, b);
        case kClamp: return std::fmin(std::fmax(a, b), c);
        case kSaturate: return std::fmin(std::fmax(a, 0.0f), 1.0f);
        case kMix: return a + (b - a) * c;
        case kStep: return b < a ? 0.0f : 1.0f;
        case kSmoothstep:
        {
            const float t = std::fmin(std::fmax((c - a) / (b - a), 0.0f), 1.0f);
            return t * t * (3.0f - 2.0f * t);
        }
        case kPow: return std::pow(a, b);
        case kSqrt: return std::sqrt(a);
        case kRsqrt: return 1.0f / std::sqrt(a);
        case kExp: return std::exp(a);
        case kExp2: return std::exp2(a);
        case kLog: return std::log(a);
        case kLog2: return std::log2(a);
        case kSin: return std::sin(a);
        case kCos: return std::cos(a);
        case kTan: return std::tan(a);
        case kAsin: return std::asin(a);
        case kAcos: return std::acos(a);
        case kAtan: return std::atan(a);
        case kAtan2: return std::atan2(a, b);
        case kFloor: return std::floor(a);
        case kCeil: return std::ceil(a);
        case kRound: return std::nearbyint(a);
        case kTrunc: return std::trunc(a);
        case kFract: return a - std::floor(a);
        case kFmod: return std::fmod(a, b);
        case kSign: return a > 0.0f ? 1.0f : a < 0.0f ? -1.0f : 0.0f;
        case kFma: return a * b + c;
    }
    return 0.0f;
}

// Every run stops after this many instructions: a loop that does not end is a discarded fragment.
constexpr uint32_t kMaxSteps = 1u << 20;
} // namespace

namespace
{
// One instruction over the lanes of a register file: register g of lane l is r[g * lanes + l];
// the first count lanes run. Control flow is the caller's. lods holds each lane's level of
// detail for a sample.
void Execute(const Program& program, const Instruction& in, float* r, int32_t lanes, int32_t count, const Bindings& bindings, const float* lods)
{
    const int32_t n = in.n;
    const auto reg = [r, lanes](int32_t g) { return r + ptrdiff_t(g) * lanes; };
    switch (in.op)
    {
        case kMov:
            if (in.dst != in.a)
                for (int32_t i = 0; i < n; ++i)
                    std::memmove(reg(in.dst + i), reg(in.a + i), size_t(count) * sizeof(float));
            break;
        case kSwizzle:
            for (int32_t l = 0; l < count; ++l)
            {
                float values[4];
                for (int32_t i = 0; i < n; ++i)
                    values[i] = reg(in.a + int32_t((in.imm >> (2 * i)) & 3))[l];
                for (int32_t i = 0; i < n; ++i)
                    reg(in.dst + i)[l] = values[i];
            }
            break;
        case kBroadcast:
            for (int32_t i = 0; i < n; ++i)
                if (in.dst + i != in.a)
                    std::memcpy(reg(in.dst + i), reg(in.a), size_t(count) * sizeof(float));
            break;
        case kStoreSwizzle:
            for (int32_t l = 0; l < count; ++l)
            {
                float values[4];
                for (int32_t i = 0; i < n; ++i)
                    values[i] = reg(in.a + i)[l];
                for (int32_t i = 0; i < n; ++i)
                    reg(in.dst + int32_t((in.imm >> (2 * i)) & 3))[l] = values[i];
            }
            break;
        case kLoad:
        {
            const Load& load = program.loads[in.imm];
            const uint8_t* bytes = bindings.buffers[load.buffer];
            const uint64_t size = bindings.bufferSizes[load.buffer];
            for (int32_t l = 0; l < count; ++l)
            {
                uint64_t offset = load.offset;
                bool outside = false;
                if (in.a >= 0)
                {
                    const float index = reg(in.a)[l];
                    const uint64_t element = index > 0.0f && std::isfinite(index) ? uint64_t(index) : 0;
                    outside = load.arrayLength != 0xFFFFFFFF && element >= load.arrayLength;
                    offset += element * load.elementStride;
                }
                for (int32_t column = 0; column < load.columns; ++column)
                    for (int32_t row = 0; row < 4; ++row)
                    {
                        const uint64_t at = offset + uint64_t(column) * load.columnStride + uint64_t(row) * load.componentBytes;
                        reg(in.dst + 4 * column + row)[l] = !outside && row < load.rows && bytes != nullptr && at + load.componentBytes <= size
                                                                ? Component(bytes + at, load.scalar, load.componentBytes)
                                                                : 0.0f;
                    }
            }
            break;
        }
        case kConvert:
            for (int32_t i = 0; i < n; ++i)
            {
                const float* a = reg(in.a + i);
                float* d = reg(in.dst + i);
                for (int32_t l = 0; l < count; ++l)
                {
                    const float value = a[l];
                    switch (Scalar(in.aux))
                    {
                        case Scalar::Bool: d[l] = value != 0.0f ? 1.0f : 0.0f; break;
                        case Scalar::UInt: d[l] = value > 0.0f ? std::trunc(value) : 0.0f; break;
                        default: d[l] = std::isfinite(value) ? std::trunc(value) : 0.0f; break;
                    }
                }
            }
            break;
        case kAdd:
        case kSub:
        case kMul:
        case kDiv:
        case kMod:
        case kLess:
        case kLessEqual:
        case kGreater:
        case kGreaterEqual:
        case kEqual:
        case kNotEqual:
        case kAnd:
        case kOr:
            for (int32_t i = 0; i < n; ++i)
            {
                const float* a = reg(in.a + ((in.flags & kFlagAScalar) ? 0 : i));
                const float* b = reg(in.b + ((in.flags & kFlagBScalar) ? 0 : i));
                float* d = reg(in.dst + i);
                switch (in.op)
                {
                    case kAdd:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] + b[l];
                        break;
                    case kSub:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] - b[l];
                        break;
                    case kMul:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] * b[l];
                        break;
                    case kDiv:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = (in.flags & kFlagInteger) ? (b[l] != 0.0f ? std::trunc(a[l] / b[l]) : 0.0f) : a[l] / b[l];
                        break;
                    case kMod:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = (in.flags & kFlagInteger) ? (b[l] != 0.0f ? std::fmod(std::trunc(a[l]), std::trunc(b[l])) : 0.0f) : std::fmod(a[l], b[l]);
                        break;
                    case kLess:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] < b[l];
                        break;
                    case kLessEqual:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] <= b[l];
                        break;
                    case kGreater:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] > b[l];
                        break;
                    case kGreaterEqual:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] >= b[l];
                        break;
                    case kEqual:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] == b[l];
                        break;
                    case kNotEqual:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] != b[l];
                        break;
                    case kAnd:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] != 0.0f && b[l] != 0.0f;
                        break;
                    default:
                        for (int32_t l = 0; l < count; ++l)
                            d[l] = a[l] != 0.0f || b[l] != 0.0f;
                        break;
                }
            }
            break;
        case kNeg:
            for (int32_t i = 0; i < n; ++i)
            {
                const float* a = reg(in.a + i);
                float* d = reg(in.dst + i);
                for (int32_t l = 0; l < count; ++l)
                    d[l] = -a[l];
            }
            break;
        case kNot:
            for (int32_t i = 0; i < n; ++i)
            {
                const float* a = reg(in.a + i);
                float* d = reg(in.dst + i);
                for (int32_t l = 0; l < count; ++l)
                    d[l] = a[l] == 0.0f ? 1.0f : 0.0f;
            }
            break;
        case kSelect:
            for (int32_t i = 0; i < n; ++i)
            {
                const float* c = reg(in.c + ((in.flags & kFlagCScalar) ? 0 : i));
                const float* a = reg(in.a + i);
                const float* b = reg(in.b + i);
                float* d = reg(in.dst + i);
                for (int32_t l = 0; l < count; ++l)
                    d[l] = c[l] != 0.0f ? a[l] : b[l];
            }
            break;
        case kMatrixVector:
            for (int32_t l = 0; l < count; ++l)
            {
                float values[4];
                for (int32_t row = 0; row < n; ++row)
                {
                    float sum = 0.0f;
                    for (int32_t column = 0; column < in.aux; ++column)
                        sum += reg(in.a + 4 * column + row)[l] * reg(in.b + column)[l];
                    values[row] = sum;
                }
                for (int32_t row = 0; row < n; ++row)
                    reg(in.dst + row)[l] = values[row];
            }
            break;
        case kVectorMatrix:
            for (int32_t l = 0; l < count; ++l)
            {
                float values[4];
                for (int32_t column = 0; column < in.aux; ++column)
                {
                    float sum = 0.0f;
                    for (int32_t row = 0; row < n; ++row)
                        sum += reg(in.a + row)[l] * reg(in.b + 4 * column + row)[l];
                    values[column] = sum;
                }
                for (int32_t column = 0; column < in.aux; ++column)
                    reg(in.dst + column)[l] = values[column];
            }
            break;
        case kMatrixMatrix:
            for (int32_t l = 0; l < count; ++l)
            {
                float values[16];
                for (uint32_t column = 0; column < in.imm; ++column)
                    for (int32_t row = 0; row < n; ++row)
                    {
                        float sum = 0.0f;
                        for (int32_t k = 0; k < in.aux; ++k)
                            sum += reg(in.a + 4 * k + row)[l] * reg(in.b + 4 * int32_t(column) + k)[l];
                        values[4 * column + uint32_t(row)] = sum;
                    }
                for (uint32_t i = 0; i < 4 * in.imm; ++i)
                    reg(in.dst + int32_t(i))[l] = values[i];
            }
            break;
        case kFunction:
            for (int32_t l = 0; l < count; ++l)
            {
                float values[4];
                for (int32_t i = 0; i < n; ++i)
                {
                    const float a = reg(in.a + ((in.flags & 1) ? 0 : i))[l];
                    const float b = in.b >= 0 ? reg(in.b + ((in.flags & 2) ? 0 : i))[l] : 0.0f;
                    const float c = in.c >= 0 ? reg(in.c + ((in.flags & 4) ? 0 : i))[l] : 0.0f;
                    values[i] = Apply(Builtin(in.aux), a, b, c);
                }
                for (int32_t i = 0; i < n; ++i)
                    reg(in.dst + i)[l] = values[i];
            }
            break;
        case kDot:
        case kDistance:
            for (int32_t l = 0; l < count; ++l)
            {
                float sum = 0.0f;
                for (int32_t i = 0; i < n; ++i)
                {
                    const float a = reg(in.a + i)[l], b = reg(in.b + i)[l];
                    sum += in.op == kDot ? a * b : (a - b) * (a - b);
                }
                reg(in.dst)[l] = in.op == kDot ? sum : std::sqrt(sum);
            }
            break;
        case kLength:
        case kNormalize:
            for (int32_t l = 0; l < count; ++l)
            {
                float values[4], sum = 0.0f;
                for (int32_t i = 0; i < n; ++i)
                {
                    values[i] = reg(in.a + i)[l];
                    sum += values[i] * values[i];
                }
                const float length = std::sqrt(sum);
                if (in.op == kLength)
                    reg(in.dst)[l] = length;
                else
                    for (int32_t i = 0; i < n; ++i)
                        reg(in.dst + i)[l] = values[i] / length;
            }
            break;
        case kCross:
            for (int32_t l = 0; l < count; ++l)
            {
                float a[3], b[3];
                for (int32_t i = 0; i < 3; ++i)
                    a[i] = reg(in.a + i)[l], b[i] = reg(in.b + i)[l];
                reg(in.dst)[l] = a[1] * b[2] - a[2] * b[1];
                reg(in.dst + 1)[l] = a[2] * b[0] - a[0] * b[2];
                reg(in.dst + 2)[l] = a[0] * b[1] - a[1] * b[0];
            }
            break;
        case kAny:
        case kAll:
            for (int32_t l = 0; l < count; ++l)
            {
                bool any = false, all = true;
                for (int32_t i = 0; i < n; ++i)
                {
                    const bool set = reg(in.a + i)[l] != 0.0f;
                    any = any || set;
                    all = all && set;
                }
                reg(in.dst)[l] = (in.op == kAny ? any : all) ? 1.0f : 0.0f;
            }
            break;
        case kSample:
        {
            const SampledTexture& texture = bindings.textures[in.aux];
            SamplerSettings settings;
            if (in.imm >= uint32_t(kConstSamplerBase))
                settings = program.samplers[in.imm - uint32_t(kConstSamplerBase)];
            else if (in.imm < uint32_t(Bindings::kSamplerSlots) && bindings.samplers[in.imm] != nullptr)
                settings = SettingsOf(*bindings.samplers[in.imm]);
            const uint32_t kind = in.flags >> 2;
            for (int32_t l = 0; l < count; ++l)
            {
                float u = reg(in.a)[l], v = reg(in.a + 1)[l];
                uint32_t slice = 0;
                if (kind >= 2)
                    CubeCoordinates(u, v, reg(in.a + 2)[l], slice, u, v);
                if (kind == 1 || kind == 3)
                {
                    const float index = reg(in.c)[l];
                    const uint32_t element = index > 0.0f && std::isfinite(index) ? uint32_t(std::min(std::nearbyint(index), 65535.0f)) : 0;
                    slice += kind == 3 ? 6 * element : element;
                }
                const std::array<float, 4> texel = SampleTexture(texture, settings, u, v, lods[l], slice);
                for (int32_t i = 0; i < 4; ++i)
                    reg(in.dst + i)[l] = texel[size_t(i)];
            }
            break;
        }
        case kRead:
        {
            const SampledTexture& texture = bindings.textures[in.aux];
            for (int32_t l = 0; l < count; ++l)
            {
                std::array<float, 4> texel = {0.0f, 0.0f, 0.0f, 0.0f};
                const float levelValue = in.b >= 0 ? reg(in.b)[l] : 0.0f;
                const uint32_t level = levelValue > 0.0f && levelValue < 16.0f ? uint32_t(levelValue) : 0;
                const float x = reg(in.a)[l], y = reg(in.a + 1)[l];
                if (level < texture.levelCount && x >= 0.0f && y >= 0.0f && x < float(texture.levels[level].width) && y < float(texture.levels[level].height))
                {
                    const SampledTexture::Level& at = texture.levels[level];
                    DecodePixel(texture.pixelFormat, at.bytes + uint64_t(y) * at.rowBytes + uint64_t(x) * texture.pixelBytes, texel);
                }
                for (int32_t i = 0; i < 4; ++i)
                    reg(in.dst + i)[l] = texel[size_t(i)];
            }
            break;
        }
        case kTextureSize:
        {
            const SampledTexture& texture = bindings.textures[in.aux];
            for (int32_t l = 0; l < count; ++l)
            {
                const float levelValue = in.b >= 0 ? reg(in.b)[l] : 0.0f;
                const uint32_t level = levelValue > 0.0f && levelValue < 16.0f ? uint32_t(levelValue) : 0;
                reg(in.dst)[l] = level < texture.levelCount ? float(in.flags == 0 ? texture.levels[level].width : texture.levels[level].height) : 0.0f;
            }
            break;
        }
        default: break;
    }
}

// The level of detail of a sample from its coordinate at the fragment and at its right and lower
// neighbours: log2 of the larger texel step.
float LevelOfDetail(const SampledTexture& texture, float u, float v, float rightU, float rightV, float belowU, float belowV)
{
    if (texture.levelCount == 0)
        return 0.0f;
    const float width = float(texture.levels[0].width), height = float(texture.levels[0].height);
    const float dudx = (rightU - u) * width, dvdx = (rightV - v) * height;
    const float dudy = (belowU - u) * width, dvdy = (belowV - v) * height;
    const float rho = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
    return rho > 0.0f && std::isfinite(rho) ? 0.5f * std::log2(rho) : 0.0f;
}
} // namespace

bool Function::Run(float* r, const Bindings& bindings, float* right, float* below) const
{
    bool kept = true;
    RunLanes(r, 1, 1, bindings, right, below, &kept);
    return kept;
}

bool Function::Branches() const
{
    return m_Program->branches;
}

void Function::RunLanes(float* r, int32_t lanes, int32_t count, const Bindings& bindings, float* right, float* below, bool* kept) const
{
    const Program& program = *m_Program;
    const std::vector<Instruction>& code = program.code;
    const bool helpers = right != nullptr && below != nullptr && program.needsHelpers;
    std::fill(kept, kept + count, true);
    // Lanes follow one control flow: more than one lane runs only code without branches.
    if (count > 1 && program.branches)
        return;
    float lods[kMaxLanes];
    size_t pc = 0;
    uint32_t steps = 0;
    while (pc < code.size())
    {
        if (++steps > kMaxSteps)
        {
            std::fill(kept, kept + count, false);
            return;
        }
        const size_t at = pc++;
        const Instruction& in = code[at];
        switch (in.op)
        {
            case kJump: pc = in.imm; continue;
            case kJumpIfFalse:
                if (r[ptrdiff_t(in.a) * lanes] == 0.0f)
                    pc = in.imm;
                continue;
            case kDiscard: std::fill(kept, kept + count, false); return;
            case kReturn: return;
            default: break;
        }
        if (in.op == kSample)
            for (int32_t l = 0; l < count; ++l)
            {
                const float* u = r + ptrdiff_t(in.a) * lanes;
                const float* v = u + lanes;
                const uint32_t option = in.flags & 3;
                if (option == 1)
                    lods[l] = r[ptrdiff_t(in.b) * lanes + l];
                else if (helpers)
                {
                    const float* ru = right + ptrdiff_t(in.a) * lanes;
                    const float* bu = below + ptrdiff_t(in.a) * lanes;
                    float coordinates[6] = {u[l], v[l], ru[l], ru[l + lanes], bu[l], bu[l + lanes]};
                    if ((in.flags >> 2) >= 2)
                    {
                        uint32_t face = 0;
                        CubeCoordinates(u[l], v[l], u[l + 2 * lanes], face, coordinates[0], coordinates[1]);
                        CubeCoordinatesOnFace(ru[l], ru[l + lanes], ru[l + 2 * lanes], face, coordinates[2], coordinates[3]);
                        CubeCoordinatesOnFace(bu[l], bu[l + lanes], bu[l + 2 * lanes], face, coordinates[4], coordinates[5]);
                    }
                    lods[l] = LevelOfDetail(bindings.textures[in.aux], coordinates[0], coordinates[1], coordinates[2], coordinates[3], coordinates[4], coordinates[5]) +
                              (option == 2 ? r[ptrdiff_t(in.b) * lanes + l] : 0.0f);
                }
                else
                    lods[l] = option == 2 ? r[ptrdiff_t(in.b) * lanes + l] : 0.0f;
            }
        Execute(program, in, r, lanes, count, bindings, lods);
        // The neighbours follow the fragment's own control flow through what their coordinates
        // need.
        if (helpers && program.helper[at] != 0)
        {
            Execute(program, in, right, lanes, count, bindings, lods);
            Execute(program, in, below, lanes, count, bindings, lods);
        }
    }
}

std::shared_ptr<const Function> Compile(const std::string& source, const std::string& entry, std::string& failure)
{
    std::string text;
    std::map<std::string, std::string> defines;
    std::vector<Token> tokens;
    if (!Preprocess(source, text, defines, failure) || !Tokenize(text, defines, tokens, failure))
        return nullptr;
    try
    {
        Compiler compiler(std::move(tokens));
        return compiler.Compile(entry);
    }
    catch (const CompileError& error)
    {
        s_LayoutStructs = nullptr;
        failure = error.reason;
        return nullptr;
    }
}
} // namespace kits::metal::shading
