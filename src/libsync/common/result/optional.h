#pragma once

#include <optional>

namespace HVX {

// A value that may be absent.
template <typename T>
using Optional = std::optional<T>;

} // namespace HVX
