/*
 * Runs the initialiser table and DllMain's attach on load, and undoes them in the opposite order
 * on unload. One mutex-guarded state holds the progress, so repeated or concurrent calls to
 * LibraryLoad do the work once. Failures of single steps are collected as text and do not stop the
 * load; only a refused attach does.
 */
#include "common/tessolink/runtime/startup.h"

#include <mutex>

#include "common/tessolink/runtime/dll_main.h"

namespace tessolink::startup {

namespace {

struct StartupState {
    std::mutex lock;
    bool tableRan = false;
    bool loaded = false;
    int initialised = 0;  // slots whose init ran, so unload cleans up exactly those
    std::string failures;
};

StartupState& State() {
    static StartupState* state = new StartupState;  // outlives every static destructor
    return *state;
}

void RunCleanups(StartupState& state) {
    const Initialiser* table = Table();
    // With all ten slots started, this runs from slot 9 down to 0.
    for (int slot = state.initialised - 1; slot >= 0; --slot) {
        if (table[slot].cleanup != nullptr) table[slot].cleanup();
    }
    state.initialised = 0;
}

}  // namespace

void RecordFailure(const std::string& text) {
    StartupState& state = State();
    // Called from inside the table while the lock is held by LibraryLoad, or from elsewhere.
    if (!state.failures.empty()) state.failures += '\n';
    state.failures += text;
}

std::string TakeRecordedFailures() {
    std::string out;
    out.swap(State().failures);
    return out;
}

bool LibraryLoad() {
    StartupState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.loaded) return true;
    if (!state.tableRan) {
        state.tableRan = true;
        const Initialiser* table = Table();
        for (int slot = 0; slot < static_cast<int>(Slot::Count); ++slot) {
            // Counted before init runs, so a slot whose init fails still gets its clean-up.
            state.initialised = slot + 1;
            if (table[slot].init != nullptr && !table[slot].init()) {
                RecordFailure(std::string("start-up step failed: ") + table[slot].name);
            }
        }
    }
    // The lock is held during attach and detach, and std::mutex is not recursive: nothing DllMain
    // calls on this thread may call LibraryLoad, LibraryUnload or IsLoaded.
    if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr)) {
        RunCleanups(state);
        return false;
    }
    state.loaded = true;
    return true;
}

void LibraryUnload() {
    StartupState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.loaded) return;
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    state.loaded = false;
    RunCleanups(state);
}

bool IsLoaded() {
    StartupState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.loaded;
}

}  // namespace tessolink::startup
