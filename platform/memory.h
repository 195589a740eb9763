// How the program's allocator treats large blocks.
#pragma once

namespace platform {

// Keeps memory that the program frees for its next allocations instead of handing it back to
// the operating system at once. A matrix command allocates its tables afresh for every
// period and every command; handed back and asked for again, each of their pages is a page
// fault on first touch (zeroed by the system), which for a 500 x 500 product cost as much as
// the product itself. Blocks up to 32 MB then come from the heap, which keeps up to 256 MB
// free at its top; larger blocks are still mapped and unmapped whole. Called once at start.
void keepfreedmemory();

}  // namespace platform
