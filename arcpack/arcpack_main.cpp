// arcpack: creates, lists and verifies ".pac" archives.
#include <cstdio>
#include <cstring>
#include <string>

#include "arcpack_support.h"
#include "pack_create.h"
#include "pack_list.h"
#include "pack_verify.h"

namespace {

int usage(FILE* stream, const char* program, int status)
{
    fprintf(stream, ARCPACK_USAGE, program, program, program, program);
    return status;
}

// create's arguments after the command word; false for wrong ones.
bool parse_create(int argc, char** argv, CreateRequest& request)
{
    int i = 2;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "-m") {
            if (i + 1 >= argc || !method_from_name(argv[i + 1], request.options.method)) return false;
            ++i;
        } else if (arg == "--packed-directory") {
            request.options.packed_directory = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            break;
        }
    }
    if (i >= argc) return false;
    request.archive = argv[i++];
    for (; i < argc; ++i) request.files.push_back(argv[i]);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "arcpack";
    if (argc == 2 && strcmp(argv[1], "--help") == 0) return usage(stdout, program, 0);
    if (argc < 3) return usage(stderr, program, 2);
    std::string command = argv[1];
    if (command == "create") {
        CreateRequest request;
        if (!parse_create(argc, argv, request)) return usage(stderr, program, 2);
        return pack_create(request);
    }
    if (argc != 3) return usage(stderr, program, 2);
    if (command == "list") return pack_list(argv[2]);
    if (command == "verify") return pack_verify(argv[2]);
    return usage(stderr, program, 2);
}
