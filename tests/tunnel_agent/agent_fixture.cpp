/*
 * Gives the agent tests their log and their service-account setting. OpenTrace must run first; the
 * readers then flush the log, load the whole file and split it at CRLF, so counts cover everything
 * logged since the file was opened. The account setting is written to the registry under an
 * administrator's token, and the thread returns to its own user afterwards.
 */
#include "tests/tunnel_agent/agent_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/tessolink/runtime/trace_log.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "common/tessolink/tunnel/tunnel_service_account.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"
#include "tests/support/test_environment.h"

namespace agenttest {
namespace {

// Runs before main and before constructors without a priority, so the variable is already set when
// they look for it.
__attribute__((constructor(102))) void DisableLoadHook() { setenv("TESSOLINK_NO_LOAD_HOOK", "1", 1); }

constexpr char kTraceFolder[] = "C:\\trace\\";
constexpr char kTraceFile[] = "agent.log";
constexpr char kAdministratorSid[] = "S-1-5-21-1000-1000-1000-500";

}  // namespace

void OpenTrace() { ASSERT_EQ(tessolink::trace::TraceLogOpen(kTraceFolder, kTraceFile, "tessolink", 0x1FF, 0), 1); }

std::string TraceText() {
    tessolink::trace::TraceFlush();
    return testenv::ReadFile(standin::HostPath(std::string(kTraceFolder) + kTraceFile));
}

std::vector<std::string> TraceLines() {
    const std::string text = TraceText();
    std::vector<std::string> lines;
    size_t start = 0;
    // A last line without CRLF is kept, and a final CRLF adds no empty line: "a\r\nb" and
    // "a\r\nb\r\n" both give two lines.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

size_t TraceCount(const std::string& text) {
    size_t count = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const std::string& line : TraceLines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void SetServiceAccount(const std::string& sid) {
    ASSERT_TRUE(standin::identity::control::AddUser(kAdministratorSid, "admin", standin::identity::Role::Administrator));
    HANDLE token = standin::identity::control::CreateUserToken(kAdministratorSid);
    ASSERT_NE(token, nullptr);
    // From here to RevertToSelf the thread acts as the administrator. The registry checks in
    // between are EXPECTs, so a failed one cannot return early and leave the thread impersonating.
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, tessolink::tunnel::kTunnelServiceAccountKey, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, tessolink::tunnel::kTunnelServiceAccountValue, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(sid.c_str()), static_cast<DWORD>(sid.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    RevertToSelf();
    CloseHandle(token);
}

uint32_t StatusCode(const _STATUS& status) { return tessolink::tunnel::LoadLittleEndian32(status.abReserved0); }
uint32_t StatusSequence(const _STATUS& status) {
    return tessolink::tunnel::LoadLittleEndian32(status.abReserved0 + 4);
}

}  // namespace agenttest
