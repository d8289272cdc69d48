// The shell's full-screen movie over the AVFoundation and AVKit stand-ins, in virtual time: the
// engine paused while it plays, the player view controller presented once the movie is ready, a
// tap, the end, an error or a dismissal finishing it; the shell player's scaling rule, its reads
// of a local movie into platform textures (pixels read back from the real OpenGL ES 3 device) and
// its error texts.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <string>
#include <vector>
#include "Classes/Kestu/AVKitVideoPlayback.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/VideoPlayer.h"
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Kits/AVFoundation/AVFoundationQueue.h"
#include "Kits/AVFoundation/Tests/Y4MTestWriter.h"
#include "Kits/AVKit/AVKit.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Kits/Sim/RunLoopCore.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
using y4mtest::Colour;

// A controller whose engine start is skipped and whose window is the test's.
class MovieAppController : public KestuAppController
{
    KITS_OBJC_CLASS(MovieAppController, KestuAppController)

public:
    void startKestu(UIApplication*) override {}
    UIWindow* window() const override { return testWindow.get(); }
    kits::Ref<UIWindow> testWindow;
};
KITS_OBJC_IMPLEMENT_CLASS(MovieAppController, nullptr)

class FullScreenMovie : public shelltest::ControllerFrameTest<MovieAppController>
{
protected:
    void SetUp() override
    {
        ControllerFrameTest::SetUp();
        GetAppController().engineStarted = true;
        // Pausing follows the player only in a built player.
        SetUpTestModules(shelltest::kShellSettingsModules);
        m_BuildSettings = ProduceObject<BuildSettings>();
        SetManagerPtrInContext(kBuildSettings, m_BuildSettings);
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Root = kits::New<UIViewController>();
        m_Window->setRootViewController(m_Root.get());
        m_Window->makeKeyAndVisible();
        m_Controller->testWindow = m_Window;
    }
    void TearDown() override
    {
        if (AVKitVideoPlayback* movie = AVKitVideoPlayback::Current())
            movie->finish();
        m_Controller->testWindow = nullptr;
        m_Root = nullptr;
        m_Window = nullptr;
        ControllerFrameTest::TearDown();
        SetPlayerPauseState(kPlayerRunning);
        SetManagerPtrInContext(kBuildSettings, nullptr);
        DestroySingleObject(m_BuildSettings);
    }

    kits::Ref<NSURL> Movie(const char* name, size_t frames, const std::vector<Colour>& colours = {{128, 128, 128}})
    {
        std::vector<Colour> pictures;
        for (size_t f = 0; f < frames; ++f)
            pictures.push_back(colours[f % colours.size()]);
        const std::string path = m_Home + "/" + name;
        EXPECT_TRUE(y4mtest::WriteFile(path, y4mtest::WriteY4M(8, 8, 30, 1, pictures)));
        return NSURL::fileURLWithPath(NSString::string(path).get());
    }

    BuildSettings* m_BuildSettings = nullptr;
    kits::Ref<UIWindow> m_Window;
    kits::Ref<UIViewController> m_Root;
};

// Records what the shell player tells its delegate.
class PlayerEvents : public NSObject
{
    KITS_OBJC_CLASS(PlayerEvents, NSObject)

public:
    std::vector<std::string> events;
};
KITS_OBJC_IMPLEMENT_CLASS(PlayerEvents, [](kits::objc::Class* cls) {
    using kits::objc::Object;
    kits::objc::class_addMethod(cls, "onPlayerReady", std::function<void(Object*)>([](Object* self) { static_cast<PlayerEvents*>(self)->events.push_back("ready"); }));
    kits::objc::class_addMethod(cls, "onPlayerDidFinishPlayingVideo", std::function<void(Object*)>([](Object* self) { static_cast<PlayerEvents*>(self)->events.push_back("end"); }));
    kits::objc::class_addMethod(cls, "onPlayerError:", std::function<void(Object*, NSError*)>([](Object* self, NSError* error) {
        static_cast<PlayerEvents*>(self)->events.push_back(std::string("error ") + (error != nullptr ? error->localizedDescription()->utf8() : "nil"));
    }));
})
}

