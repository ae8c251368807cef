#include "pack_view.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <httplib.h>

#include "arcpack_support.h"
#include "console_text.h"
#include "platform.h"
#include "printable_name.h"
#include "view_archive.h"
#include "view_messages.h"
#include "view_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

constexpr size_t TOKEN_BYTES = 32;
constexpr size_t SEND_PIECE = size_t{256} << 10;
constexpr size_t FIRST_PIECE = size_t{64} << 10;

constexpr const char* PAGE_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// Entry bytes are never a page: no script runs in them even when opened on their own.
constexpr const char* ENTRY_POLICY = "default-src 'none'; sandbox";

std::string hex_of(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

void refuse(httplib::Response& res, int status, const std::string& why)
{
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

// N of a path's number; false when it is no entry of the archive.
bool entry_number(const std::string& text, const ViewArchive& archive, size_t& entry)
{
    uint32_t value = 0;
    if (!u32_from_decimal(text, value) || value >= archive.input.directory.entries.size()) return false;
    entry = value;
    return true;
}

// The composer a request names (?composer=); given false when it names none. False for a
// name that is no composer.
bool requested_composer(const httplib::Request& req, bool& given, ViewComposer& composer)
{
    given = req.has_param("composer");
    return !given || view_composer_from_name(req.get_param_value("composer"), composer);
}

// The one byte range a Range header asks of size bytes ("bytes=A-B", "bytes=A-", "bytes=-N"),
// its end cut to the content's. VIEW_RANGE_NONE for no header, several ranges or another unit,
// which are answered with the whole content.
enum ViewRange { VIEW_RANGE_NONE, VIEW_RANGE_PART, VIEW_RANGE_UNSATISFIABLE };

ViewRange byte_range(const std::string& header, uint64_t size, uint64_t& first, uint64_t& length)
{
    const std::string unit = "bytes=";
    if (header.compare(0, unit.size(), unit) != 0 || header.find(',') != std::string::npos) return VIEW_RANGE_NONE;
    const std::string range = header.substr(unit.size());
    const size_t dash = range.find('-');
    if (dash == std::string::npos) return VIEW_RANGE_NONE;
    const std::string from = range.substr(0, dash), to = range.substr(dash + 1);
    auto number = [](const std::string& text, uint64_t& value) {
        if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoull(text);
        return true;
    };
    uint64_t a = 0, b = 0;
    if (from.empty()) {  // the last b bytes
        if (!number(to, b)) return VIEW_RANGE_NONE;
        if (b == 0 || size == 0) return VIEW_RANGE_UNSATISFIABLE;
        first = size - std::min(b, size);
        length = size - first;
        return VIEW_RANGE_PART;
    }
    if (!number(from, a) || (!to.empty() && (!number(to, b) || b < a))) return VIEW_RANGE_NONE;
    if (a >= size) return VIEW_RANGE_UNSATISFIABLE;
    first = a;
    length = (to.empty() ? size - 1 : std::min(b, size - 1)) - a + 1;
    return VIEW_RANGE_PART;
}

void serve_entry(ViewArchive& archive, size_t entry, const httplib::Request& req, httplib::Response& res)
{
    const uint64_t size = view_entry_size(archive, entry);
    uint64_t start = 0, length = size;
    const ViewRange range = byte_range(req.get_header_value("Range"), size, start, length);
    if (range == VIEW_RANGE_UNSATISFIABLE) {
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return refuse(res, 416, "the range lies past the entry's end");
    }
    // The first piece is read before anything is sent, so that a damaged entry gets its status.
    auto first = std::make_shared<std::vector<char>>(static_cast<size_t>(std::min<uint64_t>(length, FIRST_PIECE)));
    size_t got = 0;
    std::string why;
    switch (read_view_entry(archive, entry, start, first->size(), first->data(), got, why)) {
    case VIEW_READ_OK:
        break;
    case VIEW_READ_DAMAGED:
        return refuse(res, 422, why);
    case VIEW_READ_NO_MEMORY:
        return refuse(res, 503, VIEW_WHY_NO_MEMORY);
    case VIEW_READ_FAILED:
        return refuse(res, 500, VIEW_WHY_READ_FAILED);
    }
    first->resize(got);
    res.headers.erase("Content-Security-Policy");  // the default's, replaced by the stricter one
    res.set_header("Content-Security-Policy", ENTRY_POLICY);
    const std::string name = pac_entry_name(archive.input.directory.entries[entry]);
    if (range == VIEW_RANGE_PART) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) +
                                            "/" + std::to_string(size));
    }
    res.set_header("Accept-Ranges", "bytes");
    // Offsets here count from the range's start.
    res.set_content_provider(
        static_cast<size_t>(length), view_content_type(name),
        [&archive, entry, start, length, first](size_t offset, size_t wanted, httplib::DataSink& sink) {
            if (offset < first->size()) {
                const size_t part = std::min(wanted, first->size() - offset);
                return sink.write(first->data() + offset, part);
            }
            std::vector<char> piece(std::min(wanted, SEND_PIECE));
            size_t read = 0;
            std::string reason;
            if (offset >= length ||
                read_view_entry(archive, entry, start + offset, piece.size(), piece.data(), read, reason) !=
                    VIEW_READ_OK ||
                read == 0)
                return false;  // the connection ends short: the client sees an incomplete body
            return sink.write(piece.data(), read);
        });
}

