// The play-script compiler on small scripts against a build laid out by hand.
#include <gtest/gtest.h>
#include "Tools/PlayScript/PlayScript.h"

namespace
{
const char kManifest[] = R"({"clips": {"home_loop": {"file": "sharedassets0.resource", "offset": 0, "size": 768044, "frequency": 48000, "samples": 192000, "encoding": "pcm"},
    "hit": {"file": "sharedassets0.resource", "offset": 8452736, "size": 19244, "frequency": 48000, "samples": 4800, "encoding": "pcm"}},
  "scenes": [{"name": "Home", "buildIndex": 0, "path": "Assets/Scenes/Home.scene"}, {"name": "Level1", "buildIndex": 1, "path": "Assets/Scenes/Level1.scene"}],
  "settings": {"sampleRate": 48000}, "clocks": {"MainClock": {"bpm": 120, "beatsPerBar": 4}}})";
// Level1's camera: size 5 at the origin; on a 320 x 400 screen a unit is 40 points.
const char kPlayMap[] = R"({"scenes": {"Level1": {"camera": {"orthographicSize": 5, "position": [0, 0]},
    "points": {"B": {"world": [-1.5, 1.5]}, "Cell": {"world": [2.5, 0.5]}, "Start": {"screen": [160, 380]}, "Middle": {"viewport": [0.5, 0.5]}}}}})";

playscript::BuildInfo Build()
{
    playscript::BuildInfo info;
    std::string error;
    EXPECT_TRUE(playscript::ReadManifest(kManifest, "content-manifest.json", info, error)) << error;
    EXPECT_TRUE(playscript::ReadPlayMap(kPlayMap, "playmap.json", info, error)) << error;
    return info;
}

playscript::CompileResult Compile(const std::string& text)
{
    return playscript::CompilePlay(text, "t.play", Build(), playscript::Screen{320, 400});
}

TEST(PlayCompiler, TouchesKeysAndTimesBecomeTheSimulatorsScript)
{
    const playscript::CompileResult result = Compile(
        "rate 48000\n"
        "tempo 120 4 MainClock\n"
        "screen 320x400 # the points below\n"
        "scene Level1   # the board\n"
        "at 0.5 tap Middle\n"
        "at bar 7 + 0.25 s tap Start\n"
        "at bar 8 beat 2 drag B to Cell over 0.1\n"
        "at 20 swipe 100,100 right 40\n"
        "at 21 key RightArrow\n"
        "at 21 key R\n"
        "at 22 resign\n"
        "at 23 activate\n"
        "at 24 tap world:0,0 for 0.5\n"
        "at 30 quit\n");
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ("# Compiled from t.play by kestu-playc.\n"
              "at 0.5 touch began 1 160 200\n"
              "at 0.55 touch ended 1 160 200\n"
              "at 12.25 touch began 2 160 380\n"
              "at 12.3 touch ended 2 160 380\n"
              // Bar 8 beat 2: 7 bars and a beat of 0.5 s. B (-1.5, 1.5) is (100, 140); the cell (2.5, 0.5) is (260, 180).
              "at 14.5 touch began 3 100 140\n"
              "at 14.55 touch moved 3 180 160\n"
              "at 14.6 touch moved 3 260 180\n"
              "at 14.65 touch ended 3 260 180\n"
              "at 20 touch began 4 100 100\n"
              "at 20.05 touch moved 4 120 100\n"
              "at 20.1 touch moved 4 140 100\n"
              "at 20.15 touch ended 4 140 100\n"
              "at 21 key UIKeyInputRightArrow\n"
              "at 21 key r\n"
              "at 22 resign\n"
              "at 23 activate\n"
              "at 24 touch began 5 160 200\n"
              "at 24.5 touch ended 5 160 200\n"
              "at 30 quit\n",
        result.script);
}

