// The archive arcpack view's tests serve: Shift-JIS names in '\\' folders, a BMP and a PNG, a
// Shift-JIS script, a damaged entry, two visual indexes (28- and 32-byte record heads) whose
// records name the pictures with '/' between folders (one of them the damaged entry as its
// base), and an entry whose name is markup.
#pragma once

#include <string>

#include "test_support.h"

// 画像 and 表 in code page 932 (表's second byte is '\\').
constexpr const char* VIEW_FOLDER = "\x89\xe6\x91\x9c";
constexpr const char* VIEW_PNG = "\x89\xe6\x91\x9c\\\x95\x5c.png";
constexpr const char* VIEW_BASE = "\x89\xe6\x91\x9c\\bg.bmp";
constexpr const char* VIEW_SCRIPT = "script\\\x83\x56\x81\x5b\x83\x93.txt";  // script\シーン.txt
// 「こんにちは」と彼女は言った。 in UTF-8, the script's first line.
constexpr const char* VIEW_SCRIPT_TEXT =
    "\xe3\x80\x8c\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x8d\xe3\x81\xa8\xe5\xbd\xbc"
    "\xe5\xa5\xb3\xe3\x81\xaf\xe8\xa8\x80\xe3\x81\xa3\xe3\x81\x9f\xe3\x80\x82";
constexpr const char* VIEW_DAMAGED = "damaged.txt";
constexpr const char* VIEW_MARKUP = "<img src=x onerror=alert(1)>";
constexpr const char* VIEW_INDEX_28 = "visual.dat";
constexpr const char* VIEW_INDEX_32 = "visual32.dat";

// The archive's bytes (method zlib, plain directory).
Bytes view_fixture_archive();
