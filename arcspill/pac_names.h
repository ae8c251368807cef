// Entry names that must never be written: names that would leave the current directory.
// Both '/' and '\\' count as separators.
#pragma once

#include <string>

// True for a name that starts with a separator, one with a drive designation (a letter and
// ':' at its start), and one with a ".." component.
bool pac_name_escapes(const std::string& name);