TEST(PlayCompiler, ExpectationsAreWrittenWithClipsAndUnitsResolved)
{
    const playscript::CompileResult result = Compile(
        "rate 48000\n"
        "tempo 120 4\n"
        "expect log \"TRACE * ready\"\n"
        "expect order \"Bootstrap\" \"Loaded \\\"Home\\\"\"\n"
        "expect noerrors\n"
        "expect trace LevelEntered \"Home\" at 96000\n"
        "expect trace FigureLevel \"2\" @1 time 15\n"
        "expect channel home_loop at bar after event LevelEntered \"Home\"\n"
        "expect channel hit at event Play + 1 s within 64\n"
        "expect wav start home_loop = 0.25,-0.125 every 1 beats count 8 within 1e-6\n"
        "expect nowav 0.3 from event LevelEntered \"Level2\" - 2 bars\n"
        "expect file \"Documents/progress.json\" has \"\\\"current\\\":2\"\n");
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ("# Expectations of t.play, compiled by kestu-playc.\n"
              "rate 48000\n"
              "expect t.play:3 log \"TRACE * ready\"\n"
              "expect t.play:4 order \"Bootstrap\" \"Loaded \\\"Home\\\"\"\n"
              "expect t.play:5 noerrors\n"
              "expect t.play:6 trace LevelEntered \"Home\" at 96000\n"
              "expect t.play:7 trace FigureLevel \"2\" time 15\n"
              "expect t.play:8 channel home_loop@sharedassets0.resource:0 at grid 2 after event LevelEntered \"Home\"\n"
              "expect t.play:9 channel hit@sharedassets0.resource:8452736 at event Play + 48000 within 64\n"
              "expect t.play:10 wav start home_loop@sharedassets0.resource:0 = 0.25,-0.125 every 24000 count 8 within 1e-06\n"
              "expect t.play:11 nowav 0.3 from event LevelEntered \"Level2\" - 192000\n"
              "expect t.play:12 file \"Documents/progress.json\" has \"\\\"current\\\":2\"\n",
        result.expectations);
}

TEST(PlayCompiler, RefusesBadLinesWithTheirFileAndLine)
{
    const std::string header = "rate 48000\ntempo 120 4\nscreen 320x400\nscene Level1\nat 5 tap Start\n";
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"at 6 tap Nowhere", "t.play:6: unknown place 'Nowhere' in the scene 'Level1'"},
        {"at 4 tap Start", "t.play:6: the time 4 s is before the previous line's 5 s"},
        {"at bar 3 tap Start", "t.play:6: the time 4 s is before the previous line's 5 s"},
        {"at nan tap Start", "t.play:6: \"nan\" is not a finite number (a time in seconds)"},
        {"at 1e400 tap Start", "t.play:6: \"1e400\" is not a finite number (a time in seconds)"},
        {"at 0x10 tap Start", "t.play:6: \"0x10\" is not a finite number (a time in seconds)"},
        {"at 90000 tap Start", "t.play:6: 90000 is out of range for a time in seconds (0 to 86400)"},
        {"at 6 tap 400,10", "t.play:6: the place (400,10) lies outside the 320 x 400 screen, at (400, 10)"},
        {"at 6 tap Start for 0", "t.play:6: 0 is out of range for a duration in seconds after \"for\" (above 0 to 60)"},
        {"at 6 swipe Start up 0", "t.play:6: 0 is out of range for a distance in points (above 0 to 10000)"},
        {"at 6 swipe Start sideways 10", "t.play:6: unknown direction \"sideways\" (up, down, left or right)"},
        {"at 6 swipe Start down 40", "t.play:6: the swipe ends outside the screen, at (160, 420)"},
        {"at 6 key F13", "t.play:6: unknown key 'F13' (the keys: RightArrow, LeftArrow, UpArrow, DownArrow, Escape, Space, Return, Tab, Backspace, "
                         "BackQuote, A-Z or one other character)"},
        {"at 6 key RightArow", "t.play:6: unknown key 'RightArow' (the nearest: RightArrow)"},
        {"at 6 key uparrow", "t.play:6: unknown key 'uparrow' (the nearest: UpArrow)"},
        {"at 6 key Esc", "t.play:6: unknown key 'Esc' (the nearest: Escape)"},
        {"at 6 key back", "t.play:6: unknown key 'back' (the nearest: Backspace, BackQuote)"},
        {"at 6 jump", "t.play:6: unknown action \"jump\" (tap, drag, swipe, key, capture, resign, activate or quit)"},
        {"at 6 quit now", "t.play:6: unexpected \"now\""},
        {"at bar 9 beat 5 tap Start", "t.play:6: \"5\" is not a whole number from 1 to 4 (a beat of the bar from 1)"},
        {"jump 6", "t.play:6: unknown statement \"jump\" (rate, tempo, screen, scene, at or expect)"},
        {"rate 44100", "t.play:6: the rate is declared twice"},
        {"scene Home", "t.play:6: the scene 'Home' has no play map"},
        {"scene Attic", "t.play:6: unknown scene 'Attic'"},
        {"expect channel drum at 0", "t.play:6: unknown clip 'drum' (not in the content manifest)"},
        {"expect wav 0 = 0.5 every 0.00001 s count 2", "t.play:6: 0.00001 s is not a whole number of samples up to 2^40 at 48000 Hz"},
        {"expect log TRACE", "t.play:6: expected a quoted text, not \"TRACE\""},
        {"expect log \"open", "t.play:6: a quoted text is not closed"},
        {"expect trace Ready at", "t.play:6: expected a sample at the end of the line"},
        {"expect trace Ready at soon", "t.play:6: \"soon\" is not a sample (a whole number, \"event\", \"bar after\", \"beat after\", \"start\" or \"end\")"},
        {"expect trace Ready @0 at 5", "t.play:6: \"@0\" is not an occurrence @1 to @1000000"},
        {"expect file \"../etc/passwd\" has \"x\"", "t.play:6: the file path is relative to the saved files' folder and stays inside it"},
        {"expect wav 0 = inf", "t.play:6: \"inf\" is not a finite sample value"},
        {"expect sound", "t.play:6: unknown expectation \"sound\""},
    };
    for (const auto& c : cases)
    {
        const playscript::CompileResult result = Compile(header + c.line + "\n");
        EXPECT_FALSE(result.ok) << c.line;
        ASSERT_EQ(1u, result.errors.size()) << c.line;
        EXPECT_EQ(c.error, result.errors[0]) << c.line;
    }
}

