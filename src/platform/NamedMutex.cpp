/*
 * Keeps weak references by name, so a mutex dies with its last holder and the next call for that
 * name makes a fresh one.
 */
#include "NamedMutex.h"

#include <map>

namespace orv {

std::shared_ptr<std::mutex> OpenNamedMutex(const std::string& name) {
    static std::mutex registryLock;
    static std::map<std::string, std::weak_ptr<std::mutex>> registry;
    std::lock_guard lock(registryLock);
    auto& slot = registry[name];
    auto mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

} // namespace orv
