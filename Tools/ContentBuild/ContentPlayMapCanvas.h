// Canvas points of play maps: the element a point names, resolved against the described scenes
// into its rect transforms and its root canvas's scaler (ContentManifest.h), so that the
// play-script compiler puts the point where the canvas lays the element out on any screen.
#pragma once
#include <string>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"

// Resolves a canvas point of the play map of the scene sceneName: false with the problem for an
// element that is not there, is on no canvas, is no rect transform under it, is scaled or
// turned, or lies on a world-space canvas or one scaled by the screen's density.
bool ResolveContentCanvasPoint(const std::vector<DescribedScene>& scenes, const std::string& sceneName, ContentPlayPoint& point, std::string& problem);