TEST(PlayCompiler, RefusesDeclarationsTheBuildContradicts)
{
    const struct
    {
        const char* script;
        const char* error;
    } cases[] = {
        {"rate 44100\n", "t.play:1: the rate 44100 Hz is not the build's output rate 48000 Hz"},
        {"tempo 100 4\n", "t.play:1: the tempo 100 bpm, 4 beats a bar is not the build's (MainClock: 120 bpm, 4 beats a bar)"},
        {"tempo 120 3 MainClock\n", "t.play:1: the tempo 120 bpm, 3 beats a bar is not the build's (MainClock: 120 bpm, 4 beats a bar)"},
        {"tempo 120 4 SideClock\n", "t.play:1: unknown clock 'SideClock' (the build has MainClock: 120 bpm, 4 beats a bar)"},
        {"tempo 0 4\n", "t.play:1: 0 is out of range for a tempo in beats a minute (above 0 to 1000)"},
        {"at bar 2 quit\n", "t.play:1: \"bar\" needs the tempo (\"tempo <bpm> <beats a bar>\" before this line)"},
        {"at 1 tap Start\n", "t.play:1: the place 'Start' is named before a scene (\"scene <name>\")"},
        {"expect wav 0 = 1 every 1 s count 2\n", "t.play:1: \"s\" needs the rate (\"rate <hz>\" before this line)"},
        {"rate 48000\nexpect channel hit at bar after event X\n", "t.play:2: \"bar after\" needs the rate and the tempo declared before this line"},
    };
    for (const auto& c : cases)
    {
        const playscript::CompileResult result = Compile(c.script);
        ASSERT_EQ(1u, result.errors.size()) << c.script;
        EXPECT_EQ(c.error, result.errors[0]) << c.script;
    }
    // Every bad line is reported, not only the first.
    EXPECT_EQ(2u, Compile("at 1 hop\nat 2 quit\nat 3 skip\n").errors.size());
}

