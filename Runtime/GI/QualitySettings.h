// The quality settings (manager slot 11): the levels and the current one. So far the current
// level's values that the display surfaces read; the levels join when the manager is loaded.
#pragma once
#include <cstdint>

struct QualitySettingsLevel
{
    // Multisample anti-aliasing sample count: 0 (off), 2, 4 or 8.
    int32_t antiAliasing = 0;
    // The fixed DPI factor of resolution scaling.
    float resolutionScalingFixedDPIFactor = 1.0f;
};

class QualitySettings
{
public:
    const QualitySettingsLevel& GetCurrent() const { return m_Current; }
    QualitySettingsLevel& GetCurrent() { return m_Current; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    // Applies a quality level (-1: the current one); the flag applies expensive changes too.
    void ApplySettings(int32_t level, bool applyExpensiveChanges);

private:
    QualitySettingsLevel m_Current;
    int32_t m_CurrentIndex = 0;
};

// The process-wide quality settings (static storage).
QualitySettings& GetQualitySettings();
