#include "foundation/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnd {
namespace {

using SteadyClock = std::chrono::steady_clock;

double steadySeconds() {
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

SteadyClock::time_point steadyPoint(double seconds) {
    return SteadyClock::time_point(
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds)));
}

enum class Kind { Main, Global, Serial };

// Tasks are ordered by due time, then by submission; the submission number is
// also the task's id for cancellation. Due times are on the virtual clock in
// virtual mode and on the steady clock in real mode (switching modes drops every
// queued task, so the two never mix).
using Key = std::pair<double, std::uint64_t>;

struct Core {
    Core(Kind k, std::string l) : kind(k), label(std::move(l)) {}
    const Kind kind;
    const std::string label;
    // Everything below is guarded by the engine's mutex.
    std::map<Key, Task> pending;
    // The due time of each queued task that can be taken back (a timer's
    // firing): a timer cancelled among thousands finds its task at once.
    std::unordered_map<std::uint64_t, double> cancellable;
    int running = 0;
    bool closed = false;
    bool workerStarted = false;
    std::condition_variable cv;
};

// The queue that the calling thread is running a task of (null outside tasks).
thread_local Core* tCurrent = nullptr;

struct Engine {
    std::mutex m;
    std::atomic<bool> virtualMode{false};
    std::atomic<double> vnow{0};
    std::uint64_t seq = 0;
    std::thread::id processMain;
    std::atomic<std::thread::id> mainThread;
    std::shared_ptr<Core> main = std::make_shared<Core>(Kind::Main, "com.apple.main-thread");
    std::shared_ptr<Core> global = std::make_shared<Core>(Kind::Global, "com.apple.root.default-qos");
    std::vector<std::weak_ptr<Core>> serials;
    int runDepth = 0;
    bool stopRequested = false;
    bool wakeRequested = false;  // a predicate may hold now: check it before sleeping
    bool poolStarted = false;

    // Live cores, main and global first. Called under the mutex.
    std::vector<std::shared_ptr<Core>> cores() {
        std::vector<std::shared_ptr<Core>> out{main, global};
        auto it = serials.begin();
        while (it != serials.end()) {
            if (auto c = it->lock()) {
                if (!c->closed) out.push_back(std::move(c));
                ++it;
            } else {
                it = serials.erase(it);
            }
        }
        return out;
    }
    double queueNow() const { return virtualMode.load() ? vnow.load() : steadySeconds(); }
};

// Never destroyed: worker threads may still use it while the process exits.
Engine& engine() {
    static Engine* e = new Engine;
    return *e;
}

// The process's main thread is the one that runs static initialisation.
const bool kMainThreadRecorded = [] {
    engine().processMain = std::this_thread::get_id();
    engine().mainThread = std::this_thread::get_id();
    return true;
}();