// A line refused for its time still declares its capture: only its own mistake is reported,
// not one for every later line that names the capture.
TEST(PlayCompiler, ARefusedLineStillDeclaresItsCapture)
{
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"at 4 capture later", "t.play:2: the time 4 s is before the previous line's 5 s"},
        {"at nan capture later", "t.play:2: \"nan\" is not a finite number (a time in seconds)"},
        {"at 6 capture later now", "t.play:2: unexpected \"now\""},
    };
    for (const auto& c : cases)
    {
        const playscript::CompileResult result = Compile(std::string("at 5 capture flight\n") + c.line +
                                                         "\nexpect frame flight differs later\nexpect frame later differs flight\n");
        EXPECT_EQ(std::vector<std::string>{c.error}, result.errors) << c.line;
    }
    // A capture's name that is refused declares nothing.
    EXPECT_EQ((std::vector<std::string>{"t.play:1: a capture's name is letters, digits, '-' and '_'", "t.play:2: no line captures the frame 'a.b'"}),
        Compile("at 5 capture a.b\nexpect frame a.b differs a.b\n").errors);
}

// The game's fitting, laid out by hand: a camera of size 5 widened below the aspect 1.2, and a
// 480 x 180 button anchored 300 canvas units above the bottom's centre of a canvas scaled to a
// 1170 x 2532 reference, width and height matched half and half.
const char kFittedMap[] = R"({"scenes": {"Level1": {"camera": {"orthographicSize": 5, "minAspect": 1.2, "position": [0, 0]},
    "points": {"B": {"world": [-1.5, 1.5]},
        "Start": {"canvas": {"element": "Canvas/Start", "at": [0.5, 0.5],
            "scaler": {"mode": 1, "scaleFactor": 1, "referenceResolution": [1170, 2532], "screenMatchMode": 0, "matchWidthOrHeight": 0.5},
            "rects": [{"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 300], "sizeDelta": [480, 180], "pivot": [0.5, 0.5]}]}},
        "Corner": {"screen": [10, 10]}}}}})";

playscript::CompileResult CompileOn(const char* playMap, const std::string& text, const playscript::Screen& screen)
{
    playscript::BuildInfo info;
    std::string error;
    EXPECT_TRUE(playscript::ReadManifest(kManifest, "content-manifest.json", info, error)) << error;
    EXPECT_TRUE(playscript::ReadPlayMap(playMap, "playmap.json", info, error)) << error;
    return playscript::CompilePlay(text, "t.play", info, screen);
}

// A script of names plays alike on every screen: the button where the canvas scaler puts it for
// the screen's pixels, the world point through the camera as fitted to the screen's aspect.
TEST(PlayCompiler, NamedPlacesFollowTheScreen)
{
    const struct
    {
        playscript::Screen screen;
        const char* tap; // Start's centre
        const char* b;   // B's place
    } cases[] = {
        // 390 x 844 at any scale: the scaler's factor is a third of a pixel a unit a pixel of
        // scale, so the button's centre is 100 points up; the camera is widened to 6 units each
        // side, 32.5 points a unit.
        {{390, 844, 1}, "195 744", "146.25 373.25"},
        {{390, 844, 3}, "195 744", "146.25 373.25"},
        // 768 x 1024 at scale 2: the factor is sqrt(1536 / 1170 x 2048 / 2532) = 1.0304711 pixels
        // a unit, 0.51524 points: the centre is 154.57066 points up; the camera's size 5 x 1.2 /
        // 0.75 = 8 shows 64 points a unit.
        {{768, 1024, 2}, "384 869.42934", "288 416"},
        // 844 x 390 (wider than 1.2: the size stays 5, 39 points a unit); the factor is
        // sqrt(844 / 1170 x 390 / 2532) = 0.33333 again.
        {{844, 390, 1}, "422 290", "363.5 136.5"},
        // 320 x 568 at scale 2: sqrt(640 / 1170 x 1136 / 2532) = 0.4953981 pixels a unit,
        // 0.2476991 points: 74.30972 points up; size 5 x 1.2 x 568 / 320 = 10.65, 26.667 points a
        // unit.
        {{320, 568, 2}, "160 493.690279", "120 244"},
    };
    for (const auto& c : cases)
    {
        const playscript::CompileResult result = CompileOn(kFittedMap, "scene Level1\nat 1 tap Start\nat 2 tap B\n", c.screen);
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
        EXPECT_NE(std::string::npos, result.script.find("at 1 touch began 1 " + std::string(c.tap) + "\n")) << c.screen.width << "\n" << result.script;
        EXPECT_NE(std::string::npos, result.script.find("at 2 touch began 2 " + std::string(c.b) + "\n")) << c.screen.width << "\n" << result.script;
    }
}

