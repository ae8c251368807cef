// Running arcspill end to end in a fresh temporary directory and collecting every file the
// run leaves behind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

using Files = std::map<std::string, Bytes>;

// Every regular file under root (relative names), the archive itself included.
void list_files(const std::string& root, const std::string& prefix, Files& files);

// A run inside work/ of a fresh temporary directory, so that a name climbing out by one
// level would still land where the listing sees it.
struct ExtractRun {
    TempDir dir;
    std::string work = dir.file("work");
    RunResult result;
    Files files;  // everything under the temporary directory after the run, archive excluded
    bool fault_hit = false;

    ExtractRun();
    void go(const Bytes& archive, const std::vector<std::string>& args = {"a.pac"});
    void exec(const std::vector<std::string>& args);
    // As go, with the write-fault library making the run's fault.at-th matching call fail.
    void go_with_fault(const Bytes& archive, const WriteFault& fault);
    // Lists the files after a run (go and exec do this themselves).
    void collect();
};

// files with "work/" put before every name.
Files in_work(const Files& files);
