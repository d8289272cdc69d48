#include <gtest/gtest.h>
#include <string>
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/VersionNumber.h"

using namespace playertest;

namespace
{
class PlayerStartup : public filetest::FreshFileSystemTest
{
protected:
    std::string Data() const { return m_Temp.Path(); }
};
}

TEST_F(PlayerStartup, StageOneFailures)
{
    struct Case
    {
        const char* name;
        int managers;        // -1: no file, -2: a folder of that name
        const char* console; // %s: the data folder
    };
    const Case cases[] = {
        {"no file", -1, "No GlobalGameManagers file was found at %s, quitting player!\n"},
        {"a folder of that name", -2, "No GlobalGameManagers file was found at %s, quitting player!\n"},
        {"loader error", 1,
            "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).\r\nMost likely data file is "
            "corrupted, or built with mismatching\r\neditor and platform support versions.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder data;
        if (c.managers == -2)
            ASSERT_EQ(0, mkdir((data / "globalgamemanagers").c_str(), 0755));
        else if (c.managers >= 0)
            WritePlayerDataOrFail(data.Path(), c.managers);
        std::string expected = c.console;
        if (expected.find("%s") != std::string::npos)
            expected.replace(expected.find("%s"), 2, data.Path());

        PlayerShutdownScope shutdown;
        LogCollector quiet(LogCollector::kQuietConsole);
        filetest::ConsoleCapture console;
        EXPECT_FALSE(PlayerInitEngineNoGraphics(data.Path().c_str(), data.Path().c_str()));
        EXPECT_EQ(expected, console.Text());
    }
}

TEST_F(PlayerStartup, BothStagesWithoutArchiveAndTheVersionLineOnce)
{
    WritePlayerDataOrFail(Data());
    PlayerShutdownScope shutdown;
    LogCollector quiet(LogCollector::kQuietConsole);
    filetest::ConsoleCapture console;
    ASSERT_TRUE(PlayerInitEngineNoGraphics(Data().c_str(), Data().c_str()));
    EXPECT_EQ("", console.Text());
    EXPECT_NE(nullptr, GetPlayerSettingsPtr());
    GfxDeviceRecorderScope recorder;
    ASSERT_NE(nullptr, InitializeGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_TRUE(InitializeEngineGraphics());
    // Data without the built-in resources: the error shader is missing, and the player goes on.
    const std::string missing = "The resource Internal-ErrorShader.shader could not be loaded from the resource file!\n";
    const std::string version = std::string("Initialize engine version: ") + GetFullEngineVersion() + "\n";
    EXPECT_EQ(0u, console.Text().find(version + missing)) << console.Text();
    // Asked for once: later requests answer null quietly.
    EXPECT_EQ(nullptr, Shader::GetDefaultErrorShader());
    EXPECT_EQ(std::string::npos, console.Text().find(missing, version.size() + 1)) << console.Text();
    EXPECT_NE(nullptr, GetMeshExtraStreamVertexFormat().GetVertexFormat()) << "the static vertex formats resolve with the graphics";
    EXPECT_TRUE(CleanupEngineGraphics());
    EXPECT_EQ(nullptr, GetMeshExtraStreamVertexFormat().GetVertexFormat());
}

TEST_F(PlayerStartup, UnsupportedGPUFailsStageTwo)
{
    WritePlayerDataOrFail(Data());
    PlayerShutdownScope shutdown;
    LogCollector quiet(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(Data().c_str(), Data().c_str()));
    GfxDeviceRecorderScope recorder;
    ASSERT_NE(nullptr, InitializeGfxDevice());
    // An OpenGL ES 3 device whose driver reports no version.
    GfxDeviceRecorderScope::Device()->SetRenderer(kGfxRendererOpenGLES3x);
    GetGraphicsCaps().rendererString = "y";
    GetGraphicsCaps().gles.level = 2;
    filetest::ConsoleCapture console;
    EXPECT_FALSE(PlayerInitEngineGraphics());
    const std::string text = console.Text();
    const std::string expected = "PlayerInitEngineGraphics: GPU not supported; Your GPU (y) or driver doesn't support OpenGL ES 3\n";
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(expected, text.substr(text.size() - expected.size()));
}