void serve_records(ViewArchive& archive, const httplib::Request& req, httplib::Response& res)
{
    size_t entry = 0;
    bool given = false;
    ViewComposer composer = VIEW_KEYWEAVE;
    if (!entry_number(req.matches[1], archive, entry)) return refuse(res, 404, "no such entry");
    if (!requested_composer(req, given, composer))
        return refuse(res, 400, "composer: keyweave, keystitch or alphaweave");
    std::string json, why;
    if (!view_records_json(archive, entry, given, composer, json, why)) return refuse(res, 422, why);
    res.set_content(json, "application/json");
}

void serve_record(ViewArchive& archive, const httplib::Request& req, httplib::Response& res)
{
    size_t entry = 0;
    bool given = false;
    ViewComposer composer = VIEW_KEYWEAVE;
    uint32_t record = 0;
    if (!entry_number(req.matches[1], archive, entry) || !u32_from_decimal(req.matches[2], record))
        return refuse(res, 404, "no such entry");
    if (!requested_composer(req, given, composer))
        return refuse(res, 400, "composer: keyweave, keystitch or alphaweave");
    if (!given) {
        // The composer the index reads best with, as its records' listing takes it.
        std::string json, why;
        if (!view_records_json(archive, entry, false, composer, json, why)) return refuse(res, 422, why);
        const size_t at = json.find("\"composer\":\"") + 12;
        view_composer_from_name(json.substr(at, json.find('"', at) - at), composer);
    }
    std::vector<uint8_t> bmp;
    std::string message;
    switch (compose_view_record(archive, entry, record, composer, bmp, message)) {
    case VIEW_COMPOSED:
        res.set_content(reinterpret_cast<const char*>(bmp.data()), bmp.size(), "image/bmp");
        return;
    case VIEW_NOT_COMPOSED:
    case VIEW_NO_INDEX:
        return refuse(res, 422, message);
    case VIEW_NO_RECORD:
        return refuse(res, 404, "no such record");
    }
}

// The page's own files, which hold nothing of the archive: served without the token (the
// address's fragment that carries it reaches only the page's script).
bool page_file(const std::string& path) { return path == "/" || path == "/view.js" || path == "/view.css"; }

#ifdef _WIN32
std::atomic<bool> interrupted{false};

BOOL WINAPI on_console_event(DWORD)
{
    interrupted.store(true);
    return TRUE;
}
#endif

}  // namespace

bool view_host_allowed(const std::string& host, uint16_t port) { return host == "127.0.0.1:" + std::to_string(port); }

bool view_token_matches(const std::string& authorization, const std::string& token)
{
    const std::string expected = "Bearer " + token;
    // Every byte is looked at whatever the first difference: the time tells nothing of the token.
    unsigned difference = authorization.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i]) ^
                      static_cast<unsigned char>(i < authorization.size() ? authorization[i] : 0);
    return difference == 0;
}

