// A play map's canvas place as the content build writes it into the manifest and the play
// compiler reads it back: the element's rect transforms and its root canvas's scaler.
#pragma once
#include <cstdint>

// A rect transform's values in canvas units, the engine's defaults where the description gives none.
struct PlayMapCanvasRect
{
    double anchorMin[2] = {0.5, 0.5};
    double anchorMax[2] = {0.5, 0.5};
    double anchoredPosition[2] = {0.0, 0.0};
    double sizeDelta[2] = {100.0, 100.0};
    double pivot[2] = {0.5, 0.5};
};

// A root canvas's scaler: mode 0 a fixed number of pixels a canvas unit, mode 1 the screen's
// pixels against the reference resolution (screen match mode 0 blends the width's and the
// height's ratio in log space by the match, 1 takes the smaller, 2 the larger).
struct PlayMapCanvasScaler
{
    int32_t mode = 0;
    double scaleFactor = 1.0;
    double referenceWidth = 800.0;
    double referenceHeight = 600.0;
    int32_t screenMatchMode = 0;
    double matchWidthOrHeight = 0.0;
};