class CurrentScope {
public:
    explicit CurrentScope(Core* c) : saved_(tCurrent) { tCurrent = c; }
    ~CurrentScope() { tCurrent = saved_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    Core* saved_;
};

// Takes the earliest queued task of `c` off its queue. Called under the mutex.
Task takeFirst(Core& c) {
    auto it = c.pending.begin();
    Task task = std::move(it->second);
    if (!c.cancellable.empty()) c.cancellable.erase(it->first.second);
    c.pending.erase(it);
    return task;
}

// Runs one task taken from `c`; the lock is released while it runs and the task
// is destroyed before the lock is taken again.
void runTaken(std::unique_lock<std::mutex>& lk, Core& c, Task task) {
    ++c.running;
    lk.unlock();
    {
        CurrentScope scope(&c);
        task();
        Task done = std::move(task);
    }
    lk.lock();
    --c.running;
}

void workerLoop(std::shared_ptr<Core> c) {
    Engine& e = engine();
    std::unique_lock<std::mutex> lk(e.m);
    while (!c->closed) {
        if (e.virtualMode.load() || c->pending.empty() || (c->kind == Kind::Serial && c->running > 0)) {
            c->cv.wait(lk);
            continue;
        }
        auto it = c->pending.begin();
        const double due = it->first.first;
        if (due > steadySeconds()) {
            c->cv.wait_until(lk, steadyPoint(due));
            continue;
        }
        Task task = takeFirst(*c);
        // Another pool thread may take the next global task meanwhile.
        if (c->kind == Kind::Global && !c->pending.empty()) c->cv.notify_one();
        runTaken(lk, *c, std::move(task));
    }
}

unsigned poolSize() {
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(hw, 2u, 4u);
}

// Called under the mutex after a task was queued on `c`.
void wake(Engine& e, const std::shared_ptr<Core>& c) {
    if (e.virtualMode.load()) return;
    if (c->kind == Kind::Serial && !c->workerStarted) {
        c->workerStarted = true;
        std::thread(workerLoop, c).detach();
    } else if (c->kind == Kind::Global && !e.poolStarted) {
        e.poolStarted = true;
        for (unsigned i = 0; i < poolSize(); ++i) std::thread(workerLoop, c).detach();
    }
    c->cv.notify_one();
}

dispatch::detail::TaskId submitAt(const std::shared_ptr<Core>& c, double due, Task task, bool cancellable = false) {
    if (!task) return 0;
    Engine& e = engine();
    std::unique_lock<std::mutex> lk(e.m);
    if (c->closed) {
        lk.unlock();
        return 0;  // the task is dropped with the queue
    }
    const std::uint64_t id = ++e.seq;
    c->pending.emplace(Key{due, id}, std::move(task));
    if (cancellable) c->cancellable.emplace(id, due);
    wake(e, c);
    return id;
}

dispatch::detail::TaskId submitAfter(const std::shared_ptr<Core>& c, double seconds, Task task,
                                     bool cancellable = false) {
    if (!task) return 0;
    Engine& e = engine();
    double due;
    {
        std::lock_guard<std::mutex> lk(e.m);
        due = e.queueNow() + std::max(0.0, seconds);
    }
    return submitAt(c, due, std::move(task), cancellable);
}

class QueueHandle : public Queue {
public:
    explicit QueueHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~QueueHandle() override {
        if (core_->kind != Kind::Serial) return;
        std::map<Key, Task> dropped;
        {
            std::lock_guard<std::mutex> lk(engine().m);
            core_->closed = true;
            dropped.swap(core_->pending);
            core_->cancellable.clear();
            core_->cv.notify_all();
        }
    }
    const std::string& label() const override { return core_->label; }
    bool isSerial() const override { return core_->kind != Kind::Global; }
    void async(Task task) override { submitAfter(core_, 0, std::move(task)); }
    void after(double seconds, Task task) override { submitAfter(core_, seconds, std::move(task)); }
    bool isCurrent() const override {
        if (tCurrent == core_.get()) return true;
        return core_->kind == Kind::Main && tCurrent == nullptr &&
               std::this_thread::get_id() == engine().mainThread.load();
    }
    const std::shared_ptr<Core>& core() const { return core_; }

private:
    std::shared_ptr<Core> core_;
};

QueueHandle& mainHandle() {
    static QueueHandle* h = new QueueHandle(engine().main);
    return *h;
}

QueueHandle& globalHandle() {
    static QueueHandle* h = new QueueHandle(engine().global);
    return *h;
}

std::shared_ptr<Core> coreOf(Queue& q) {
    auto* h = dynamic_cast<QueueHandle*>(&q);
    return h ? h->core() : nullptr;
}

// Virtual mode: takes the earliest task due by `limit` (from `only` when given).
// A serial queue that is already running a task (a nested pump) is skipped;
// the main queue is not, so that a nested run loop works as it does on the device.
bool takeNext(Engine& e, double limit, Core* only, std::shared_ptr<Core>& core, Task& task, double& due) {
    std::shared_ptr<Core> best;
    for (auto& c : e.cores()) {
        if (only && c.get() != only) continue;
        if (c->pending.empty()) continue;
        if (c->kind == Kind::Serial && c->running > 0) continue;
        const Key& k = c->pending.begin()->first;
        if (k.first > limit) continue;
        if (!best || k < best->pending.begin()->first) best = c;
    }
    if (!best) return false;
    due = best->pending.begin()->first.first;
    task = takeFirst(*best);
    core = std::move(best);
    return true;
}

// Runs virtual tasks due by `limit` until none is left or `until` says stop.
// The clock moves to each task's due time (never backwards).
std::size_t pumpVirtual(double limit, Core* only, bool single, const std::function<bool()>& until) {
    Engine& e = engine();
    std::size_t count = 0;
    std::unique_lock<std::mutex> lk(e.m);
    for (;;) {
        if (until) {
            lk.unlock();
            const bool stop = until();
            lk.lock();
            if (stop) break;
        }
        std::shared_ptr<Core> core;
        Task task;
        double due = 0;
        if (!takeNext(e, limit, only, core, task, due)) break;
        if (due > e.vnow.load()) e.vnow = due;
        runTaken(lk, *core, std::move(task));
        lk.unlock();
        core.reset();
        lk.lock();
        ++count;
        if (single) break;
    }
    return count;
}

// Drops every queued task of every queue; the tasks are destroyed by the caller
// after the lock is released.
std::vector<Task> dropAll(Engine& e) {
    std::vector<Task> dropped;
    for (auto& c : e.cores()) {
        for (auto& [key, task] : c->pending) dropped.push_back(std::move(task));
        c->pending.clear();
        c->cancellable.clear();
    }
    return dropped;
}

void notifyAll(Engine& e) {
    for (auto& c : e.cores()) c->cv.notify_all();
}

}  // namespace

