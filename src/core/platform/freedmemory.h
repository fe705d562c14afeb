#pragma once

// Memory the program has freed, handed back to the system. The C library keeps freed blocks
// for reuse; after a large folder listing (hundreds of megabytes of small blocks, some of them
// in the heaps of worker threads) that would leave the process that much bigger for good.
namespace freedmemory {

// Returns the free memory of every heap of the process to the system, where the C library
// allows it (glibc); elsewhere it does nothing.
void release();

// Hands the whole pages inside [begin, end) back to the system: the memory stays allocated,
// but reads zeros from then on. For a large buffer of one's own that is read from front to
// back and not read again behind the reader. Elsewhere than on Linux it does nothing.
void discard(const void* begin, const void* end);

} // namespace freedmemory
