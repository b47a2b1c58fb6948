#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace orv {

// One process-wide mutex per name: the first caller creates it, later callers
// get the same one; it lives while anybody holds it.
std::shared_ptr<std::mutex> OpenNamedMutex(const std::string& name);

} // namespace orv
