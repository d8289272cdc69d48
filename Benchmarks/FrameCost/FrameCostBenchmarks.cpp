// What a frame costs the whole player, against a plain C program on EGL and OpenGL ES 3
// (kestu_frame_anchor, FrameAnchor.c) drawing the same quads on the same Mesa: whole processes,
// measured the same way on both sides. A frame's cost is the difference between a long run and a
// 10-frame run of the same scene, over the frames between: start-up, loading and exit cancel out.
// CPU is the process's user and system time (Mesa's rasteriser threads, the job workers, the
// audio kit's threads included); wall is the elapsed time.
//   BM_FrameCost/<case>: the player on a sprite scene (SpriteScene.h) at 320 x 240 @1 without
//     multisampling, in virtual time, against the anchor on the same scene. Cases: "empty" (a
//     camera that clears), "<N>x<T>" (N sprites on T textures, interleaved in draw order: one draw
//     per sprite with four textures, one batch with one).
//   BM_StartToFirstFrame/<content>: a whole process that starts, draws and presents its first
//     frame and exits (--kits-frames 1), against the anchor doing the same with its first frame
//     (--frames 1), both at 320 x 240: "sample" is the build's sample content (bin/Data, the
//     default quality level, multisampled), "empty" the sprite scenes' camera that clears.
//   BM_GameFrame/Level1: the game's bundle playing Level1 from its golden script
//     (level1_win.play) at 390 x 844 @1 on the headless quality level ("High"), frames 300 to
//     600, against the anchor clearing and flushing the same surface and drawing as many quads in
//     as many draws as the game's frames do (from the player's frame statistics).
//   BM_GameFrame/Level1Phone: the same frames at the phone's 1170 x 2532 (390 x 844 @3) on the
//     game's default quality level (4x multisampling), against the anchor on a surface of that
//     size.
// Each iteration is one round: the long and the short runs of both sides, interleaved, so that
// the machine's load falls on both alike. Reported per case: the medians over the rounds of each
// side's CPU and wall milliseconds per frame and their ratios, with the processors and the load
// average. KESTU_FRAME_COST_ROUNDS sets the rounds (5 by default).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Benchmarks/FrameCost/SpriteScene.h"

extern char** environ;

