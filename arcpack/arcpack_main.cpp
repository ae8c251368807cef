// arcpack: creates, updates, extracts, lists and verifies ".pac" archives.
#include <cstdio>
#include <cstring>
#include <string>

#include "arcpack_support.h"
#include "command_line.h"
#include "create_request.h"
#include "pack_create.h"
#include "pack_extract.h"
#include "pack_list.h"
#include "pack_update.h"
#include "pack_verify.h"

namespace {

int run_create(const CommandLine& line)
{
    CreateRequest request;
    if (!build_create_request(line, request)) return 1;
    if (!archive_may_be_replaced(line.archive, line.force)) return 1;
    return pack_create(request);
}

int run_update(const CommandLine& line)
{
    UpdateRequest request;
    request.archive = line.archive;
    request.names = line.names;
    request.quiet = line.quiet;
    NameConverter names;
    if (!open_name_converter(names, line.names) || !collect_sources(line, names, request.sources)) {
        fprintf(stderr, "arcpack: %s not updated\n", line.archive.c_str());
        return 1;
    }
    return pack_update(request);
}

int run_extract(const CommandLine& line)
{
    ExtractRequest request;
    request.archive = line.archive;
    if (!line.folder.empty()) request.folder = line.folder;
    request.names = line.names;
    request.flat = line.flat;
    request.wanted = line.operands;
    request.quiet = line.quiet;
    request.threads = line.threads;
    return pack_extract(request);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "arcpack";
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        print_usage(stdout, program);
        return 0;
    }
    CommandLine line;
    std::string message;
    if (!parse_command_line(argc, argv, line, message)) {
        if (message.empty()) {
            print_usage(stderr, program);
        } else {
            fprintf(stderr, "arcpack: %s\n", message.c_str());
        }
        return 2;
    }
    switch (line.command) {
    case ARCPACK_CREATE:
        return run_create(line);
    case ARCPACK_UPDATE:
        return run_update(line);
    case ARCPACK_LIST:
        return line.json ? pack_list_json(line.archive) : pack_list(line.archive, line.names);
    case ARCPACK_VERIFY:
        return pack_verify(line.archive);
    case ARCPACK_EXTRACT:
        return run_extract(line);
    }
    return 2;
}