TEST_F(FullScreenMovie, PlayingPausesTheEnginePresentsTheMovieOnceReadyAndATapFinishesIt)
{
    EXPECT_FALSE(KestuIsPaused());
    kits::Ref<AVKitVideoPlayback> movie = AVKitVideoPlayback::initAndPlay(Movie("intro.mov", 60).get(), UIColor::blackColor().get(), false, AVLayerVideoGravityResizeAspect, true);
    EXPECT_TRUE(KestuIsPaused());
    EXPECT_TRUE(AVKitVideoPlaybackIsShowing());
    EXPECT_EQ(movie.get(), AVKitVideoPlayback::Current());
    EXPECT_EQ(nullptr, movie->videoViewController()) << "started on the next run-loop turn";
    kits::sim::RunDue();
    AVPlayerViewController* controller = movie->videoViewController();
    ASSERT_NE(nullptr, controller);
    EXPECT_FALSE(controller->showsPlaybackControls());
    EXPECT_FALSE(controller->allowsPictureInPicturePlayback());
    EXPECT_EQ(movie.get(), controller->transitioningDelegate());
    EXPECT_EQ(0.0, controller->view()->backgroundColor()->red());
    // The movie's keys load on AVFoundation's turns of the run loop: ready, it plays, presented.
    EXPECT_EQ(controller, m_Root->presentedViewController());
    EXPECT_EQ(movie->videoPlayer()->player(), controller->player());
    EXPECT_TRUE(movie->videoPlayer()->isPlaying());
    EXPECT_TRUE(controller->prefersStatusBarHidden()) << "no controls";
    EXPECT_EQ(m_Root->supportedInterfaceOrientations(), controller->supportedInterfaceOrientations());
    // A touch on the movie ends it.
    kits::sim::TouchBegan(1, 10, 10);
    kits::sim::RunFor(0.05);
    EXPECT_EQ(nullptr, m_Root->presentedViewController());
    EXPECT_FALSE(AVKitVideoPlaybackIsShowing());
    EXPECT_FALSE(KestuIsPaused());
    EXPECT_EQ(nullptr, movie->videoPlayer());
    kits::sim::TouchEnded(1, 10, 10);
    kits::sim::RunFor(0.05);
}