namespace
{
namespace fs = std::filesystem;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kShortFrames = 10;

struct ProcessCost
{
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    bool ok = false;
};

fs::path s_BinDir;
fs::path s_WorkDir;

// Runs the command with its output into the named file (or discarded); its CPU from wait4.
ProcessCost RunProcess(const std::vector<std::string>& command, const std::string& output = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ProcessCost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return cost;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return cost;
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// A sprite scene's description: the textures and sprites of SpriteScene.h, the camera, and a
// quality level without multisampling.
std::string SpriteSceneDescription(int sprites, int textures)
{
    std::ostringstream out;
    out << "{\"settings\": {\"QualitySettings\": {\"m_QualitySettings\": [{\"name\": \"Pixels\", \"antiAliasing\": 0}], \"m_CurrentQuality\": 0}},\n";
    out << "\"assets\": [";
    for (int t = 0; t < textures; ++t)
    {
        unsigned char colours[2][4];
        FrameTextureColours(t, colours);
        out << (t > 0 ? ",\n" : "\n") << "{\"name\": \"Tex" << t << "\", \"class\": \"Texture2D\", \"texture\": {\"width\": " << FRAME_SPRITE_SIDE
            << ", \"height\": " << FRAME_SPRITE_SIDE << ", \"checker\": 2, \"colors\": [";
        for (int c = 0; c < 2; ++c)
            out << (c > 0 ? ", " : "") << "[" << int(colours[c][0]) << ", " << int(colours[c][1]) << ", " << int(colours[c][2]) << ", " << int(colours[c][3]) << "]";
        out << "]}, \"fields\": {\"m_TextureSettings\": {\"m_FilterMode\": 0, \"m_WrapU\": 1, \"m_WrapV\": 1}}},\n";
        out << "{\"name\": \"Sprite" << t << "\", \"class\": \"Sprite\", \"fields\": {\"m_Rect\": {\"x\": 0, \"y\": 0, \"width\": " << FRAME_SPRITE_SIDE
            << ", \"height\": " << FRAME_SPRITE_SIDE << "}, \"m_Pivot\": {\"x\": 0.5, \"y\": 0.5}, \"m_PixelsToUnits\": 1, \"m_RD\": {\"texture\": {\"asset\": \"Tex" << t
            << "\"}}}}";
    }
    out << "],\n\"scenes\": [{\"name\": \"Level0\", \"objects\": [\n";
    out << "{\"name\": \"Main Camera\", \"tag\": \"MainCamera\", \"position\": [0, 0, -10], \"components\": [{\"class\": \"Camera\", \"fields\": "
        << "{\"orthographic\": true, \"orthographic size\": " << kScreenHeight / 2
        << ", \"m_ClearFlags\": 2, \"m_BackGroundColor\": {\"r\": 0.2, \"g\": 0.3, \"b\": 0.4, \"a\": 1}}}]}";
    const FrameSpriteGrid grid = FrameSpriteGridFor(sprites, kScreenWidth, kScreenHeight);
    for (int i = 0; i < sprites; ++i)
    {
        int x = 0, y = 0;
        FrameSpriteCentre(&grid, i, &x, &y);
        // The order in layer keeps the draw order the anchor's: sprite i after sprite i - 1.
        out << ",\n{\"name\": \"S" << i << "\", \"position\": [" << x << ", " << y << ", 0], \"components\": [{\"class\": \"SpriteRenderer\", \"fields\": "
            << "{\"m_Sprite\": {\"asset\": \"Sprite" << i % textures << "\"}, \"m_SortingOrder\": " << i << "}}]}";
    }
    out << "\n]}]}\n";
    return out.str();
}

struct FrameCase
{
    std::string name;
    int sprites = 0;
    int textures = 1;
    int longFrames = 0;
    fs::path bundle;
    bool built = false;
};

std::vector<FrameCase>& Cases()
{
    static std::vector<FrameCase> cases = {
        {"empty", 0, 1, 310}, {"1x1", 1, 1, 310},        {"1x4", 1, 4, 310},         {"100x1", 100, 1, 310},   {"100x4", 100, 4, 310},
        {"1000x1", 1000, 1, 310}, {"1000x4", 1000, 4, 210}, {"10000x1", 10000, 1, 110}, {"10000x4", 10000, 4, 40},
    };
    return cases;
}

bool BuildCase(FrameCase& c)
{
    if (c.built)
        return true;
    const fs::path folder = s_WorkDir / c.name;
    fs::create_directories(folder);
    std::ofstream(folder / "scene.json") << SpriteSceneDescription(c.sprites, c.textures);
    c.bundle = folder / "Bundle";
    const ProcessCost built = RunProcess({(s_BinDir / "kestu-content-build").string(), (folder / "scene.json").string(), "--out", (c.bundle / "Data").string()},
                                         (folder / "build.log").string());
    c.built = built.ok;
    return c.built;
}

// Medians of a case's rounds, per side and measure.
struct CaseSamples
{
    std::vector<double> engineCpu, engineWall, anchorCpu, anchorWall;
};
std::map<std::string, CaseSamples>& Samples()
{
    static std::map<std::string, CaseSamples> samples;
    return samples;
}

int Rounds()
{
    const char* value = std::getenv("KESTU_FRAME_COST_ROUNDS");
    const int rounds = value != nullptr ? std::atoi(value) : 5;
    return rounds > 0 ? rounds : 5;
}

// One round of a case: both sides' long and short runs, interleaved; milliseconds per frame.
template<typename Engine, typename Anchor>
bool MeasureRound(benchmark::State& state, const std::string& name, int longFrames, Engine engine, Anchor anchor)
{
    const ProcessCost engineLong = engine(longFrames);
    const ProcessCost anchorLong = anchor(longFrames);
    const ProcessCost engineShort = engine(kShortFrames);
    const ProcessCost anchorShort = anchor(kShortFrames);
    if (!engineLong.ok || !anchorLong.ok || !engineShort.ok || !anchorShort.ok)
    {
        state.SkipWithError("a run failed (its log is in the benchmark's work folder)");
        return false;
    }
    const double frames = double(longFrames - kShortFrames);
    const double perFrame = 1000.0 / frames;
    CaseSamples& samples = Samples()[name];
    samples.engineCpu.push_back((engineLong.cpuSeconds - engineShort.cpuSeconds) * perFrame);
    samples.engineWall.push_back((engineLong.wallSeconds - engineShort.wallSeconds) * perFrame);
    samples.anchorCpu.push_back((anchorLong.cpuSeconds - anchorShort.cpuSeconds) * perFrame);
    samples.anchorWall.push_back((anchorLong.wallSeconds - anchorShort.wallSeconds) * perFrame);
    state.SetIterationTime(std::max(0.0, samples.engineWall.back()) * 1e-3);
    return true;
}

void SetCounters(benchmark::State& state, const std::string& name)
{
    const CaseSamples& samples = Samples()[name];
    state.counters["engine_cpu_ms"] = Kestu::Bench::MedianOf(samples.engineCpu);
    state.counters["anchor_cpu_ms"] = Kestu::Bench::MedianOf(samples.anchorCpu);
    state.counters["anchor_wall_ms"] = Kestu::Bench::MedianOf(samples.anchorWall);
}

void BM_FrameCost(benchmark::State& state, size_t index)
{
    FrameCase& c = Cases()[index];
    if (!BuildCase(c))
    {
        state.SkipWithError("the scene did not build");
        return;
    }
    const auto engine = [&c](int frames) {
        return RunProcess({(s_BinDir / "kestu_player").string(), "--kits-bundle", c.bundle.string(), "--kits-virtual-time", "--kits-frames",
                           std::to_string(frames), "--kits-screen", std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "@1",
                           "--kits-home", (s_WorkDir / c.name / "Home").string()},
                          (s_WorkDir / c.name / "player.log").string());
    };
    const auto anchor = [&c](int frames) {
        return RunProcess({(s_BinDir / "kestu_frame_anchor").string(), "--screen", std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight),
                           "--sprites", std::to_string(c.sprites), "--textures", std::to_string(c.textures), "--frames", std::to_string(frames)},
                          (s_WorkDir / c.name / "anchor.log").string());
    };
    for (auto _ : state)
    {
        if (!MeasureRound(state, "frame " + c.name, c.longFrames, engine, anchor))
            return;
    }
    SetCounters(state, "frame " + c.name);
}

// Start to first frame: both sides whole processes of one frame, a round each iteration.
void BM_StartToFirstFrame(benchmark::State& state, bool sample)
{
    FrameCase& empty = Cases()[0];
    if (!sample && !BuildCase(empty))
    {
        state.SkipWithError("the scene did not build");
        return;
    }
    const std::string name = std::string("start ") + (sample ? "sample" : "empty");
    const fs::path bundle = sample ? s_BinDir : empty.bundle;
    const fs::path folder = s_WorkDir / (sample ? "start-sample" : "start-empty");
    fs::create_directories(folder);
    const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    for (auto _ : state)
    {
        const ProcessCost engine = RunProcess({(s_BinDir / "kestu_player").string(), "--kits-bundle", bundle.string(), "--kits-virtual-time", "--kits-frames", "1",
                                                "--kits-screen", screen + "@1", "--kits-home", (folder / "Home").string()},
                                               (folder / "player.log").string());
        const ProcessCost anchor = RunProcess({(s_BinDir / "kestu_frame_anchor").string(), "--screen", screen, "--sprites", "0", "--frames", "1"},
                                               (folder / "anchor.log").string());
        if (!engine.ok || !anchor.ok)
        {
            state.SkipWithError("a run failed (its log is in the benchmark's work folder)");
            return;
        }
        CaseSamples& samples = Samples()[name];
        samples.engineCpu.push_back(engine.cpuSeconds * 1000.0);
        samples.engineWall.push_back(engine.wallSeconds * 1000.0);
        samples.anchorCpu.push_back(anchor.cpuSeconds * 1000.0);
        samples.anchorWall.push_back(anchor.wallSeconds * 1000.0);
        state.SetIterationTime(engine.wallSeconds);
    }
    SetCounters(state, name);
}

// The game's frames 300 to 600 of Level1's golden play-through, and the anchor of the same size
// drawing the quads and draws the game's frame statistics give.
constexpr int kGameFirstFrame = 300;
constexpr int kGameLastFrame = 600;

// The game's two measured forms: the golden runs' headless one and the phone's.
struct GameSetup
{
    const char* name;
    const char* screen;
    const char* anchorScreen;
    // The headless quality level ("High", no multisampling) instead of the game's default.
    bool headlessQuality;
    bool ready = false;
    fs::path script, home;
    int quads = 0;
    int draws = 0;
};

std::vector<GameSetup>& Games()
{
    static std::vector<GameSetup> games = {{"Level1", "390x844@1", "390x844", true}, {"Level1Phone", "390x844@3", "1170x2532", false}};
    return games;
}

std::vector<std::string> GameCommand(const GameSetup& game, int frames, bool trace)
{
    std::vector<std::string> command = {(s_BinDir / "kestu_player").string(), "--kits-bundle", KESTU_GAME_BUNDLE_DIR, "--kits-virtual-time", "--kits-script",
                                        game.script.string(), "--kits-frames", std::to_string(frames), "--kits-screen", game.screen,
                                        "--kits-home", game.home.string()};
    if (trace)
        command.push_back("--kits-trace-render");
    return command;
}

bool PrepareGame(GameSetup& game)
{
    if (game.ready)
        return true;
    const fs::path folder = s_WorkDir / ("game-" + std::string(game.name));
    fs::create_directories(folder / "Home/Library/Preferences");
    // The headless quality level the golden runs take ("High", no multisampling), as the
    // player's own choice in the user defaults.
    if (game.headlessQuality)
        std::ofstream(folder / "Home/Library/Preferences/kestu_player.json")
            << "{\"format\":\"kits-user-defaults\",\"version\":1,\"values\":{\"KestuGraphicsQuality\":{\"t\":\"i\",\"v\":3}}}";
    game.home = folder / "Home";
    game.script = folder / "play.kits";
    const ProcessCost compiled = RunProcess({(s_BinDir / "kestu-playc").string(), KESTU_GAME_PLAY_SCRIPT, "--data", std::string(KESTU_GAME_BUNDLE_DIR) + "/Data",
                                             "--screen", game.screen, "--out", game.script.string()},
                                            (folder / "playc.log").string());
    if (!compiled.ok)
        return false;
    // The frames' draws and quads: the statistics after each camera render, which restart every
    // frame, so a frame's last line holds its totals. A frame's lines share its virtual-time
    // stamp; frames that render nothing have none, so the frames measured are the last ones.
    const fs::path trace = folder / "trace.log";
    if (!RunProcess(GameCommand(game, kGameLastFrame, true), trace.string()).ok)
        return false;
    std::ifstream in(trace);
    std::string line;
    std::vector<std::pair<long, long>> frames;
    std::string stamp;
    while (std::getline(in, line))
    {
        const size_t at = line.find("RLS draws ");
        long draws = 0, batches = 0, triangles = 0, vertices = 0;
        if (at == std::string::npos || std::sscanf(line.c_str() + at, "RLS draws %ld batches %ld triangles %ld vertices %ld", &draws, &batches, &triangles, &vertices) != 4)
            continue;
        const std::string lineStamp = line.substr(0, line.find(" kestu_player"));
        if (frames.empty() || lineStamp != stamp)
            frames.push_back({0, 0});
        stamp = lineStamp;
        frames.back() = {draws, triangles};
    }
    const size_t measured = size_t(kGameLastFrame - kGameFirstFrame);
    if (frames.size() < measured)
        return false;
    double draws = 0.0, triangles = 0.0;
    for (size_t i = frames.size() - measured; i < frames.size(); ++i)
    {
        draws += double(frames[i].first);
        triangles += double(frames[i].second);
    }
    const double frameCount = double(measured);
    game.draws = std::max(1, int(draws / frameCount + 0.5));
    game.quads = std::max(game.draws, int(triangles / 2.0 / frameCount + 0.5));
    game.ready = true;
    return true;
}

void BM_GameFrame(benchmark::State& state, size_t index)
{
    GameSetup& game = Games()[index];
    if (!fs::exists(fs::path(KESTU_GAME_BUNDLE_DIR) / "Data") || !PrepareGame(game))
    {
        state.SkipWithError("the game's bundle or its play script is missing, or the game's run failed");
        return;
    }
    const fs::path folder = s_WorkDir / ("game-" + std::string(game.name));
    const auto engine = [&](int frames) { return RunProcess(GameCommand(game, frames, false), (folder / "player.log").string()); };
    const auto anchor = [&](int frames) {
        return RunProcess({(s_BinDir / "kestu_frame_anchor").string(), "--screen", game.anchorScreen, "--sprites", std::to_string(game.quads), "--textures", "4",
                           "--draws", std::to_string(game.draws), "--frames", std::to_string(frames)},
                          (folder / "anchor.log").string());
    };
    // Both sides' short runs stop at the first frame measured.
    for (auto _ : state)
    {
        const ProcessCost engineLong = engine(kGameLastFrame);
        const ProcessCost anchorLong = anchor(kGameLastFrame);
        const ProcessCost engineShort = engine(kGameFirstFrame);
        const ProcessCost anchorShort = anchor(kGameFirstFrame);
        if (!engineLong.ok || !anchorLong.ok || !engineShort.ok || !anchorShort.ok)
        {
            state.SkipWithError("a run failed (its log is in the benchmark's work folder)");
            return;
        }
        const double perFrame = 1000.0 / double(kGameLastFrame - kGameFirstFrame);
        CaseSamples& samples = Samples()["game " + std::string(game.name)];
        samples.engineCpu.push_back((engineLong.cpuSeconds - engineShort.cpuSeconds) * perFrame);
        samples.engineWall.push_back((engineLong.wallSeconds - engineShort.wallSeconds) * perFrame);
        samples.anchorCpu.push_back((anchorLong.cpuSeconds - anchorShort.cpuSeconds) * perFrame);
        samples.anchorWall.push_back((anchorLong.wallSeconds - anchorShort.wallSeconds) * perFrame);
        state.SetIterationTime(std::max(0.0, samples.engineWall.back()) * 1e-3);
    }
    SetCounters(state, "game " + std::string(game.name));
    state.counters["quads"] = game.quads;
    state.counters["draws"] = game.draws;
}

double LoadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

void PrintFrameRatios()
{
    for (const auto& [name, s] : Samples())
    {
        using Kestu::Bench::MedianOf;
        const double ec = MedianOf(s.engineCpu), ew = MedianOf(s.engineWall), ac = MedianOf(s.anchorCpu), aw = MedianOf(s.anchorWall);
        const char* what = name.rfind("start ", 0) == 0 ? "engine / anchor per process" : "engine / anchor per frame";
        std::printf("ratio %-16s cpu %8.3f / %8.3f ms = %6.2f   wall %8.3f / %8.3f ms = %6.2f   (%s, medians of %zu rounds)\n",
                    name.c_str(), ec, ac, ac > 0.0 ? ec / ac : 0.0, ew, aw, aw > 0.0 ? ew / aw : 0.0, what, s.engineCpu.size());
    }
}
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    s_BinDir = fs::canonical("/proc/self/exe").parent_path();
    char folder[] = "/tmp/kestu_frame_cost_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    s_WorkDir = folder;
    const int rounds = Rounds();
    for (size_t i = 0; i < Cases().size(); ++i)
        benchmark::RegisterBenchmark(("BM_FrameCost/" + Cases()[i].name).c_str(), BM_FrameCost, i)->Iterations(rounds)->UseManualTime()->Unit(benchmark::kMillisecond);
    // Many short rounds: a start is a fraction of a second.
    for (const bool sample : {true, false})
        benchmark::RegisterBenchmark(sample ? "BM_StartToFirstFrame/sample" : "BM_StartToFirstFrame/empty", BM_StartToFirstFrame, sample)
            ->Iterations(rounds * 4)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (size_t i = 0; i < Games().size(); ++i)
        benchmark::RegisterBenchmark(("BM_GameFrame/" + std::string(Games()[i].name)).c_str(), BM_GameFrame, i)->Iterations(rounds)->UseManualTime()->Unit(benchmark::kMillisecond);
    std::printf("frame cost: %d processors available, load average %.2f at the start\n", Kestu::Bench::AvailableProcessors(), LoadAverage());
    Kestu::Bench::RunBenchmarks([](const Kestu::Bench::RatioReporter&) {
        std::printf("frame cost: load average %.2f at the end; the runs' files are in %s\n", LoadAverage(), s_WorkDir.c_str());
        PrintFrameRatios();
    });
    return Kestu::Bench::FinishBenchmarks();
}