int pack_view(const ViewRequest& request)
{
    auto archive = std::make_unique<ViewArchive>();
    std::string why;
    if (!open_view_archive(request.archive, *archive, why)) {
        io_printf(stderr, VIEW_NOT_SERVED, printable_name(request.archive).c_str(), why.c_str());
        return 1;
    }
    uint8_t secret[TOKEN_BYTES];
    if (!io_random_bytes(secret, sizeof secret)) {
        io_printf(stderr, VIEW_NO_RANDOM, strerror(errno));
        return 1;
    }
    const std::string token = hex_of(secret, sizeof secret);

#ifndef _WIN32
    // The signals that end the server are taken by this thread alone (sigwait below): every
    // thread started from here on has them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, s);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a browser that goes away ends its connection, not the server
    signal(SIGCHLD, SIG_IGN);  // xdg-open leaves no zombie
#else
    SetConsoleCtrlHandler(on_console_event, TRUE);
#endif

    httplib::Server server;
    int port = request.port;
    errno = 0;
    if (request.port != 0) {
        if (!server.bind_to_port("127.0.0.1", request.port)) port = -1;
    } else {
        port = server.bind_to_any_port("127.0.0.1");
    }
    if (port <= 0) {
        io_printf(stderr, VIEW_NO_PORT, static_cast<unsigned>(request.port), strerror(errno != 0 ? errno : EADDRINUSE));
        return 1;
    }
    const auto listening = static_cast<uint16_t>(port);

    // A connection the browser keeps open is let go after a second without a request, so that
    // Ctrl+C ends the server within about a second (stop() waits for the connections' threads).
    server.set_keep_alive_timeout(1);
    server.set_default_headers({
        {"Content-Security-Policy", PAGE_POLICY},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    });
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        using Outcome = httplib::Server::HandlerResponse;
        if (!view_host_allowed(req.get_header_value("Host"), listening)) {
            refuse(res, 403, "forbidden: not this server's address");
            return Outcome::Handled;
        }
        if (req.method != "GET") {
            res.set_header("Allow", "GET");
            refuse(res, 405, "only GET");
            return Outcome::Handled;
        }
        // Byte ranges are this server's own (serve_entry): the library's do not keep within the
        // content. The request is the library's own object, not a constant.
        const_cast<httplib::Request&>(req).ranges.clear();
        if (page_file(req.path)) return Outcome::Unhandled;
        if (req.path.compare(0, 5, "/api/") != 0) {
            refuse(res, 404, "not found");
            return Outcome::Handled;
        }
        if (!view_token_matches(req.get_header_value("Authorization"), token)) {
            refuse(res, 403, "forbidden: the session's token is missing or wrong");
            return Outcome::Handled;
        }
        return Outcome::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(reinterpret_cast<const char*>(VIEW_PAGE_HTML), sizeof VIEW_PAGE_HTML,
                        "text/html; charset=utf-8");
    });
    server.Get("/view.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(reinterpret_cast<const char*>(VIEW_PAGE_JS), sizeof VIEW_PAGE_JS,
                        "text/javascript; charset=utf-8");
    });
    server.Get("/view.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(reinterpret_cast<const char*>(VIEW_PAGE_CSS), sizeof VIEW_PAGE_CSS, "text/css; charset=utf-8");
    });
    ViewArchive& served = *archive;
    server.Get("/api/entries", [&served](const httplib::Request&, httplib::Response& res) {
        res.set_content(view_entries_json(served), "application/json");
    });
    server.Get(R"(/api/entries/(\d+))", [&served](const httplib::Request& req, httplib::Response& res) {
        size_t entry = 0;
        if (!entry_number(req.matches[1], served, entry)) return refuse(res, 404, "no such entry");
        serve_entry(served, entry, req, res);
    });
    server.Get(R"(/api/entries/(\d+)/records)",
               [&served](const httplib::Request& req, httplib::Response& res) { serve_records(served, req, res); });
    server.Get(R"(/api/entries/(\d+)/records/(\d+)\.bmp)",
               [&served](const httplib::Request& req, httplib::Response& res) { serve_record(served, req, res); });

    start_view_checker(*archive);
    std::atomic<bool> listen_ended{false};
    std::thread listener([&server, &listen_ended] {
        server.listen_after_bind();
        listen_ended.store(true);
    });
    // stop() only ends a server that is running: the line goes out once it is, so that a
    // Ctrl+C right after it is never lost.
    while (!server.is_running() && !listen_ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string url = "http://127.0.0.1:" + std::to_string(listening) + "/#" + token;
    io_printf(stdout, VIEW_LISTENING, printable_name(request.archive).c_str(), static_cast<unsigned>(listening),
              token.c_str());
    fflush(stdout);
    if (request.open_browser && !io_open_url(url)) io_printf(stderr, VIEW_NO_BROWSER, strerror(errno));

#ifndef _WIN32
    int signal_number = 0;
    while (sigwait(&stop_signals, &signal_number) != 0) {}
#else
    while (!interrupted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
#endif
    server.stop();
    listener.join();
    stop_view_archive(*archive);
    return 0;
}
