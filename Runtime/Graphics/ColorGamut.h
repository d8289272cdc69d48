// The colour gamut the display surface is made in: the first of the player settings' gamuts
// that this display can show.
#pragma once
#include <cstdint>

enum ColorGamut : int32_t
{
    kColorGamutSRGB = 0,
    kColorGamutDisplayP3 = 3,
};

// 0 (sRGB) or 3 (Display P3): the first entry of the player settings' m_ColorGamuts that is
// supported (0 always; 3 when the device supports wide colour and the main screen reports a P3
// gamut), 0 when none is or there are no player settings. Computed at most once per frame of
// the time manager (frame -1 without one); the settings' list is copied on first use.
ColorGamut GetActiveColorGamut();
// The first gamut of the copied list (0 before the first query or for an empty list).
ColorGamut GetPreferredColorGamut();

// Whether the main screen reports a P3 display gamut; the shell installs its answer (none: no).
using MainScreenGamutQuery = bool (*)();
void SetMainScreenGamutQuery(MainScreenGamutQuery query);

// Forgets the cached answer and the copied list (tests, and a change of player settings).
void ResetActiveColorGamut();
