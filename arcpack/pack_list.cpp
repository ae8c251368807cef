/*
 * Opens the archive, then prints two header fields, the entry count and a tab-separated line per
 * entry from the directory held in memory, decoding no entry here.
 */
#include "pack_list.h"

#include <cstdio>

#include "archive_input.h"
#include "arcpack_support.h"
#include "printable_name.h"

int pack_list(const std::string& archive)
{
    ArchiveInput input;
    if (!open_archive_input(archive, input)) return 1;
    const PacDirectory& d = input.directory;
    printf("placement: %s\n", d.placement == PAC_PLACEMENT_PLAIN ? "plain" : "packed");
    printf("method: %s\n", method_label(d.header.method).c_str());
    printf("entries: %u\n", d.header.entry_count);
    for (const PacEntry& e : d.entries) {
        std::string name = printable_name(pac_entry_name(e));
        // Written by length, so a zero byte in the name would not cut it short as %s would.
        fwrite(name.data(), 1, name.size(), stdout);
        printf("\t%u\t%u\t%u\n", e.offset, e.stored_size, e.unpacked_size);
    }
    // The prints above go unchecked, so the exit status is whatever this call returns.
    return finish_standard_output(0);
}
