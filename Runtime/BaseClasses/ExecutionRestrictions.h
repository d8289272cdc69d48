// Calls that are forbidden while certain engine code runs: one process-wide word of bits.
#pragma once
#include <cstdint>

enum ExecutionRestrictions : uint32_t
{
    kNoRestriction = 0,
    kInScriptCallback = 1 << 0,    // set while script callbacks run
    kDisallowSendMessage = 1 << 2, // set while Awake, CheckConsistency or OnValidate run
};

uint32_t GetExecutionRestrictions();
// Replaces the word and returns the previous one.
uint32_t SetExecutionRestrictions(uint32_t restrictions);

// Sets the word for a scope and restores the saved word after it.
class DisallowedCallFlagsScope
{
public:
    explicit DisallowedCallFlagsScope(uint32_t restrictions) : m_Saved(SetExecutionRestrictions(restrictions)) {}
    ~DisallowedCallFlagsScope() { SetExecutionRestrictions(m_Saved); }
    DisallowedCallFlagsScope(const DisallowedCallFlagsScope&) = delete;
    DisallowedCallFlagsScope& operator=(const DisallowedCallFlagsScope&) = delete;

private:
    uint32_t m_Saved;
};
