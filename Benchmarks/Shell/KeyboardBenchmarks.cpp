// The on-screen keyboard's edit filter for one keystroke at the end of a 1000-character text in
// the single-line field (emoji test of the replacement, range check, limit rule), against a plain
// copy of the same 1000 UTF-16 units:
// - typing under the limit (the system's edit is allowed);
// - typing at the limit (the filter writes the text back itself and refuses the edit).
#include <benchmark/benchmark.h>
#include <string>
#include "Classes/UI/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
const std::string& KeyboardBenchText()
{
    static const std::string s_Text = [] {
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += char('a' + i % 26);
        return text;
    }();
    return s_Text;
}

void KeyboardBenchKeystroke(benchmark::State& state, int limit)
{
    KeyboardOpen(0, 0, 0, 0, 0, KeyboardBenchText().c_str(), "", limit);
    KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
    UITextField* field = keyboard->textField();
    kits::Ref<NSString> key = NSString::string("x");
    const NSRange range = NSMakeRange(1000, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(keyboard->textFieldShouldChangeCharactersInRange(field, range, key.get()));
    KeyboardDelegate::Release();
}

void BM_KeyboardEditFilter_Typing(benchmark::State& state)
{
    KeyboardBenchKeystroke(state, 2000);
}
BENCHMARK(BM_KeyboardEditFilter_Typing);

void BM_KeyboardEditFilter_AtLimit(benchmark::State& state)
{
    KeyboardBenchKeystroke(state, 1000);
}
BENCHMARK(BM_KeyboardEditFilter_AtLimit);

void BM_KeyboardEditFilter_UTF16Copy(benchmark::State& state)
{
    const std::u16string text = NSString::string(KeyboardBenchText())->characters();
    for (auto _ : state)
    {
        std::u16string copy = text;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KeyboardEditFilter_UTF16Copy);
}
