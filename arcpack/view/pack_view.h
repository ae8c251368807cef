// arcpack/view/: arcpack view (library arcpack_view): the archive served to a browser
// (pack_view, below), what it serves without the HTTP (view_archive), the page it serves
// (page/, embedded at build time) and its messages (view_messages.h). It stands above the
// commands and the mount, whose listing, verification, tree and cache it reuses, and calls
// down into them, run/, names/ and the composers' libraries; only the entry point calls it.
//
// arcpack view: an archive served read-only to a browser on this machine, until Ctrl+C.
//
// The server (cpp-httplib) listens on 127.0.0.1 only. The page (GET /, /view.js, /view.css)
// holds nothing of the archive; everything under /api/ needs the session's token, a random
// 256-bit value that the address's fragment carries to the page (no server or log sees a
// fragment), as "Authorization: Bearer TOKEN", compared in constant time. A request whose Host
// is not 127.0.0.1:PORT is refused (403) whatever it asks for, so that a page of another site
// that got a name of its own resolved to 127.0.0.1 reads nothing; a request without the token
// or with a wrong one gets 403; a method other than GET gets 405. Every response carries a
// strict Content-Security-Policy, nosniff, no-referrer and no-store. Other paths outside /api/
// get 404.
//
// The API:
//   GET /api/entries                          view_entries_json (view_archive.h)
//   GET /api/entries/N                        entry N's decoded bytes, its content type from
//                                             its name; 422 with verify's reason when it is
//                                             damaged; one byte range: 206 with the part cut
//                                             at the entry's end, 416 past it (the server's
//                                             own ranges: the library's are cleared)
//   GET /api/entries/N/records[?composer=C]   view_records_json
//   GET /api/entries/N/records/R.bmp[?composer=C]
//                                             record R composed (image/bmp), or 422 with the
//                                             line the composer prints instead
// C is keyweave, keystitch or alphaweave (default: the one the index reads best with).
#pragma once

#include <cstdint>
#include <string>

struct ViewRequest {
    std::string archive;
    uint16_t port = 0;  // 0: a free one
    bool open_browser = true;
};

// Serves until interrupted; returns the exit status (0 after Ctrl+C, 1 when the archive cannot
// be served or the port cannot be listened on).
int pack_view(const ViewRequest& request);

// Whether a request may be answered: its Host header is exactly "127.0.0.1:PORT".
bool view_host_allowed(const std::string& host, uint16_t port);

// Whether an Authorization header carries the token ("Bearer TOKEN"), compared in constant
// time.
bool view_token_matches(const std::string& authorization, const std::string& token);
