// Ordered start-up and shut-down of the library.
//
// The library's process-wide objects are set up in one fixed order before the entry's attach work, and
// torn down in the reverse order after its detach work. The order is a table, not the accident of C++
// static initialisation across files: every subsystem names its initialiser and clean-up in its slot.
#pragma once

#include <string>

namespace tessolink::startup {

enum class Slot : int {
    LoginRequestSeed = 0,  // per-process seed of the login-request encoding
    StringBlockFirst,      // first pieces of the stored string block
    ProtectedValueKeys,    // key material of the protected registry values
    PromptBridgeStrings,   // static strings of the prompt bridge
    NativeKeyQuery,        // lookup of the native registry-key query entry point
    CryptoServiceLog,      // the crypto-service log's paths and clean-ups
    HostCheckObjects,      // host check's process-wide objects and their clean-ups
    Wow64EntryPoints,      // WOW64 and native-system-information entry points
    StringBlockRest,       // the rest of the stored string block
    CryptoLibrarySetup,    // data-key material and the cryptographic library set-up
    Count
};

struct Initialiser {
    const char* name;
    bool (*init)();      // null: the slot is empty; false: a failure, kept and traced after attach
    void (*cleanup)();   // run at unload, in reverse order; may be null
};

// The table, indexed by Slot.
const Initialiser* Table();

// Runs the table (at most once per process) and then the entry's attach. Returns the attach result.
// The ELF load hook calls it unless TESSOLINK_NO_LOAD_HOOK is 1; a test that must prepare its root first
// sets that switch and calls it itself.
bool LibraryLoad();

// Runs the entry's detach, then the clean-ups in reverse order. Safe to call when not loaded.
void LibraryUnload();

// True between a successful LibraryLoad and LibraryUnload.
bool IsLoaded();

// A failure met while the table runs, before the trace is open. Kept, and written to the trace right
// after the attach opens it.
void RecordFailure(const std::string& text);

// The failures recorded so far, handed over once (the list is empty afterwards).
std::string TakeRecordedFailures();

}  // namespace tessolink::startup
