#pragma once

namespace tidewick {

// Hands memory that has been freed back to the operating system where the allocator keeps it
// otherwise: after the store has parsed or encoded a large snapshot on a worker thread, that
// thread's allocator arena would hold several megabytes of free pages for the rest of the run.
void releaseFreedMemory();

} // namespace tidewick