namespace dispatch {

Queue& mainQueue() { return mainHandle(); }
Queue& globalQueue() { return globalHandle(); }

std::shared_ptr<Queue> serialQueue(const std::string& label) {
    auto core = std::make_shared<Core>(Kind::Serial, label);
    {
        std::lock_guard<std::mutex> lk(engine().m);
        engine().serials.push_back(core);
    }
    return std::make_shared<QueueHandle>(std::move(core));
}

bool isMainThread() {
    if (std::this_thread::get_id() != engine().mainThread.load()) return false;
    return tCurrent == nullptr || tCurrent == engine().main.get();
}

namespace detail {

TaskId at(Queue& queue, double clockTime, Task task) {
    auto core = coreOf(queue);
    if (!core) return 0;
    Engine& e = engine();
    if (e.virtualMode.load()) return submitAt(core, clockTime, std::move(task), true);
    return submitAfter(core, clockTime - systemSeconds(), std::move(task), true);
}

bool cancel(Queue& queue, TaskId id) {
    auto core = coreOf(queue);
    if (!core || id == 0) return false;
    Task dropped;
    std::lock_guard<std::mutex> lk(engine().m);
    auto due = core->cancellable.find(id);
    if (due == core->cancellable.end()) return false;  // ran already, or was never queued here
    auto it = core->pending.find(Key{due->second, id});
    core->cancellable.erase(due);
    if (it == core->pending.end()) return false;
    dropped = std::move(it->second);
    core->pending.erase(it);
    return static_cast<bool>(dropped);
}

}  // namespace detail
}  // namespace dispatch

double Clock::now() {
    Engine& e = engine();
    return e.virtualMode.load() ? e.vnow.load() : systemSeconds();
}

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::run() { runUntil(nullptr, std::numeric_limits<double>::infinity()); }

