// How many more file descriptors the process may open, for the places that
// need some and would otherwise meet "too many open files" half-way: the
// toolkit's start, a new open-file dialog (threads that each take one).
#pragma once

#include <cstddef>

namespace lumette {

// Descriptor numbers still free below the soft RLIMIT_NOFILE limit; a very
// large number when there is no limit.
std::size_t free_descriptors();

}  // namespace lumette
