// The simulator's hot paths. A display-link tick (run-loop scheduling, the pause check and the
// message to the target; budget 5 µs) against calling the target directly; a touch injected and
// delivered to its view (budget 2 µs per touch) against queueing and calling a std::function;
// presenting a phone-sized renderbuffer with capture against presenting without (why capture is
// off by default).
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <deque>
#include <functional>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/QuartzCore/CADisplayLink.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"

namespace
{
class BenchTarget : public NSObject
{
    KITS_OBJC_CLASS(BenchTarget, NSObject)

public:
    void tick(CADisplayLink*) { ++ticks; }
    int64_t ticks = 0;
};
KITS_OBJC_IMPLEMENT_CLASS(BenchTarget, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "tick:", std::function<void(kits::objc::Object*, CADisplayLink*)>([](kits::objc::Object* self, CADisplayLink* link) {
        static_cast<BenchTarget*>(self)->tick(link);
    }));
})

class BenchView : public UIView
{
    KITS_OBJC_CLASS(BenchView, UIView)

public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet& touches, UIEvent*) override { received += int64_t(touches.size()); }
    void touchesEnded(const UITouchSet& touches, UIEvent*) override { received += int64_t(touches.size()); }
    int64_t received = 0;
};
KITS_OBJC_IMPLEMENT_CLASS(BenchView, nullptr)

void BM_DisplayLinkTick(benchmark::State& state)
{
    kits::sim::Reset();
    kits::sim::SetVirtualTime(true);
    kits::Ref<BenchTarget> target = kits::New<BenchTarget>();
    kits::Ref<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(target.get(), "tick:");
    link->addToRunLoop(NSRunLoop::currentRunLoop(), NSRunLoopCommonModes);
    const double period = 1.0 / 60.0;
    for (auto _ : state)
        kits::sim::RunUntil(kits::sim::Uptime() + period);
    link->invalidate();
    state.counters["ticks"] = double(target->ticks);
    kits::sim::Reset();
}
BENCHMARK(BM_DisplayLinkTick);

void BM_DirectCallOfTheTarget(benchmark::State& state)
{
    kits::Ref<BenchTarget> target = kits::New<BenchTarget>();
    BenchTarget* volatile receiver = target.get();
    for (auto _ : state)
        receiver->tick(nullptr);
    benchmark::DoNotOptimize(target->ticks);
}
BENCHMARK(BM_DirectCallOfTheTarget);

// One iteration: a touch begins and ends (two events, two touches delivered).
void BM_TouchInjection(benchmark::State& state)
{
    kits::sim::Reset();
    kits::sim::SetVirtualTime(true);
    kits::Ref<UIWindow> window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
    kits::Ref<UIViewController> controller = kits::New<UIViewController>();
    kits::Ref<BenchView> view = kits::New<BenchView>(UIScreen::mainScreen()->bounds());
    controller->setView(view.get());
    window->setRootViewController(controller.get());
    window->makeKeyAndVisible();
    for (auto _ : state)
    {
        kits::sim::TouchBegan(1, 100, 200);
        kits::sim::TouchEnded(1, 100, 200);
        kits::sim::DeliverInput();
        kits::sim::RunDue();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    state.counters["delivered"] = double(view->received);
    window = nullptr;
    kits::sim::Reset();
}
BENCHMARK(BM_TouchInjection);

void BM_QueueAndCallStdFunction(benchmark::State& state)
{
    std::deque<std::function<void()>, Kestu::Bench::CAllocator<std::function<void()>>> queue;
    int64_t calls = 0;
    for (auto _ : state)
    {
        queue.push_back([&calls] { ++calls; });
        queue.push_back([&calls] { ++calls; });
        while (!queue.empty())
        {
            queue.front()();
            queue.pop_front();
        }
    }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_QueueAndCallStdFunction);

// 828 × 1792: an iPhone 11's screen in pixels.
void Present(benchmark::State& state, int32_t captureEvery)
{
    kits::sim::Reset();
    kits::Ref<EAGLContext> context = EAGLContext::initWithAPI(3);
    if (!context || !EAGLContext::setCurrentContext(context.get()))
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    kits::Ref<CAEAGLLayer> layer = kits::New<CAEAGLLayer>();
    layer->setBounds(CGRectMake(0, 0, 414, 896));
    layer->setContentsScale(2);
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    kits::sim::GetConfig().captureEveryFrames = captureEvery;
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        context->presentRenderbuffer(GL_RENDERBUFFER);
        glFinish();
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    EAGLContext::setCurrentContext(nullptr);
    kits::sim::Reset();
}

void BM_PresentWithCapture(benchmark::State& state)
{
    Present(state, 1);
}
BENCHMARK(BM_PresentWithCapture)->Unit(benchmark::kMillisecond);

void BM_PresentWithoutCapture(benchmark::State& state)
{
    Present(state, 0);
}
BENCHMARK(BM_PresentWithoutCapture)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_DisplayLinkTick", "BM_DirectCallOfTheTarget");
        reporter.PrintRatio("BM_TouchInjection", "BM_QueueAndCallStdFunction");
        reporter.PrintRatio("BM_PresentWithCapture", "BM_PresentWithoutCapture");
        // Against the budgets: a tick within 5 µs, a touch (half an iteration) within 2 µs.
        reporter.PrintLabelledRatio("display-link tick / 5 us budget", reporter.Time("BM_DisplayLinkTick"), 5000.0);
        reporter.PrintLabelledRatio("one injected touch / 2 us budget", reporter.Time("BM_TouchInjection") / 2.0, 2000.0);
    });
    return Kestu::Bench::FinishBenchmarks();
}
