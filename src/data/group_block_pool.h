// The blocks of full row groups (result_table.h) that result tables no longer need, kept for
// the next tables: a large result then fills memory that is already the process's, instead of
// pages the C library handed back to the system when the last result went and that every new
// result would fault in again. At most kPoolBytes are kept in all; a block given beyond that
// pushes the oldest kept ones out (they are freed). Any thread may take and give; the pool is
// shared by every table of the module and frees its blocks when the process ends or the module
// is unloaded (a table released after that frees its own).
#pragma once

#include <cstddef>
#include <memory>

namespace tamsora::data {

using TGroupBlock = std::unique_ptr<std::byte[]>;

inline constexpr std::size_t kPoolBytes = std::size_t{8} * 1024 * 1024;

// A block of size bytes: a kept one of that size when there is one, else a new one. Throws
// std::bad_alloc.
[[nodiscard]] TGroupBlock TakeGroupBlock(std::size_t size);
// Keeps block, of size bytes, for a later TakeGroupBlock (or frees it when it is larger than
// the pool).
void GiveGroupBlock(TGroupBlock block, std::size_t size) noexcept;
// The bytes of the blocks kept now (at most kPoolBytes).
[[nodiscard]] std::size_t KeptGroupBytes();

}  // namespace tamsora::data
