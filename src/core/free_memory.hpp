// Hands the allocator's free pages back to the system. After a large decode on a worker thread
// the memory it freed stays with that thread's arena, counted in the process's resident memory,
// until something returns it; the jobs that make large temporaries call this when they end.
#pragma once

namespace tidebell {

void return_free_memory();

}  // namespace tidebell
