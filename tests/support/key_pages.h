#pragma once

#include <QtGlobal>

// Keys of an unlocked vault live in pages of their own that are kept out of core dumps; the
// kernel lists them with the "dd" flag. Their total shows whether a vault, or a key made for
// one, is still alive somewhere in the process: a figure taken before an action and again after
// it tells that the action left no key behind. Other such pages (the kernel's own) stay constant.
namespace KeyPages {

// Kibibytes of the process's memory that is excluded from core dumps; -1 when the kernel does
// not say.
qint64 kib();

} // namespace KeyPages
