// The boot configuration: keys with lists of values, read from "boot.config" in the data
// folder and extended by the command line before the engine starts. Units anywhere declare
// typed parameters (a name and a default) and read them from the process-wide store.
//
// The store takes its nodes from the system heap so that it works before the memory manager
// exists. It is written on the main thread before other threads run and only read afterwards.
#pragma once
#include <cstddef>
#include <cstdint>

namespace BootConfig
{
struct ValueNode
{
    ValueNode* next;
    char* text;
};

struct KeyNode
{
    KeyNode* next;
    ValueNode* firstValue;
    ValueNode* lastValue;
    char* key;
};

class Data
{
public:
    constexpr Data() : m_First(nullptr), m_Last(nullptr) {}
    ~Data() { Clear(); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    // Reads the whole file and parses it with the arguments; false when it cannot be read.
    bool LoadFile(const char* const* arguments, size_t count, const char* path);
    // Clears the store, parses the text ("key = value" or "key" per line), then applies the arguments.
    void Parse(const char* const* arguments, size_t count, const char* text);
    // Values before the first "-key" go to the empty key; each "-key" drops the values it had
    // and takes the values that follow it.
    void ApplyCommandLine(const char* const* arguments, size_t count);
    // Adds the key when missing and appends the value when given (null: none).
    void Append(const char* key, const char* value);
    // Adds the key when missing, removes its values, then appends the value when given.
    void Set(const char* key, const char* value);
    void Clear();

    // Keys compare ignoring ASCII case, in full length.
    const KeyNode* FindKey(const char* key) const;
    // Keys in insertion order.
    const KeyNode* FirstKey() const { return m_First; }

private:
    KeyNode* FindOrAddKey(const char* key, size_t length);
    void Append(const char* key, size_t keyLength, const char* value, size_t valueLength);

    KeyNode* m_First;
    KeyNode* m_Last;
};

// The process-wide store. It is constant-initialised, so parameters may be declared at
// namespace scope in any build unit and read during static initialisation.
extern Data g_BootConfig;
inline Data& GetBootConfig() { return g_BootConfig; }

// Formats the path, loads the file into the global store (cleared first) with the arguments;
// false when the file cannot be opened.
bool LoadFromPath(const char* const* arguments, size_t count, const char* pathFormat, ...) __attribute__((format(printf, 3, 4)));
// Clears the global store and adds the arguments (when there is no file).
void ClearAndApplyCommandLine(const char* const* arguments, size_t count);

bool HasKey(const Data& store, const char* key);
// The index-th value text of the key, or null.
const char* GetValue(const Data& store, const char* key, size_t index);

// Conversions of value texts; malformed texts give the default.
// Null (a key without value), "", "true", "yes", "1", "on" are true; "false", "no", "0", "off"
// are false (any case).
bool ParseBool(const char* value, bool defaultValue);
// Decimal numbers; a missing, malformed or out-of-range text (a negative one for the
// unsigned form) gives the default.
uint32_t ParseUInt(const char* value, uint32_t defaultValue);
int32_t ParseInt(const char* value, int32_t defaultValue);

namespace detail
{
inline bool Convert(const char* value, bool defaultValue) { return ParseBool(value, defaultValue); }
inline uint32_t Convert(const char* value, uint32_t defaultValue) { return ParseUInt(value, defaultValue); }
inline int32_t Convert(const char* value, int32_t defaultValue) { return ParseInt(value, defaultValue); }
// Text parameters give the value as it stands (null when the key has fewer values).
inline const char* Convert(const char* value, const char*) { return value; }
}

// A typed boot parameter: the store, the key and the default. Declared as a static object
// beside its reader; reading it while the key is absent gives the default.
template<typename T>
class Parameter
{
public:
    constexpr Parameter(const char* name, T defaultValue) : m_Store(&g_BootConfig), m_Name(name), m_Default(defaultValue) {}
    constexpr Parameter(Data& store, const char* name, T defaultValue) : m_Store(&store), m_Name(name), m_Default(defaultValue) {}

    T Get(size_t index = 0) const
    {
        if (!HasKey(*m_Store, m_Name))
            return m_Default;
        return detail::Convert(GetValue(*m_Store, m_Name, index), m_Default);
    }
    T operator[](size_t index) const { return Get(index); }
    operator T() const { return Get(0); }

    const char* GetName() const { return m_Name; }
    T GetDefault() const { return m_Default; }

private:
    Data* m_Store;
    const char* m_Name;
    T m_Default;
};
// "-name" starts a key on a command line; "-", and a dash followed by a digit, are values.
inline bool StartsKey(const char* argument)
{
    return argument[0] == '-' && argument[1] != '\0' && !(argument[1] >= '0' && argument[1] <= '9');
}
} // namespace BootConfig
