/*
 * Keeps the single current World alive and drives its frames, clocks, posted calls, pause and
 * quit. RunFrame advances the clocks, then goes through start calls, fixed steps, updates, timers,
 * routines and posts before the services draw, and applies destructions after that. The component
 * passes walk lists of handles and resolve each one just before its call, so an object freed by an
 * earlier call is skipped. The post queue has its own mutex; the component lists have none.
 */
#include "engine/world.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "engine/prefs.hpp"
#include "engine/random.hpp"

namespace engine {

namespace {

World* gCurrent = nullptr;
std::atomic<uint32_t> gGeneration{0};
// Copy of the unscaled clock for Post. It is atomic because RunFrame stores it without holding
// postMutex_.
std::atomic<double> gPostClock{0};

}  // namespace

// ---------------------------------------------------------------- world: lifetime

World::World(WorldConfig config) : config_(std::move(config)) {
    // Thrown before gCurrent is touched, so the existing world stays current; the destructor of
    // the failed one doesn't run and can't clear it.
    if (gCurrent) throw std::logic_error("only one world may exist at a time");
    gCurrent = this;
    gPostClock = 0;
    random_ = std::make_unique<Random>(config_.seed);
}

// The order matters. Destroy merely marks and queues, so ApplyDestructions has to follow it, and
// gCurrent is cleared last so that calls made during the teardown can still reach the world
// through Get.
World::~World() {
    // Sequences first: their frames may refer to components.
    for (auto& r : routines_) r.routine.Reset();
    routines_.clear();
    timers_.clear();
    for (auto* root : Roots()) Destroy(root);
    ApplyDestructions();
    // Services may hold engine objects; they go before the store saves its last state.
    services_.clear();
    if (prefs_) prefs_->Save();
    {
        std::lock_guard lock(postMutex_);
        posts_.clear();
    }
    gCurrent = nullptr;
}

World* World::Current() {
    return gCurrent;
}

World& World::Get() {
    if (!gCurrent) throw std::logic_error("no world exists");
    return *gCurrent;
}

// The store is made on first use. An empty data directory gives one that lives in memory.
Prefs& World::Preferences() {
    if (!prefs_) {
        if (config_.dataDir.empty())
            prefs_ = Prefs::InMemory();
        else
            prefs_ = Prefs::Open(std::filesystem::path(config_.dataDir) / "prefs.db");
        // The Saves of one frame reach the writer together, as one commit.
        prefs_->SetBatching([this](std::function<void()> handOver) { Post(std::move(handOver)); });
    }
    return *prefs_;
}

Random& World::Rng() {
    return *random_;
}

uint32_t World::NextGeneration() {
    uint32_t g = ++gGeneration;
    // After 4294967295 the counter wraps to 0, and the second increment gives 1.
    if (g == 0) g = ++gGeneration;  // 0 is the null handle
    return g;
}

// ---------------------------------------------------------------- world: time and frame

void World::SetScreenSize(Vec2 size) {
    // Written as a negated test so that NaN, which fails both comparisons, is turned away too.
    if (!(size.x >= 1 && size.y >= 1)) return;  // a minimised window reports 0; keep the last size
    screenSize_ = size;
}

void World::SetTimeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0) {
        Log::Warning("time scale must be a finite number of at least 0; unchanged");
        return;
    }
    clock_.timeScale = scale;
}

void World::RunFrame(float realFrameTime) {
    if (!std::isfinite(realFrameTime) || realFrameTime < 0) realFrameTime = 0;
    // The cap applies to the unscaled clock as well: with a cap of 0.1, a stall of 2 seconds moves
    // both clocks on by 0.1 at most at scale 1, and post delays stretch accordingly.
    realFrameTime = std::min(realFrameTime, clock_.maxFrameTime);
    ++clock_.frame;
    clock_.unscaledDelta = realFrameTime;
    clock_.unscaledTime += realFrameTime;
    gPostClock = clock_.unscaledTime;
    // The unscaled clock has already moved on, so delayed posts still come due while suspended.
    if (suspended_) return SuspendedFrame();
    // Until the start calls are done the scaled clocks are provisional: a scale set by a start call
    // decides this frame's, so a game that opens paused loses no time to its first frame.
    const double before = clock_.time;
    AdvanceScaledClock(before, realFrameTime);

    ForEachService([&](Service& s) { s.BeginFrame(); });  // 1
    StartPending();                                       // 2
    AdvanceScaledClock(before, realFrameTime);            // settled: one value for the rest of the frame
    FixedSteps();                                         // 3
    Updates();                                            // 4
    RunTimers();                                          // 5
    RunRoutines(false);
    RunPosts();
    ForEachService([&](Service& s) { s.RouteTaps(); });  // 6
    ForEachService([&](Service& s) { s.Draw(); });       // 7
    RunRoutines(true);                                   // 8
    ApplyDestructions();
    if (pendingScene_ >= 0) PerformRequestedLoad(pendingScene_);
    ForEachService([&](Service& s) { s.EndFrame(); });
    // Last, because the passes above walk these lists by index and removing entries under them
    // would shift the rest.
    CompactOrder();
}

