#pragma once
// Memory written right after it is allocated and then read all over (the
// columns of a large table, the look-up table of a column of many distinct
// texts) costs a page fault for every 4 KiB on first touch, and a page-table
// walk at nearly every later random read. The kernel is asked to back such
// memory with large pages where it can: advice only, which a system without
// large pages, or memory in use already, ignores. Blocks under 4 MiB are
// left alone.

#include <cstddef>

namespace wrenfold {

void advise_large_pages(void* data, std::size_t bytes);

}  // namespace wrenfold
