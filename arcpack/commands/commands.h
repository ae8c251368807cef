// arcpack/commands/: arcpack's commands (library arcpack_core), one module each: create
// (pack_create, with create_request for its arguments), update, delete and rename
// (pack_update), extract (pack_extract), list with its fixity manifest (pack_list,
// entry_digest), verify (pack_verify) and diff (pack_diff), with their messages
// (command_messages.h). A command takes a request, prints its messages and returns its exit
// status; it calls down into run/, names/, encode/ and the archive library pac, never into
// another command's folder or mount/. The entry point (arcpack_main.cpp) includes this header.
#pragma once

#include "create_request.h"
#include "pack_create.h"
#include "pack_diff.h"
#include "pack_extract.h"
#include "pack_list.h"
#include "pack_update.h"
#include "pack_verify.h"
