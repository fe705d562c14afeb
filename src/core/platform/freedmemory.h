#pragma once

// Memory the program has freed, handed back to the system. The C library keeps freed blocks
// for reuse; after a large folder listing (hundreds of megabytes of small blocks, some of them
// in the heaps of worker threads) that would leave the process that much bigger for good.
namespace freedmemory {

// Returns the free memory of every heap of the process to the system, where the C library
// allows it (glibc); elsewhere it does nothing.
void release();

} // namespace freedmemory