// A canvas place in an element nested in stretched parents, at a fraction of its rectangle, on
// canvases of a fixed factor and of the smaller or larger screen ratio.
TEST(PlayCompiler, CanvasPlacesFollowTheirRects)
{
    playscript::PlacePoint point;
    point.space = "canvas";
    // A panel inset 10 units from each edge of its canvas; in it a 40 x 20 bar whose pivot is its
    // top-right corner, anchored at the panel's top right and moved 5 left: the bar spans x from
    // W - 10 - 5 - 40 to W - 15, y from H - 10 - 20 to H - 10.
    PlayMapCanvasRect panel;
    panel.anchorMin[0] = 0, panel.anchorMin[1] = 0, panel.anchorMax[0] = 1, panel.anchorMax[1] = 1;
    panel.sizeDelta[0] = -20, panel.sizeDelta[1] = -20;
    PlayMapCanvasRect bar;
    bar.anchorMin[0] = 1, bar.anchorMin[1] = 1, bar.anchorMax[0] = 1, bar.anchorMax[1] = 1;
    bar.pivot[0] = 1, bar.pivot[1] = 1;
    bar.anchoredPosition[0] = -5;
    bar.sizeDelta[0] = 40, bar.sizeDelta[1] = 20;
    point.rects = {panel, bar};
    // A quarter of the bar's width from its left, its bottom edge.
    point.x = 0.25;
    point.y = 0.0;
    const auto at = [&](const playscript::Screen& screen) {
        const playscript::ScreenPoint p = playscript::CanvasToScreen(point, screen);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    };
    // A fixed factor of 1 on 200 x 100 points at scale 2: a canvas of 400 x 200 units, half a
    // point each. The bar's left is 345, its bottom 170: (355, 170) units, (177.5, 15) points.
    EXPECT_EQ("177.500000 15.000000", at({200, 100, 2}));
    point.scaler.scaleFactor = 2; // a point a unit at scale 2: a 200 x 100 canvas, (155, 70)
    EXPECT_EQ("155.000000 30.000000", at({200, 100, 2}));
    // Against 200 x 200: the width's ratio 1, the height's 0.5 (at scale 1); the smaller gives a
    // 400 x 200 canvas at 0.5 points a unit, the larger a 200 x 100 one at 1.
    point.scaler.mode = 1;
    point.scaler.referenceWidth = 200;
    point.scaler.referenceHeight = 200;
    point.scaler.screenMatchMode = 1;
    EXPECT_EQ("177.500000 15.000000", at({200, 100, 1}));
    point.scaler.screenMatchMode = 2;
    EXPECT_EQ("155.000000 30.000000", at({200, 100, 1}));
}

// Screen points are points of one screen: a script that uses them declares it and is refused,
// at that line alone, on another.
TEST(PlayCompiler, ScreenPointsNeedTheirScreen)
{
    const playscript::Screen phone{390, 844, 1};
    EXPECT_EQ((std::vector<std::string>{
                  "t.play:2: the place (20,30) is a point of one screen: declare the screen the script's points are for (\"screen 390x844\") "
                  "before it, or name a canvas or world place of the play map",
                  "t.play:3: the place 'Corner' is a point of one screen: declare the screen the script's points are for (\"screen 390x844\") "
                  "before it, or name a canvas or world place of the play map"}),
        CompileOn(kFittedMap, "scene Level1\nat 1 tap 20,30\nat 2 tap Corner\nat 3 tap Start\nat 4 tap viewport:0.5,0.5\n", phone).errors);
    const std::string declared = "screen 390x844\nscene Level1\nat 1 tap 20,30\nat 2 tap Corner\nexpect frame later 195,422 is 0,0,0\nat 3 capture later\n";
    EXPECT_TRUE(CompileOn(kFittedMap, declared, phone).ok);
    EXPECT_TRUE(CompileOn(kFittedMap, declared, {390, 844, 3}).ok);
    EXPECT_EQ((std::vector<std::string>{"t.play:1: the script's screen points are for the 390 x 844 screen, not the 768 x 1024 one it is "
                                        "compiled for: name canvas or world places of the play map to play it on any screen"}),
        CompileOn(kFittedMap, declared, {768, 1024, 2}).errors);
    // A refused declaration declares nothing: the third line is the second declaration.
    EXPECT_EQ((std::vector<std::string>{"t.play:1: \"390x844@3\" is not a screen <width>x<height> in points", "t.play:3: the screen is declared twice"}),
        CompileOn(kFittedMap, "screen 390x844@3\nscreen 390x844\nscreen 390x844\n", phone).errors);
}

