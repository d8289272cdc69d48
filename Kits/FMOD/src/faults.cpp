// The process-wide test hooks every system consults: injected call failures and the device
// list. Both are read under one mutex; the calls that consult them hold their system's lock.
#include <cstdlib>
#include <cstring>
#include <string>
#include "internal.h"

namespace kits::fmod
{
namespace
{
struct FaultRule
{
    FaultCall call;
    std::vector<int> values; // empty: every call
    FMOD_RESULT result;
    int64_t remaining; // < 0: no limit
};

struct Hooks
{
    std::mutex mutex;
    std::vector<FaultRule> faults;
    bool customDrivers = false;
    std::vector<Driver> drivers;
};

Hooks& GetHooks()
{
    static Hooks* hooks = new Hooks(); // never destroyed: systems may outlive static destruction
    return *hooks;
}

struct CallName
{
    const char* name;
    FaultCall call;
    FMOD_RESULT result;
};
constexpr CallName kCalls[] = {
    {"output", FaultCall::Output, FMOD_ERR_OUTPUT_INIT},
    {"rate", FaultCall::Rate, FMOD_ERR_INVALID_PARAM},
    {"speakermode", FaultCall::SpeakerMode, FMOD_ERR_INVALID_PARAM},
    {"driver", FaultCall::Driver, FMOD_ERR_OUTPUT_INIT},
    {"init", FaultCall::Init, FMOD_ERR_OUTPUT_INIT},
    {"position", FaultCall::Position, FMOD_ERR_NOTREADY},
    {"play", FaultCall::Play, FMOD_ERR_CHANNEL_ALLOC},
};

bool ParseNumber(const std::string& text, int64_t& value)
{
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    value = strtoll(text.c_str(), &end, 10);
    return end == text.c_str() + text.size();
}

// "call[:v,v...][=result][xcount]"
bool ParseRule(const std::string& text, FaultRule& rule)
{
    size_t nameEnd = text.find_first_of(":=x");
    const std::string name = text.substr(0, nameEnd);
    const CallName* known = nullptr;
    for (const CallName& call : kCalls)
    {
        if (name == call.name)
            known = &call;
    }
    if (known == nullptr)
        return false;
    rule = FaultRule{known->call, {}, known->result, -1};
    std::string rest = nameEnd == std::string::npos ? std::string() : text.substr(nameEnd);
    const size_t countAt = rest.find('x');
    if (countAt != std::string::npos)
    {
        int64_t count;
        if (!ParseNumber(rest.substr(countAt + 1), count) || count < 1)
            return false;
        rule.remaining = count;
        rest.resize(countAt);
    }
    const size_t resultAt = rest.find('=');
    if (resultAt != std::string::npos)
    {
        int64_t result;
        if (!ParseNumber(rest.substr(resultAt + 1), result) || result < 1 || result > 95)
            return false;
        rule.result = FMOD_RESULT(result);
        rest.resize(resultAt);
    }
    if (rest.empty())
        return true;
    if (rest[0] != ':' || rest.size() == 1)
        return false;
    size_t at = 1;
    while (at <= rest.size())
    {
        const size_t comma = rest.find(',', at);
        const size_t end = comma == std::string::npos ? rest.size() : comma;
        int64_t value;
        if (!ParseNumber(rest.substr(at, end - at), value) || value < INT32_MIN || value > INT32_MAX)
            return false;
        rule.values.push_back(int(value));
        at = end + 1;
    }
    return true;
}

bool ParseFaults(const char* text, std::vector<FaultRule>& rules)
{
    const std::string all = text != nullptr ? text : "";
    size_t at = 0;
    while (at < all.size())
    {
        const size_t end = all.find_first_of("; \t", at);
        const std::string item = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!item.empty())
        {
            FaultRule rule;
            if (!ParseRule(item, rule))
                return false;
            rules.push_back(rule);
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return true;
}

Driver DefaultDriver(FMOD_OUTPUTTYPE output)
{
    const bool wav = output == FMOD_OUTPUTTYPE_WAVWRITER || output == FMOD_OUTPUTTYPE_WAVWRITER_NRT;
    Driver driver;
    driver.name = wav ? "Kestu WAV writer" : "Kestu no sound";
    driver.guid = FMOD_GUID{0x4B455354u, 0x4155, uint16_t(wav ? 0x5741 : 0x4E53), {0x4B, 0x49, 0x54, 0x00, 0x00, 0x00, 0x00, uint8_t(wav ? 2 : 1)}};
    return driver;
}
}

void LoadFaultsFromEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* text = getenv("KESTU_FMOD_FAIL");
        if (text != nullptr && !SetFaults(text))
            fprintf(stderr, "kits/fmod: KESTU_FMOD_FAIL \"%s\" does not parse; no faults are injected\n", text);
    });
}

FMOD_RESULT InjectedFault(FaultCall call, int value)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    for (FaultRule& rule : hooks.faults)
    {
        if (rule.call != call || rule.remaining == 0)
            continue;
        bool matches = rule.values.empty();
        for (int listed : rule.values)
            matches = matches || listed == value;
        if (!matches)
            continue;
        if (rule.remaining > 0)
            --rule.remaining;
        return rule.result;
    }
    return FMOD_OK;
}

int DriverCount()
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    return hooks.customDrivers ? int(hooks.drivers.size()) : 1;
}

bool DriverAt(int id, FMOD_OUTPUTTYPE output, Driver& driver)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    if (!hooks.customDrivers)
    {
        if (id != 0)
            return false;
        driver = DefaultDriver(output);
        return true;
    }
    if (id < 0 || size_t(id) >= hooks.drivers.size())
        return false;
    driver = hooks.drivers[size_t(id)];
    return true;
}

bool SetFaults(const char* text)
{
    std::vector<FaultRule> rules;
    if (!ParseFaults(text, rules))
        return false;
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.faults.swap(rules);
    return true;
}

void SetDrivers(const std::vector<Driver>& drivers)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.customDrivers = true;
    hooks.drivers = drivers;
}

void ResetDrivers()
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.customDrivers = false;
    hooks.drivers.clear();
}
}
