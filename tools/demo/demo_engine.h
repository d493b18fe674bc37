// What the demo host and its engine module share: the module links the library and runs one whole
// connection through the session engine; the host loads the library, then the module, and prints what
// the module reports. Plain C types, so that nothing of the library's C++ crosses between them.
#pragma once

#include <cstdint>

extern "C" {

// One step of the connection: its name, whether it went as it should, a line about its result, and how
// long it took on the stand-in clock and in real time.
using DemoReport = void (*)(void* context, const char* step, int ok, const char* detail, uint32_t clockMs,
                            double realMs);

struct DemoConnection {
    const char16_t* connection;
    const char16_t* server;  // "host:port"
    const char16_t* user;
    const char16_t* password;
    int pollSeconds;  // between status polls
    int pollLimit;    // polls before the tunnel counts as never up
    DemoReport report;
    void* context;
};

// 1 when every step went as it should; the first step that did not ends the run (after a disconnect
// when the login had succeeded).
using DemoRunFunction = int (*)(const DemoConnection* connection);
}

inline constexpr const char* kDemoEntryName = "DemoRunWholeConnection";
