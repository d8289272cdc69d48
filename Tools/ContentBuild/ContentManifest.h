// "content-manifest.json" beside the data files: what tools outside the player (the play-script
// compiler, the run checks) need to know of a build without reading its serialized files:
//   {"clips": {"<name>": {"file", "offset", "size", "frequency", "samples", "encoding"}},
//    "scenes": [{"name", "buildIndex", "path"}]}
// Clips in name order, scenes in build-index order; the same build writes the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kContentManifestFileName = "content-manifest.json";

struct ContentManifestClip
{
    std::string name;
    std::string file;
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t frequency = 0;
    uint32_t samples = 0;
    bool vorbis = false;
};

struct ContentManifestScene
{
    std::string name;
    int32_t buildIndex = 0;
    std::string path;
};

struct ContentManifest
{
    std::vector<ContentManifestClip> clips;
    std::vector<ContentManifestScene> scenes;
};

// Writes "<folder>/content-manifest.json"; false, with an error logged, when it cannot.
bool WriteContentManifest(const std::string& folder, const ContentManifest& manifest);
