// The stand-in root: the one directory below which every piece of stand-in state lives (registry
// databases, pipe sockets, named objects, keys, identity tables, per-user data, the mapped drives).
//
// Everything a process's stand-ins need to know about their setting comes from the environment and is
// read once, on first use:
//   TESSOLINK_ROOT          the root; a value ending in "XXXXXX" is a mkdtemp template (tests use one)
//   TESSOLINK_HOST_EXE      Windows-form path of the host executable, so a process can pose as the tray
//   TESSOLINK_SID           the process's identity (a SID in the identity tables)
//   TESSOLINK_CLOCK         real (default), manual or auto
//   TESSOLINK_NO_LOAD_HOOK  set to 1: the library's load hook does nothing; the test calls the load entry
#pragma once

#include <string>
#include <string_view>

namespace standin {

inline constexpr const char* kRootVariable = "TESSOLINK_ROOT";
inline constexpr const char* kHostExeVariable = "TESSOLINK_HOST_EXE";
inline constexpr const char* kIdentityVariable = "TESSOLINK_SID";
inline constexpr const char* kClockVariable = "TESSOLINK_CLOCK";
inline constexpr const char* kNoLoadHookVariable = "TESSOLINK_NO_LOAD_HOOK";

// The root's absolute Linux path, without a trailing "/". Created (with its parents) on first use.
// Without TESSOLINK_ROOT it is $XDG_STATE_HOME/tessolink, ~/.local/state/tessolink, or /tmp/tessolink-UID.
const std::string& Root();

// Root() + "/" + relative, with the folders of `relative` created when `createParents` is set.
std::string RootPath(std::string_view relative, bool createParents = false);

// Creates every folder of a Linux path (mkdir -p); true when the folder exists afterwards.
bool MakeDirectories(const std::string& path, unsigned mode = 0755);

// An environment variable's value, or the empty text when it is not set.
std::string EnvironmentValue(const char* name);

}  // namespace standin
