// The shell services' helpers open to tests (the services themselves are declared for the
// engine in PlatformDependent/iPhonePlayer/ShellInterface.h).
#pragma once

constexpr int kFallbackFontCount = 4;

// The fallback fonts in matching order for a language (its first two letters decide: "ko",
// "zh", anything else or null the default order).
void FallbackFontOrderForLanguage(const char* language, const char* (&names)[kFallbackFontCount]);
