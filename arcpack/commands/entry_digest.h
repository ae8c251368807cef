// The SHA-256 of an entry's content as extract writes it, for fixity manifests (list --sha256)
// and the comparison of two archives (diff). The hash comes from libgcrypt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "archive_input.h"
#include "pac_format.h"

using Sha256 = std::array<uint8_t, 32>;

struct EntryDigest {
    // Whether extract writes a file for the entry from its content: its stored size is not 0
    // and not larger than the archive. (Its name may still be refused: that is the caller's.)
    bool written = false;
    Sha256 sha256{};     // of the bytes extract writes; of no bytes when it writes none
    std::string damage;  // verify's reason (entry_problem_of), "" for a sound entry
};

// Makes libgcrypt ready for use on every thread; call once on the main thread before
// digesting. False, after "arcpack: SHA-256 cannot be computed (REASON)" on standard error,
// when it cannot be.
bool sha256_ready();

// Decodes the entry as extract does (streamed, at constant memory, above
// EXTRACT_STREAM_ABOVE) and hashes the bytes it writes: the decoded bytes, then the fill.
// Reads are positional: several threads may digest entries of one archive at once.
void digest_entry(const ArchiveInput& input, const PacEntry& entry, EntryDigest& out);

// The digests of every entry, computed on `threads` worker threads (0: every online core) and
// handed to each in directory order on the calling thread. False when a digest ran out of
// memory (nothing is handed over from that entry on).
bool digest_entries(const ArchiveInput& input, uint32_t threads,
                    const std::function<void(size_t index, const EntryDigest& digest)>& each);

// The digest in lower-case hexadecimal, as sha256sum prints it.
std::string sha256_hex(const Sha256& digest);