TEST_F(FullScreenMovie, TheEndAnErrorOrADismissalFinishesTheMovie)
{
    // Half a second of movie: over after its end.
    kits::Ref<AVKitVideoPlayback> ending = AVKitVideoPlayback::initAndPlay(Movie("short.mov", 15).get(), nullptr, true, nullptr, false);
    kits::sim::RunFor(0.1);
    ASSERT_TRUE(AVKitVideoPlaybackIsShowing());
    kits::sim::RunFor(0.5);
    EXPECT_FALSE(AVKitVideoPlaybackIsShowing());
    EXPECT_FALSE(KestuIsPaused());
    EXPECT_EQ(nullptr, m_Root->presentedViewController());

    // A file the platform cannot read.
    const std::string text = m_Home + "/notes.mov";
    ASSERT_TRUE(y4mtest::WriteFile(text, {'n', 'o', 't', 'e', 's'}));
    testing::internal::CaptureStdout();
    kits::Ref<AVKitVideoPlayback> failing = AVKitVideoPlayback::initAndPlay(NSURL::fileURLWithPath(NSString::string(text).get()).get(), nullptr, true, nullptr, false);
    kits::sim::RunFor(0.1);
    EXPECT_EQ("[prepareAsset]Error: Cannot Open\n(null)\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(AVKitVideoPlaybackIsShowing());
    EXPECT_FALSE(KestuIsPaused());

    // Dismissed by the system.
    kits::Ref<AVKitVideoPlayback> dismissed = AVKitVideoPlayback::initAndPlay(Movie("long.mov", 90).get(), nullptr, true, nullptr, false);
    kits::sim::RunFor(0.1);
    ASSERT_NE(nullptr, m_Root->presentedViewController());
    m_Root->dismissViewControllerAnimated(true, nullptr);
    EXPECT_FALSE(AVKitVideoPlaybackIsShowing());
    EXPECT_FALSE(KestuIsPaused());
    EXPECT_EQ(nullptr, dismissed->videoViewController());
}

// The engine's request (a script's Handheld.PlayFullScreenMovie): the movie starts on the next
// turn with the controls, tap and gravity of its modes; one at a time.
TEST_F(FullScreenMovie, TheEnginesRequestStartsTheMovieWithItsModes)
{
    const std::string path = Movie("asked.mov", 90)->path()->utf8();
    const struct
    {
        int32_t control;
        int32_t scaling;
        bool controls;
        bool cancelOnTouch;
        const char* gravity;
    } cases[] = {
        {0, 1, true, false, AVLayerVideoGravityResizeAspect},
        {1, 2, true, false, AVLayerVideoGravityResizeAspectFill},
        {2, 3, false, true, AVLayerVideoGravityResize},
        {3, 0, false, false, AVLayerVideoGravityResizeAspect},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.control << " " << c.scaling);
        ASSERT_TRUE(PlayFullScreenMovie(path.c_str(), 0.0f, 0.5f, 1.0f, 1.0f, c.control, c.scaling));
        EXPECT_FALSE(PlayFullScreenMovie(path.c_str(), 0.0f, 0.0f, 0.0f, 1.0f, 0, 1)) << "one asked for already";
        EXPECT_FALSE(AVKitVideoPlaybackIsShowing()) << "not before the next turn";
        kits::sim::RunDue();
        AVKitVideoPlayback* movie = AVKitVideoPlayback::Current();
        ASSERT_NE(nullptr, movie);
        EXPECT_TRUE(KestuIsPaused());
        kits::sim::RunFor(0.05);
        AVPlayerViewController* controller = movie->videoViewController();
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(c.controls, controller->showsPlaybackControls());
        EXPECT_EQ(c.gravity, controller->videoGravity());
        EXPECT_EQ(0.5, controller->view()->backgroundColor()->green());
        EXPECT_FALSE(PlayFullScreenMovie(path.c_str(), 0.0f, 0.0f, 0.0f, 1.0f, 0, 1)) << "one is showing";
        kits::sim::TouchBegan(1, 10, 10);
        kits::sim::RunFor(0.05);
        kits::sim::TouchEnded(1, 10, 10);
        kits::sim::RunFor(0.05);
        EXPECT_EQ(c.cancelOnTouch, !AVKitVideoPlaybackIsShowing()) << "a tap ends it only when it cancels on input";
        if (AVKitVideoPlayback* left = AVKitVideoPlayback::Current())
            left->finish();
        EXPECT_FALSE(KestuIsPaused());
    }
    EXPECT_FALSE(PlayFullScreenMovie("", 0.0f, 0.0f, 0.0f, 1.0f, 0, 1));
}

