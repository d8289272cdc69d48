#include "Kits/AVFoundation/AVFoundationQueue.h"
#include <atomic>
#include <map>
#include <mutex>
#include "Kits/Foundation/SerialWorkQueue.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

namespace kits::avfoundation
{
namespace
{
SerialWorkQueue& AVWorkThread()
{
    static SerialWorkQueue* const s_Thread = new SerialWorkQueue("kits.avfoundation");
    return *s_Thread;
}

SerialWorkQueue& AVAudioThread()
{
    static SerialWorkQueue* const s_Thread = new SerialWorkQueue("kits.avfoundation.audio");
    return *s_Thread;
}

std::atomic<bool> s_AVForcedFailures[kFailCount];
std::atomic<bool> s_AVWebStarved{false};
std::mutex s_AVWebMoviesMutex;

std::map<std::string, std::string>& AVWebMovies()
{
    static std::map<std::string, std::string>* const s_Movies = new std::map<std::string, std::string>();
    return *s_Movies;
}

struct AVResetHookInstaller
{
    AVResetHookInstaller()
    {
        kits::sim::AddResetHook([] {
            for (std::atomic<bool>& forced : s_AVForcedFailures)
                forced = false;
            s_AVWebStarved = false;
            std::lock_guard<std::mutex> lock(s_AVWebMoviesMutex);
            AVWebMovies().clear();
        });
    }
} s_AVResetHookInstaller;
}

void PostWork(std::function<void()> work)
{
    if (!work)
        return;
    if (kits::sim::IsVirtualTime())
        kits::sim::Schedule(0.0, std::move(work));
    else
        AVWorkThread().post(std::move(work));
}

void PostAudioWork(std::function<void()> work)
{
    if (!work)
        return;
    if (kits::sim::IsVirtualTime())
        kits::sim::Schedule(0.0, std::move(work));
    else
        AVAudioThread().post(std::move(work));
}

void DrainWork()
{
    AVWorkThread().drain();
    AVAudioThread().drain();
    AVWorkThread().drain();
}

void SetForcedFailure(Failure failure, bool forced)
{
    if (failure >= 0 && failure < kFailCount)
        s_AVForcedFailures[failure] = forced;
}

bool IsForcedFailure(Failure failure)
{
    return failure >= 0 && failure < kFailCount && s_AVForcedFailures[failure].load();
}

void ServeWebMovie(const char* url, const char* path)
{
    if (url == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_AVWebMoviesMutex);
    if (path != nullptr)
        AVWebMovies()[url] = path;
    else
        AVWebMovies().erase(url);
}

std::string WebMoviePath(const std::string& url)
{
    std::lock_guard<std::mutex> lock(s_AVWebMoviesMutex);
    auto found = AVWebMovies().find(url);
    return found != AVWebMovies().end() ? found->second : std::string();
}

void SetWebStarved(bool starved)
{
    s_AVWebStarved = starved;
}

bool IsWebStarved()
{
    return s_AVWebStarved.load();
}
}
