/*
 * Writes an archive into work/, runs the program there, then reads the whole temporary directory
 * back into files. Each kind of run ends in collect, which rebuilds the map from disk. Nothing
 * here empties work/ between runs, so a later exec sees what an earlier run left.
 */
#include "extract_run.h"

#include <dirent.h>
#include <sys/stat.h>

void list_files(const std::string& root, const std::string& prefix, Files& files)
{
    DIR* d = opendir((root + "/" + prefix).c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string rel = prefix.empty() ? name : prefix + "/" + name;
        struct stat st {};
        // lstat does not follow symbolic links, so a link is neither read nor entered, and one
        // pointing at a parent directory cannot cause endless recursion.
        if (lstat((root + "/" + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) list_files(root, rel, files);
        else if (S_ISREG(st.st_mode)) files[rel] = read_bytes(root + "/" + rel);
    }
    closedir(d);
}

ExtractRun::ExtractRun() { mkdir(work.c_str(), 0700); }

void ExtractRun::go(const Bytes& archive, const std::vector<std::string>& args)
{
    write_bytes(work + "/a.pac", archive);
    exec(args);
}

void ExtractRun::exec(const std::vector<std::string>& args)
{
    result = run_program("arcspill", args, work);
    collect();
}

void ExtractRun::go_with_fault(const Bytes& archive, const WriteFault& fault)
{
    write_bytes(work + "/a.pac", archive);
    result = run_program_with_fault("arcspill", {"a.pac"}, work, fault, fault_hit);
    collect();
}

void ExtractRun::collect()
{
    files.clear();
    list_files(dir.path, "", files);
    files.erase("work/a.pac");
}

Files in_work(const Files& files)
{
    Files out;
    for (const auto& [name, data] : files) out["work/" + name] = data;
    return out;
}
