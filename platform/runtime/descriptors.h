// How many more file descriptors the process may open, for the places that
// need some and would otherwise meet "too many open files" half-way: the
// toolkit's start, a new open-file dialog (threads that each take one).
// And the standard three, which must be open before anything else is.
#pragma once

#include <cstddef>

namespace lumette {

// Descriptor numbers still free below the soft RLIMIT_NOFILE limit; a very
// large number when there is no limit.
std::size_t free_descriptors();

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// the next file or connection the process opens cannot take its number: a
// display connection on 2 would get every warning written into its
// protocol. For the very start of the process (it allocates nothing, and
// only makes system calls).
void open_standard_descriptors();

}  // namespace lumette
