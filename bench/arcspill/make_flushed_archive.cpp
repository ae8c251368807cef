// make_flushed_archive DIR [ENTRIES [KiB]]: writes ENTRIES (20) script files of KiB (1024)
// kibibytes each, every one deflated by zlib at level 6 with a Z_SYNC_FLUSH after every line (a
// block and an empty stored block per line, as engines that write their logs and scripts a line
// at a time make them), as DIR/flushed.pac (method 3: the zlib streams) and DIR/flushed.zip (the
// very same deflate data, method 8), for timing arcspill beside an unzipper.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "flushed_streams.h"
#include "io_primitives.h"
#include "pac_format.h"

namespace {

using Data = std::vector<uint8_t>;

void put16(Data& d, uint32_t v)
{
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Data& d, uint32_t v)
{
    put16(d, v & 0xFFFF);
    put16(d, v >> 16);
}

// Writes data as the file name; false with errno set when it cannot.
bool write_data(const std::string& name, const Data& data)
{
    UniqueFd fd(io_open(name, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE));
    return fd && io_write(fd.get(), data.data(), data.size()) && io_close(fd.release());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s DIR [ENTRIES [KiB]]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const uint32_t count = argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : 20;
    const size_t size = (argc > 3 ? static_cast<size_t>(atoi(argv[3])) : 1024) << 10;
    mkdir(dir.c_str(), 0755);
    std::vector<Data> contents, streams;
    for (uint32_t i = 0; i < count; ++i) {
        contents.push_back(script_lines(size, 28 + i));
        streams.push_back(deflate_with(contents.back(), 6, Z_DEFAULT_STRATEGY, 8, 0, true));
    }

    Data pac(PAC_HEADER_SIZE + size_t{PAC_ENTRY_SIZE} * count);
    memcpy(pac.data() + 4, &count, 4);  // little-endian hosts only: a benchmark's input
    const uint32_t method = PAC_METHOD_ZLIB;
    memcpy(pac.data() + 8, &method, 4);
    Data zip, central;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = "line" + std::to_string(i) + ".txt";
        const Data& s = streams[i];
        const uint32_t unpacked = static_cast<uint32_t>(contents[i].size());
        uint8_t* e = pac.data() + PAC_HEADER_SIZE + size_t{PAC_ENTRY_SIZE} * i;
        memcpy(e, name.c_str(), name.size());
        const uint32_t fields[3] = {static_cast<uint32_t>(pac.size()), unpacked, static_cast<uint32_t>(s.size())};
        memcpy(e + 64, fields, sizeof fields);
        pac.insert(pac.end(), s.begin(), s.end());

        // The zip holds the deflate data between the zlib header (2 bytes) and the Adler-32 (4).
        const uint32_t crc = static_cast<uint32_t>(crc32(0, contents[i].data(), unpacked));
        const uint32_t deflated = static_cast<uint32_t>(s.size() - 6);
        const uint32_t local_at = static_cast<uint32_t>(zip.size());
        for (Data* d : {&zip, &central}) {
            const bool local = d == &zip;
            put32(*d, local ? 0x04034B50 : 0x02014B50);
            if (!local) put16(*d, 20);  // made by
            put16(*d, 20);              // needed to extract
            put16(*d, 0);               // flags
            put16(*d, 8);               // deflate
            put16(*d, 0);               // time
            put16(*d, 0x21);            // date: 1980-01-01
            put32(*d, crc);
            put32(*d, deflated);
            put32(*d, unpacked);
            put16(*d, static_cast<uint32_t>(name.size()));
            put16(*d, 0);  // extra field
            if (!local) {
                put16(*d, 0);  // comment
                put16(*d, 0);  // disk
                put16(*d, 0);  // internal attributes
                put32(*d, 0);  // external attributes
                put32(*d, local_at);
            }
            d->insert(d->end(), name.begin(), name.end());
        }
        zip.insert(zip.end(), s.begin() + 2, s.end() - 4);
    }
    const uint32_t central_at = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, count);
    put16(zip, count);
    put32(zip, static_cast<uint32_t>(central.size()));
    put32(zip, central_at);
    put16(zip, 0);
    for (const auto& [name, data] : {std::pair{dir + "/flushed.pac", &pac}, std::pair{dir + "/flushed.zip", &zip}}) {
        if (!write_data(name, *data)) {
            fprintf(stderr, "%s: %s\n", name.c_str(), strerror(errno));
            return 1;
        }
    }
    return 0;
}
