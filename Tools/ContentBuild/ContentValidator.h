// The game's content rules, checked on a build made with kestu-content-build --check (a build
// that breaks one is refused like any other refused description):
//   - music layers: transitions take no time and wait for no exit time; every state's behaviour range
//     (its machines' behaviours, then its own) starts with the layer's MusicLayerController and
//     holds an InteractiveMusicState
//   - ProgressStore assets: their scene indices lie in the build list and are not the start-up
//     scene of GameBootstrap, the content indices not the persistent scene; "sceneNames", when
//     given, are the build list's scene names in order
//   - MusicClock assets: "beatsPerBar" at least 1, "bpm" above 0
//   - per scene: SharedListSoundCue orders are unique per sequence; StepPortals come in pairs
//   - a SceneAnimatorFlow's "levelEntries" and "levelEntriesB" hold an entry for every level
//     number of the build list's "Level<n>" scenes, its "secondaryEntries" for every "Bonus<n>"
//   - every trigger collider on a layer that collides with "Ball" carries a BallTarget, or is on
//     "Kill"
//   - the game's layers (8 "Ball" to 15 "Kill") and sorting layers are named
// Classes are recognised by their simple names, their own or a base's. Field values are the
// ones the description gives; a field it leaves out keeps the class's initial value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"

struct ContentCheckComponent
{
    const DescribedComponent* described;
    // The class and its bases, simple names.
    std::vector<std::string> classes;
};

struct ContentCheckObject
{
    const DescribedObject* described;
    int32_t layer;
    std::vector<ContentCheckComponent> components;
};

struct ContentCheckScene
{
    const DescribedScene* described;
    std::vector<ContentCheckObject> objects;
};

struct ContentCheckAsset
{
    const DescribedAsset* described;
    std::vector<std::string> classes;
};

struct ContentCheckInput
{
    std::vector<ContentCheckScene> scenes;
    std::vector<ContentCheckAsset> assets;
    // The layer names by index, and the 2D collision matrix (row i holds bit j when i and j collide).
    std::vector<std::string> layerNames;
    uint32_t collisionRows[32] = {};
    std::vector<std::string> sortingLayers;
    // The music-layer problems of the controllers ("<file>: <path>: <problem>").
    std::vector<std::string> musicProblems;
};

// False, with every broken rule reported, when the content breaks one.
bool CheckGameContent(const ContentCheckInput& input, ContentDescription& report);