TEST(PlayCompiler, BoundsTheLineLength)
{
    const playscript::CompileResult result = Compile("at 1 quit # " + std::string(1100, 'x') + "\nat\t2 quit\x01\n");
    ASSERT_EQ(2u, result.errors.size());
    EXPECT_EQ("t.play:1: the line is longer than 1024 characters", result.errors[0]);
    EXPECT_EQ("t.play:2: the line holds a control character", result.errors[1]);
}

TEST(PlayCompiler, RefusesMalformedBuildFiles)
{
    const struct
    {
        const char* text;
        bool playMap;
        const char* error;
    } cases[] = {
        {"{\"clips\": {", false, "m.json: not JSON (at byte 11: Missing a name for object member.)"},
        {"[1]", false, "m.json: not a JSON object"},
        {"{\"clips\": {\"a\": {\"file\": 3}}, \"scenes\": []}", false, "m.json: the clip 'a' is not {\"file\", \"offset\", \"frequency\", \"samples\"}"},
        {"{\"clips\": {}, \"scenes\": [], \"clocks\": {\"C\": {\"bpm\": \"fast\", \"beatsPerBar\": 4}}}", false,
            "m.json: the clock 'C' is not {\"bpm\", \"beatsPerBar\"} of finite numbers"},
        {"{\"scenes\": {\"S\": {\"points\": {\"p\": {\"world\": [1, 2]}}}}}", true, "m.json: the scene 'S': the world point 'p' needs the scene's camera"},
        {"{\"scenes\": {\"S\": {\"camera\": {\"orthographicSize\": -1}, \"points\": {}}}}", true,
            "m.json: the scene 'S': the camera is not {\"orthographicSize\" above 0, \"minAspect\" above 0, \"position\": [x, y]}"},
        {"{\"scenes\": {\"S\": {\"points\": {\"p\": {\"attic\": [1, 2]}}}}}", true, "m.json: the scene 'S': the point 'p' has the unknown space 'attic'"},
        {"{\"scenes\": {\"S\": {\"camera\": {\"orthographicSize\": 5, \"minAspect\": 0}, \"points\": {}}}}", true,
            "m.json: the scene 'S': the camera is not {\"orthographicSize\" above 0, \"minAspect\" above 0, \"position\": [x, y]}"},
        {"{\"scenes\": {\"S\": {\"points\": {\"p\": {\"canvas\": {\"element\": \"C\", \"at\": [0.5, 0.5]}}}}}}", true,
            "m.json: the scene 'S': the canvas point 'p' is not {\"element\", \"at\", \"scaler\", \"rects\"} as a build writes it"},
        {"{\"scenes\": {\"S\": {\"points\": {\"p\": {\"canvas\": {\"element\": \"C\", \"at\": [0.5, 0.5], \"scaler\": {\"mode\": 2, \"scaleFactor\": 1, "
         "\"referenceResolution\": [1, 1], \"screenMatchMode\": 0, \"matchWidthOrHeight\": 0}, \"rects\": []}}}}}}", true,
            "m.json: the scene 'S': the canvas point 'p' is not {\"element\", \"at\", \"scaler\", \"rects\"} as a build writes it"},
    };
    for (const auto& c : cases)
    {
        playscript::BuildInfo info;
        std::string error;
        EXPECT_FALSE(c.playMap ? playscript::ReadPlayMap(c.text, "m.json", info, error) : playscript::ReadManifest(c.text, "m.json", info, error)) << c.text;
        EXPECT_EQ(c.error, error);
    }
    // Deep nesting is an error, not a stack overflow.
    playscript::BuildInfo info;
    std::string error;
    EXPECT_FALSE(playscript::ReadManifest(std::string(100000, '['), "m.json", info, error));
}
}