TEST_F(FullScreenMovie, AMovieOfTheScreensShapeFillsIt)
{
    const struct
    {
        CGSize video, screen;
        bool fill;
    } cases[] = {{{1920, 1080}, {1280, 720}, true}, {{1920, 1080}, {1024, 768}, false}, {{640, 480}, {1024, 768}, true}, {{1080, 1920}, {1280, 720}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.fill, shell::VideoPlayer::CheckScalingModeAspectFill(c.video, c.screen)) << c.video.width << " x " << c.video.height << " on " << c.screen.width;
    EXPECT_TRUE(shell::VideoPlayer::CanPlayToTexture(NSURL::fileURLWithPath(NSString::string("/a.mov").get()).get()));
    EXPECT_FALSE(shell::VideoPlayer::CanPlayToTexture(NSURL::URLWithString(NSString::string("http://127.0.0.1/a.mov").get()).get()));
}

TEST_F(FullScreenMovie, AnUnexpectedPixelFormatMakesNoTexture)
{
    CMVideoSampling sampling;
    kits::Ref<CVPixelBuffer> buffer = kits::New<CVPixelBuffer>(4, 4, 0x61626364, nullptr); // 'abcd'
    size_t width = 0, height = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, CMVideoSampling_SampleBuffer(&sampling, buffer.get(), &width, &height));
    EXPECT_EQ("CMVideoSampling_SampleBuffer: unexpected pixel format 'abcd'\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(4u, width);
    EXPECT_EQ(buffer.get(), sampling.cvImageBuffer) << "the image buffer is kept";
    EXPECT_EQ(2, buffer->retainCount());
    CMVideoSampling_Uninitialize(&sampling);
    EXPECT_EQ(1, buffer->retainCount());
    EXPECT_EQ(nullptr, sampling.cvImageBuffer);
}

// A web address plays but gives no pictures to textures; a local movie gives the picture due at
// the player's time, as a texture of the shell's cache on the main display's OpenGL ES context.
TEST_F(FullScreenMovie, ALocalMovieIsReadIntoTexturesOfThePictureDueNow)
{
    if (!kits::opengles::IsAvailable())
    {
        if (kits::opengles::IsRequired())
            FAIL() << "no OpenGL ES through EGL here (KESTU_REQUIRE_GLES=1)";
        GTEST_SKIP() << "no OpenGL ES through EGL here";
    }
    kits::sim::GetConfig().screenWidth = 64;
    kits::sim::GetConfig().screenHeight = 64;
    UIScreen::mainScreen()->applyConfiguration();
    GetIPhoneScreenState() = IPhoneScreenState();
    GetQualitySettings().GetCurrent().antiAliasing = 0;
    shelltest::RegisterDisplayBlitTypes();
    const int32_t gles = apiOpenGLES3;
    ASSERT_EQ(apiOpenGLES3, SelectRenderingAPIFrom(&gles, 1));
    DisplayManager::Instance();
    AppControllerCreateMainView();
    ASSERT_NE(nullptr, InitializeGfxDevice());

    kits::avfoundation::ServeWebMovie("http://127.0.0.1/intro.mov", (m_Home + "/web.mov").c_str());
    Movie("web.mov", 30);
    kits::Ref<PlayerEvents> events = kits::New<PlayerEvents>();
    {
        kits::Ref<shell::VideoPlayer> web = kits::New<shell::VideoPlayer>();
        web->setDelegate(events.get());
        ASSERT_TRUE(web->loadVideo(NSURL::URLWithString(NSString::string("http://127.0.0.1/intro.mov").get()).get()));
        kits::sim::RunFor(0.05);
        ASSERT_EQ(std::vector<std::string>{"ready"}, events->events);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(web->playToTexture());
        EXPECT_EQ("[prepareReader]Error: non-file url. no video to texture.\n", testing::internal::GetCapturedStdout());
        EXPECT_EQ("error nil", events->events.back());
        EXPECT_FALSE(web->isPlaying());
        web->unloadPlayer();
    }

    const Colour teal = {90, 150, 90}, orange = {150, 80, 200}, violet = {70, 190, 170};
    kits::Ref<shell::VideoPlayer> local = kits::New<shell::VideoPlayer>();
    events->events.clear();
    local->setDelegate(events.get());
    ASSERT_TRUE(local->loadVideo(Movie("local.mov", 30, {teal, orange, violet}).get()));
    EXPECT_EQ(0, local->curFrameTexture()) << "no reader yet";
    kits::sim::RunFor(0.05);
    ASSERT_TRUE(local->readyToPlay());
    EXPECT_FLOAT_EQ(1.0f, local->durationSeconds());
    ASSERT_TRUE(local->playToTexture());
    // 1.5 frames into the movie the reader has read on to the first picture after that time:
    // frame 2 (violet).
    kits::sim::RunFor(1.5 / 30.0);
    const intptr_t texture = local->curFrameTexture();
    ASSERT_NE(0, texture);
    EXPECT_EQ(8, local->videoSize().width);
    EXPECT_EQ(texture, local->curFrameTexture()) << "the same time: the same texture";
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    uint8_t rgba[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    uint8_t bgra[4];
    y4mtest::ExpectedBGRA(violet, bgra);
    EXPECT_EQ((std::vector<int>{bgra[2], bgra[1], bgra[0], 255}), (std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]}));
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(GL_LINEAR, filter);
    local->unloadPlayer();
    EXPECT_EQ(0, local->curFrameTexture());
    shelltest::TearDownDisplays();
}
