// arcpack diff: the entries that two archives do not share, by the content extract writes.
#pragma once

#include <cstdint>
#include <string>

#include "name_charset.h"

// Compares archive `before` with archive `after` entry by entry, an entry being known by the
// path extract writes it to (a name that extract refuses, by the name itself; the later of two
// entries of one path, as extract leaves it) and compared by the SHA-256 of the bytes extract
// writes (an entry of stored size 0 holds none, which differs from an empty file). Prints on
// standard output, tab-separated, "removed\tNAME" and "changed\tNAME" in the order of before's
// directory, then "added\tNAME" in the order of after's, NAME as list shows it (NAMES_UTF8:
// converted). The entries are decoded on `threads` threads (0: every online core). Returns 0
// when no entry differs, 1 when one does, 2 when an archive cannot be read (as diff and cmp
// tell trouble from a difference).
int pack_diff(const std::string& before, const std::string& after, NameCharset names, uint32_t threads);
