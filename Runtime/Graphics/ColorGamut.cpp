#include "Runtime/Graphics/ColorGamut.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
struct GamutState
{
    dynamic_array<int32_t> gamuts{MemLabelIdentifier::DynamicArray};
    bool copied = false;
    int64_t frame = -2;
    ColorGamut answer = kColorGamutSRGB;
    ColorGamut preferred = kColorGamutSRGB;
    MainScreenGamutQuery screenQuery = nullptr;
};

GamutState& State()
{
    static GamutState state;
    return state;
}

bool IsSupported(int32_t gamut, GamutState& state)
{
    if (gamut == kColorGamutSRGB)
        return true;
    return gamut == kColorGamutDisplayP3 && GetGraphicsCaps().supportsWideColor && state.screenQuery != nullptr && state.screenQuery();
}
} // namespace

ColorGamut GetActiveColorGamut()
{
    GamutState& state = State();
    const TimeManager* time = GetTimeManagerPtr();
    const int64_t frame = time != nullptr ? int64_t(time->GetFrameCount()) : -1;
    if (frame == state.frame)
        return state.answer;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (!state.copied && settings != nullptr)
    {
        state.gamuts.assign(settings->m_ColorGamuts.data(), settings->m_ColorGamuts.data() + settings->m_ColorGamuts.size());
        state.preferred = state.gamuts.empty() ? kColorGamutSRGB : ColorGamut(state.gamuts[0]);
        state.copied = true;
    }
    state.answer = kColorGamutSRGB;
    if (settings != nullptr)
        for (int32_t gamut : state.gamuts)
            if (IsSupported(gamut, state))
            {
                state.answer = ColorGamut(gamut);
                break;
            }
    state.frame = frame;
    return state.answer;
}

ColorGamut GetPreferredColorGamut()
{
    return State().preferred;
}

void SetMainScreenGamutQuery(MainScreenGamutQuery query)
{
    State().screenQuery = query;
    State().frame = -2;
}

void ResetActiveColorGamut()
{
    GamutState& state = State();
    state.gamuts.free_storage();
    state.copied = false;
    state.frame = -2;
    state.answer = kColorGamutSRGB;
    state.preferred = kColorGamutSRGB;
}
