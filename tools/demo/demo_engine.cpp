// The demo's engine module: one whole connection through the tray's session engine, as the tray makes
// it, with the connecting status also recorded for the demo's account.
#include "tools/demo/demo_engine.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "common/tessolink/tray/kesva_tray_sslvpn.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

namespace {

using DemoEngineBase = CKesvaTraySslvpn;

class DemoEngine : public DemoEngineBase {
public:
    // No prompts (a password login needs none); message boxes go to the tray.
    DemoEngine() { SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(1)); }

    // The base class handles the code first, then it is appended here, separated by spaces: codes
    // 3 and 7 leave "3 7". The text grows until TakeStatuses empties it.
    void UpdateConnectingStatus(DWORD code) override {
        DemoEngineBase::UpdateConnectingStatus(code);
        statuses_ += (statuses_.empty() ? "" : " ") + std::to_string(code);
    }

    bool TunnelUp() const { return m_bConnected != 0; }
    int LastError() const { return m_nLastError; }
    // The statuses since the last call.
    std::string TakeStatuses() { return std::exchange(statuses_, std::string()); }

private:
    std::string statuses_;
};

// Times one step on both clocks and reports it.
class Step {
public:
    // Both clocks start here, so a Step must be made before the work it measures. It keeps only a
    // reference and a pointer, so the connection and the name must outlive it.
    Step(const DemoConnection& connection, const char* name)
        : connection_(connection), name_(name), tick_(GetTickCount()), real_(std::chrono::steady_clock::now()) {}
    // Nothing is reported unless Done is called; a Step has no destructor that does it. The 1 or 0
    // handed back lets Run return a failure in one statement.
    int Done(bool ok, const std::string& detail) {
        const double realMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - real_).count();
        // The tick difference is unsigned, so it stays right if the counter wraps once during the
        // step.
        connection_.report(connection_.context, name_, ok ? 1 : 0, detail.c_str(), GetTickCount() - tick_, realMs);
        return ok ? 1 : 0;
    }

private:
    const DemoConnection& connection_;
    const char* name_;
    DWORD tick_;
    std::chrono::steady_clock::time_point real_;
};

// Returns 0 at the first failed step and leaves the disconnect to the caller, which learns through
// connected whether one is due.
int Run(const DemoConnection& request, DemoEngine& engine, bool& connected) {
    {
        Step step(request, "connect");
        const int accepted =
            engine.OnConnect(request.connection, request.user, request.password, request.server, u"", 0, 0, 1);
        // Taken before the branch so that a refused login reports its statuses too.
        const std::string statuses = "connecting statuses " + engine.TakeStatuses();
        if (accepted == 0) {
            return step.Done(false, "the login failed with code " + std::to_string(engine.LastError()) + "; " +
                                        statuses);
        }
        // Set before the first poll, so that a later failure still leads to a disconnect.
        connected = true;
        step.Done(true, "the tunnel service accepted the tunnel; " + statuses);
    }
    int polls = 0;
    while (!engine.TunnelUp()) {
        Step step(request, "poll");
        // With a limit of 10 and 2 s between polls, ten polls wait 20 s in all; the eleventh pass
        // fails without sleeping.
        if (++polls > request.pollLimit) return step.Done(false, "the tunnel did not come up");
        Sleep(static_cast<DWORD>(request.pollSeconds) * 1000);
        if (engine.RefreshConnection(request.pollSeconds) == 0) return step.Done(false, "the status could not be read");
        step.Done(true, engine.TunnelUp() ? "the tunnel is up" : "the tunnel is not up yet");
    }
    {
        // One poll while up, so that the connection time counts.
        Step step(request, "poll");
        Sleep(static_cast<DWORD>(request.pollSeconds) * 1000);
        // The order matters: the status is refreshed first, and only then is the connected flag
        // read.
        const bool read = engine.RefreshConnection(request.pollSeconds) != 0 && engine.TunnelUp();
        step.Done(read, read ? "the tunnel is up" : "the tunnel went down");
        if (!read) return 0;
    }
    {
        Step step(request, "connection time");
        step.Done(true, std::to_string(engine.GetConnectionTime()) + " s");
    }
    {
        Step step(request, "traffic");
        ULONGLONG first = 0, second = 0;
        engine.GetTraffic(first, second);
        step.Done(true, std::to_string(first) + " and " + std::to_string(second) + " bytes");
    }
    return 1;
}

}  // namespace

// C linkage keeps the name unmangled for the host's dlsym, so it must match kDemoEntryName. The
// request must not be null.
extern "C" __attribute__((visibility("default"))) int DemoRunWholeConnection(const DemoConnection* request) {
    Step create(*request, "create the engine");
    auto engine = std::make_unique<DemoEngine>();
    create.Done(true, "the tray's session engine");
    bool connected = false;
    int result = Run(*request, *engine, connected);
    if (connected) {
        Step step(*request, "disconnect");
        engine->OnDisconnect();
        const bool down = !engine->TunnelUp();
        step.Done(down, down ? "the tunnel is down" : "the tunnel is still up");
        // A clean disconnect can't mend a failed run, and a tunnel still up turns a 1 into 0.
        result = result != 0 && down ? 1 : 0;
    }
    Step destroy(*request, "destroy the engine");
    // Destroyed explicitly so that the step times it and it ends before the host closes the module
    // holding its code.
    engine.reset();
    destroy.Done(true, "");
    return result;
}
