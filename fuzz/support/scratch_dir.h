// A folder of this process's own under the temporary directory, for the files a harness hands
// to the code under test.
#pragma once

#include <string>

// Made on first use and removed with everything in it when the process exits normally. Ends
// the process loudly when the folder cannot be made.
const std::string& scratch_dir();