namespace {

// The main run loop's wait; `recheck`: the predicate is also checked every 10 ms.
bool runMainUntil(const std::function<bool()>& predicate, double timeoutSeconds, bool recheck) {
    Engine& e = engine();
    const double timeout = std::max(0.0, timeoutSeconds);
    {
        std::lock_guard<std::mutex> lk(e.m);
        ++e.runDepth;
    }
    auto finish = [&e](bool result) {
        std::lock_guard<std::mutex> lk(e.m);
        --e.runDepth;
        e.stopRequested = false;
        return result;
    };
    auto held = [&] { return predicate && predicate(); };

    if (e.virtualMode.load()) {
        const double deadline = e.vnow.load() + timeout;
        bool stopped = false;
        pumpVirtual(deadline, nullptr, false, [&] {
            if (held()) return true;
            std::lock_guard<std::mutex> lk(e.m);
            stopped = e.stopRequested;
            return stopped;
        });
        if (held()) return finish(true);
        // Nothing left to do before the deadline: a finite wait lets time pass.
        if (!stopped && std::isfinite(deadline) && e.vnow.load() < deadline) e.vnow = deadline;
        return finish(held());
    }

    e.mainThread = std::this_thread::get_id();
    const double deadline = steadySeconds() + timeout;
    Core& c = *e.main;
    std::unique_lock<std::mutex> lk(e.m);
    for (;;) {
        e.wakeRequested = false;  // what woke the loop is seen by the check below
        if (predicate) {
            lk.unlock();
            const bool ok = predicate();
            lk.lock();
            if (ok) {
                lk.unlock();
                return finish(true);
            }
        }
        if (e.stopRequested) break;
        const double now = steadySeconds();
        if (now >= deadline) break;
        if (!c.pending.empty() && !e.virtualMode.load() && c.pending.begin()->first.first <= now) {
            runTaken(lk, c, takeFirst(c));
            continue;
        }
        if (e.wakeRequested) continue;  // woken while the predicate was being checked
        double wakeAt = deadline;
        if (!c.pending.empty()) wakeAt = std::min(wakeAt, c.pending.begin()->first.first);
        if (predicate && recheck) wakeAt = std::min(wakeAt, now + 0.01);
        if (std::isfinite(wakeAt)) {
            c.cv.wait_until(lk, steadyPoint(wakeAt));
        } else {
            c.cv.wait(lk);
        }
    }
    lk.unlock();
    return finish(held());
}

}  // namespace

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    return runMainUntil(predicate, timeoutSeconds, true);
}

bool RunLoop::runUntilWoken(const std::function<bool()>& predicate, double timeoutSeconds) {
    return runMainUntil(predicate, timeoutSeconds, false);
}

void RunLoop::wakeUp() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lk(e.m);
    e.wakeRequested = true;
    e.main->cv.notify_all();
}

void RunLoop::stop() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lk(e.m);
    if (e.runDepth == 0) return;
    e.stopRequested = true;
    e.main->cv.notify_all();
}

void VirtualTime::enable(double start) {
    Engine& e = engine();
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> lk(e.m);
        dropped = dropAll(e);
        e.virtualMode = true;
        e.vnow = start;
        e.mainThread = std::this_thread::get_id();
        e.stopRequested = false;
        notifyAll(e);
    }
}

void VirtualTime::disable() {
    Engine& e = engine();
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> lk(e.m);
        dropped = dropAll(e);
        e.virtualMode = false;
        e.mainThread = e.processMain;
        e.stopRequested = false;
        notifyAll(e);
    }
}

bool VirtualTime::enabled() { return engine().virtualMode.load(); }

std::size_t VirtualTime::runUntilIdle() {
    if (!enabled()) return 0;
    return pumpVirtual(engine().vnow.load(), nullptr, false, nullptr);
}

std::size_t VirtualTime::advance(double seconds) {
    if (!enabled()) return 0;
    Engine& e = engine();
    const double target = e.vnow.load() + std::max(0.0, seconds);
    std::size_t n = pumpVirtual(target, nullptr, false, nullptr);
    if (e.vnow.load() < target) e.vnow = target;
    return n;
}

bool VirtualTime::runOne(Queue& queue) {
    if (!enabled()) return false;
    auto core = coreOf(queue);
    if (!core) return false;
    return pumpVirtual(engine().vnow.load(), core.get(), true, nullptr) == 1;
}

std::size_t VirtualTime::pendingCount() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lk(e.m);
    std::size_t n = 0;
    for (auto& c : e.cores()) n += c->pending.size();
    return n;
}

void VirtualTime::setNow(double secondsSince1970) {
    if (enabled()) engine().vnow = secondsSince1970;
}

}  // namespace fnd
