/*
 * Keeps a process-wide list of weak references to opened objects, each with the function that
 * closes it, and closes the survivors when Python's atexit runs. Remember fills the list;
 * CloseEverything records the exiting thread, raises a flag and closes;
 * ClosedAtExitByAnotherThread reads both.
 */
#include "ClosedAtExit.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Line.h"

namespace torvane::python {
namespace {

struct Open {
    // Weak, so being listed does not keep an object open.
    std::weak_ptr<void> object;
    void (*close)(void*);
};

struct Registry {
    std::mutex guard;
    std::vector<Open> open;
    std::atomic<bool> closedAtExit{false};
    std::atomic<std::thread::id> exitThread{};
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;  // never destroyed: parked threads may outlive static destructors
    return *registry;
}

// At exit: stops what daemon threads still run and puts the ports back.
void CloseEverything()
{
    Registry& registry = TheRegistry();
    registry.exitThread.store(std::this_thread::get_id());
    registry.closedAtExit.store(true);
    std::vector<std::pair<std::shared_ptr<void>, void (*)(void*)>> open;
    {
        // Only collects strong references under the lock; closing happens after its release, so a
        // slow Close does not block the registry, and no object can vanish meanwhile.
        const std::lock_guard lock(registry.guard);
        for (const Open& known : registry.open)
            if (std::shared_ptr<void> object = known.object.lock())
                open.emplace_back(std::move(object), known.close);
    }
    WithoutGil([&] {
        for (const auto& [object, close] : open)
            close(object.get());
    });
}

}  // namespace

void CloseAtExit(pybind11::module_&)
{
    pybind11::module_::import("atexit").attr("register")(pybind11::cpp_function(&CloseEverything));
}

void Remember(const std::shared_ptr<void>& object, void (*close)(void*))
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.guard);
    // Drops entries whose objects are gone, so the list does not grow with every open.
    std::erase_if(registry.open, [](const Open& known) { return known.object.expired(); });
    registry.open.push_back({object, close});
}

bool ClosedAtExitByAnotherThread()
{
    const Registry& registry = TheRegistry();
    return registry.closedAtExit.load() && registry.exitThread.load() != std::this_thread::get_id();
}

}  // namespace torvane::python
