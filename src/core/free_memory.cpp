/*
 * Asks the C library to release free heap memory, keeping no padding.
 */
#include "core/free_memory.hpp"

#include <malloc.h>

namespace tidebell {

void return_free_memory() {
    malloc_trim(0);
}

}  // namespace tidebell
