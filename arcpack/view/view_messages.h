// Every message and reason arcpack view gives, in one place.
#pragma once

// Standard output, once the server listens: the archive's name (printable_name), the port
// and the session's token. The server runs until Ctrl+C (SIGINT, SIGTERM, SIGHUP; on Windows
// the console's control events), then the command ends with 0.
constexpr const char* VIEW_LISTENING = "arcpack: %s at http://127.0.0.1:%u/#%s (Ctrl+C to stop)\n";

// Standard error, exit 1: the archive cannot be served (its name, the reason).
constexpr const char* VIEW_NOT_SERVED = "arcpack: %s: %s\n";
// Standard error, exit 1: the port cannot be listened on (the port, the system's error text).
constexpr const char* VIEW_NO_PORT = "arcpack: cannot listen on 127.0.0.1:%u (%s)\n";
// Standard error, exit 1: the system gave no random bytes for the token.
constexpr const char* VIEW_NO_RANDOM = "arcpack: no random source for the session's token (%s)\n";
// Standard error, the server goes on: the browser could not be started.
constexpr const char* VIEW_NO_BROWSER = "arcpack: could not start a browser (%s); open the address above\n";

// Reasons the API gives (the body of a 4xx or 5xx response, and a record's reason).
constexpr const char* VIEW_WHY_NO_STORED_BYTE = "stored size 0: extract writes no file";
constexpr const char* VIEW_WHY_REPLACED = "a later entry of the same path takes its place";
constexpr const char* VIEW_WHY_TOO_LARGE = "too large to compose here (more than 64 MiB)";
constexpr const char* VIEW_WHY_NO_MEMORY = "not enough memory";
constexpr const char* VIEW_WHY_READ_FAILED = "the archive could not be read (did it change?)";
