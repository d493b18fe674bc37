// A session engine as a process of its own: engine_peer.
//
// It runs the engine the way a host does, with its web-session thread started at once, against the
// tunnel service's double of the process that started it. Its clock is manual and moves only when told,
// so a test reads the 2 s and 10 s rules of the web-session event off this process's clock exactly.
// Prints "ready" once the engine exists and its thread runs, then answers each line of its input:
//   connect       the agent opens the tunnel service's pipe and one status poll runs: "ok RESULT" with
//                 RefreshConnection's result ("failed" when the agent could not open the pipe)
//   active 0|1    m_bWebSessionActive: "ok"
//   signal        SetDisconnectEvent: "ok"
//   advance MS    moves the clock in 100 ms steps; after each step it waits (real time, bounded) until
//                 the web-session thread has had its look: "ok"
//   state         "state CONNECTED ACTIVE AGENT OWN FOREIGN" (each 0 or 1)
// It ends when its input closes.
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/critical_section.h"
#include "platform/win32/events.h"
#include "platform/win32/waits.h"
#include "tests/session/support/recording_engine.h"

namespace {

namespace clock = standin::clock;

// The web-session thread's pause between looks while the event stays set.
constexpr uint32_t kLookMs = 100;

void Say(const std::string& line) { std::cout << line << std::endl; }

bool Signalled(HANDLE event) { return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// The web-session thread has looked at the moved clock: it waits for its next look again (a pause that
// ends at least one look from now), or the event is clear and there is nothing for it to look at.
void LetTheThreadLook(HANDLE event) {
    const int64_t nextLook = clock::Now() + kLookMs * clock::kTicksPerMs;
    for (int tries = 0; tries < 500; ++tries) {
        if (!Signalled(event)) return;
        if (clock::WaitForPendingDeadlineFrom(nextLook, std::chrono::milliseconds(10))) return;
    }
}

class EnginePeer {
public:
    EnginePeer() : thread_([this] { CSslvpnBase::SSSLVPNWebSessionDisconnectThread(&engine_); }) {}
    ~EnginePeer() {
        SetEvent(engine_.m_hStopEvent);
        thread_.join();
    }
    EnginePeer(const EnginePeer&) = delete;
    EnginePeer& operator=(const EnginePeer&) = delete;

    std::string Run(const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "connect") {
            {
                standin::CriticalSectionLock lock(engine_.m_csAgent);
                engine_.m_pSslvpnAgent = std::make_unique<CSslvpnAgent>();
                if (engine_.m_pSslvpnAgent->Initialize() != 1) return "failed";
            }
            engine_.m_bKesvaSslvpnInitOk = 1;
            return "ok " + std::to_string(engine_.RefreshConnection(2));
        }
        if (command == "active") {
            int active = 0;
            words >> active;
            engine_.m_bWebSessionActive = active != 0 ? 1 : 0;
            return "ok";
        }
        if (command == "signal") {
            engine_.SetDisconnectEvent();
            return "ok";
        }
        if (command == "advance") {
            uint32_t ms = 0;
            words >> ms;
            for (uint32_t moved = 0; moved < ms; moved += kLookMs) {
                clock::Advance(kLookMs);
                LetTheThreadLook(engine_.m_hWebSessionEvent);
            }
            return "ok";
        }
        if (command == "state") {
            bool agent = false;
            {
                standin::CriticalSectionLock lock(engine_.m_csAgent);
                agent = engine_.m_pSslvpnAgent != nullptr;
            }
            return "state " + Bit(engine_.m_bConnected) + " " + Bit(engine_.m_bWebSessionActive) + " " +
                   Bit(agent) + " " + Bit(engine_.m_bOwnSignal) + " " +
                   Bit(engine_.m_bForeignSignalSeen);
        }
        return "unknown command";
    }

private:
    static std::string Bit(bool set) { return set ? "1" : "0"; }

    sessiontest::RecordingEngine engine_;
    std::thread thread_;
};

}  // namespace

int main() {
    clock::SetMode(clock::Mode::Manual);
    EnginePeer peer;
    Say("ready");
    std::string line;
    while (std::getline(std::cin, line)) Say(peer.Run(line));
    return 0;
}
