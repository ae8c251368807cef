// Writes the archive of arcpack view's tests (view_fixture.h) to the path given, for the
// browser test.
#include <cstdio>

#include "test_support.h"
#include "view_fixture.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s ARCHIVE\n", argc > 0 ? argv[0] : "make_view_fixture");
        return 2;
    }
    write_bytes(argv[1], view_fixture_archive());
    return 0;
}