// The frame without game time: the scaled delta is 0 and clock_.time stands still. Start calls,
// steps, updates, timers and routines are left out, while posts, drawing, destructions and a
// requested scene load go on.
void World::SuspendedFrame() {
    clock_.delta = 0;
    ForEachService([&](Service& s) { s.BeginFrame(); });
    RunPosts();
    ForEachService([&](Service& s) { s.RouteTaps(); });
    ForEachService([&](Service& s) { s.Draw(); });
    ApplyDestructions();
    if (pendingScene_ >= 0) PerformRequestedLoad(pendingScene_);
    ForEachService([&](Service& s) { s.EndFrame(); });
    CompactOrder();
}

// Sets the time from the value before the frame instead of adding to it, so a second call replaces
// the first. From 10 with a frame of 0.02, scale 1 gives 10.02; if a start call then sets scale 0,
// the time returns to 10.
void World::AdvanceScaledClock(double before, float realFrameTime) {
    clock_.delta = realFrameTime * clock_.timeScale;
    clock_.time = before + clock_.delta;
}

void World::StartPending() {
    // The queue is emptied first, so components awakened by a start call wait for the next frame.
    auto batch = std::exchange(pendingStart_, {});
    std::vector<Handle> later;
    for (auto h : batch) {
        Component* c = ResolveComponent(h);
        if (!c || c->started_ || c->pendingDestroy_) continue;
        if (!c->IsLive()) {
            later.push_back(h);
            continue;
        }
        c->started_ = true;
        Guard(c, [&] { c->OnStart(); });
    }
    // Those not yet live go back in front of the newcomers: if A is not live and the start of B
    // awakens C, the queue ends as A, C.
    pendingStart_.insert(pendingStart_.begin(), later.begin(), later.end());
}

// Turns the frame's scaled time into whole steps and carries the rest over. With a step of 0.02,
// 0.05 accumulated runs two steps and leaves 0.01 for the next frame.
void World::FixedSteps() {
    accumulator_ += clock_.delta;
    const double step = clock_.fixedStep;
    // A small tolerance keeps 0.02 from losing a step to rounding.
    while (step > 0 && accumulator_ + 1e-7 >= step) {
        accumulator_ -= step;
        float saved = clock_.delta;
        // During a step, delta reads as the fixed step; the frame's own value is put back
        // afterwards for the updates.
        clock_.delta = clock_.fixedStep;
        clock_.inFixedStep = true;
        // The count is taken once and the list is read by index, since a call may register
        // components and make the vector grow.
        size_t n = fixedOrder_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = ResolveComponent(fixedOrder_[i]);
            if (c && c->started_ && c->IsLive()) Guard(c, [&] { c->OnFixedStep(); });
        }
        ForEachService([&](Service& s) { s.AfterFixedStep(clock_.fixedStep); });
        clock_.inFixedStep = false;
        clock_.delta = saved;
    }
}

void World::Updates() {
    size_t n = frameOrder_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ResolveComponent(frameOrder_[i]);
        if (c && c->started_ && c->IsLive()) Guard(c, [&] { c->OnFrame(); });
    }
}

void World::Pause(bool paused) {
    size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ResolveComponent(order_[i]);
        // The enabled flag is not asked for, so a disabled component on an active entity hears the
        // pause too.
        if (c && c->created_ && c->Owner().Active()) Guard(c, [&] { c->OnPause(paused); });
    }
    ForEachService([&](Service& s) { s.Paused(paused); });
    // A paused application may be ended without another frame: the pause saves go to the writer now.
    if (prefs_) prefs_->Flush();
}

void World::Quit() {
    size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ResolveComponent(order_[i]);
        if (c && c->created_ && c->Owner().Active()) Guard(c, [&] { c->OnQuit(); });
    }
    ForEachService([&](Service& s) { s.Quitting(); });
    // Comes after the component and service calls so that what they set is saved as well.
    // Preferences() creates the store if nothing has used it yet.
    Preferences().Save();
    Preferences().FinishWrites();
    quitRequested_ = true;
}

// ---------------------------------------------------------------- world: dispatcher

void World::Post(std::function<void()> call, double delaySeconds) {
    std::lock_guard lock(postMutex_);
    Post_ p;
    // A negative delay counts as 0. An infinite or NaN delay gives a due time the clock won't
    // reach, so the call stays in the queue.
    p.due = gPostClock.load() + (std::isfinite(delaySeconds) ? std::max(0.0, delaySeconds) : 1e300);
    p.seq = nextPostSeq_++;
    p.call = std::move(call);
    posts_.push_back(std::move(p));
}

size_t World::PendingPosts() const {
    std::lock_guard lock(postMutex_);
    return posts_.size();
}

void World::RunPosts() {
    std::vector<Post_> due;
    {
        std::lock_guard lock(postMutex_);
        uint64_t limit = nextPostSeq_;  // posts made while running wait for the next frame
        for (auto it = posts_.begin(); it != posts_.end();) {
            if (it->due <= clock_.unscaledTime && it->seq < limit) {
                due.push_back(std::move(*it));
                it = posts_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Earliest due time first, and equal times in the order of posting. The lock is already
    // released here, so a call may post again.
    std::sort(due.begin(), due.end(),
              [](const Post_& a, const Post_& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (auto& p : due) Guard(nullptr, [&] { p.call(); });
}

}  // namespace engine
