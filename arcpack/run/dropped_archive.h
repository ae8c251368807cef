// Where an archive dropped on arcpack.exe in Explorer is extracted: a folder of its own beside
// it, named after it, and never one that is already there, so that a tree extracted (and
// edited) before is never written over by a second drop.
#pragma once

#include <functional>
#include <string>

// The most " (N)" a dropped archive's folder takes before the drop gives up.
constexpr unsigned DROPPED_FOLDER_MAX_NUMBER = 9999;

// The folder's name for archive (a path; '/' and '\\' end its folders): the archive's name
// without ".pac" (in any case), without the dots and spaces that would end it (Windows drops
// them: "a..pac" is "a"), beside it. A name without that ending, or whose stem is nothing but
// dots and spaces (".pac", "..pac", which would be the folder itself or the one above it),
// gets ".files" added instead (".pac.files").
std::string dropped_folder_name(const std::string& archive);

// The folder to extract into: dropped_folder_name, or when taken says that something is there
// already, that name with " (2)", " (3)" and on to DROPPED_FOLDER_MAX_NUMBER added; "" when
// every one is taken.
std::string dropped_archive_folder(const std::string& archive, const std::function<bool(const std::string&)>& taken);
