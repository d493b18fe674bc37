// The tunnel service's double as a program of its own: for the two-process tests and the demo.
//
//   tunnel_service_double [--instances N] [--log] [--user NAME]
// With --user it first gives up root for the Linux account NAME (a server of another account, for the
// peer-credential tests). Prints "ready" once it serves the pipe (or "failed <error>"), then reads
// commands, one a line, and answers each with "ok" unless said otherwise:
//   fail slow|short|long|break [COUNT]   the next COUNT replies suffer the fault
//   fail-code CODE FAULT [COUNT]         the next COUNT replies to requests with CODE suffer FAULT
//   busy on|off                          take or give back every free instance
//   rcode N H                            the result codes Rcode and Hcode
//   counters A B / step A B              the traffic counters / their step per status query
//   proxy-logon 0|1                      the proxy-logon request
//   down-delay MS                        code 5 takes effect after MS of the clock
//   status OFFSET HEX                    the bytes HEX into the status record at OFFSET (inside its 792
//                                        bytes; "bad status" otherwise), for the fields only the
//                                        stand-alone client reads
//   dump MIN                             "request SEQ HEX" for each request not dumped yet, once at least
//                                        MIN came in all (bounded wait), then "end"
//   state                                "state UP ADAPTER CONNECTIONS"
// With --log each request is also described on the standard error, its secrets masked. It ends when its
// input closes.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/errors.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"

namespace {

std::optional<peers::ReplyFault> FaultNamed(const std::string& name) {
    if (name == "slow") return peers::ReplyFault::Slow;
    if (name == "short") return peers::ReplyFault::Short;
    if (name == "long") return peers::ReplyFault::Long;
    if (name == "break") return peers::ReplyFault::Break;
    return std::nullopt;
}

void Say(const std::string& line) {
    std::cout << line << std::endl;
}

// Becomes the Linux account `name` for good (groups, group and user); false when that is not possible.
bool DropTo(const std::string& name) {
    const passwd* account = getpwnam(name.c_str());
    if (account == nullptr) return false;
    return setgroups(0, nullptr) == 0 && setgid(account->pw_gid) == 0 && setuid(account->pw_uid) == 0 &&
           getuid() == account->pw_uid;
}

}  // namespace

int main(int argc, char** argv) {
    peers::TunnelServiceDouble::Options options;
    options.slowAdvancesClock = false;  // the client's clock is in another process
    bool log = false;
    std::string user;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--instances" && i + 1 < argc) {
            options.instances = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
        } else if (option == "--log") {
            log = true;
        } else if (option == "--user" && i + 1 < argc) {
            user = argv[++i];
        } else {
            std::fprintf(stderr, "usage: tunnel_service_double [--instances N] [--log] [--user NAME]\n");
            return 2;
        }
    }
    if (!user.empty() && !DropTo(user)) {
        Say("failed user " + user + " " + std::to_string(errno));
        return 1;
    }
    peers::TunnelServiceDouble service(options);
    const DWORD started = service.Start();
    if (started != ERROR_SUCCESS) {
        Say("failed " + std::to_string(started));
        return 1;
    }
    Say("ready");
    size_t dumped = 0;
    std::atomic<bool> ending{false};
    std::thread logger;
    if (log) {
        logger = std::thread([&] {
            size_t logged = 0;
            while (!ending.load()) {
                if (!service.WaitForRequests(logged + 1, std::chrono::milliseconds(200))) continue;
                std::vector<peers::TunnelRequest> seen = service.Requests();
                for (; logged < seen.size(); ++logged) {
                    std::cerr << "request " << seen[logged].sequence << " "
                              << peers::DescribeRequest(seen[logged].decoded, false) << std::endl;
                }
            }
        });
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "fail" || command == "fail-code") {
            unsigned code = 0;
            if (command == "fail-code") words >> code;
            std::string name;
            int count = 1;
            words >> name >> count;
            std::optional<peers::ReplyFault> fault = FaultNamed(name);
            if (!fault) {
                Say("unknown fault");
                continue;
            }
            if (command == "fail-code") {
                service.FailCode(static_cast<uint16_t>(code), *fault, count);
            } else {
                service.FailNext(*fault, count);
            }
            Say("ok");
        } else if (command == "busy") {
            std::string on;
            words >> on;
            const bool busy = service.SetBusy(on == "on");
            Say(on == "on" && !busy ? "not busy" : "ok");
        } else if (command == "rcode") {
            uint32_t rcode = 0, hcode = 0;
            words >> rcode >> hcode;
            service.SetResultCodes(rcode, hcode);
            Say("ok");
        } else if (command == "counters" || command == "step") {
            uint32_t first = 0, second = 0;
            words >> first >> second;
            if (command == "counters") {
                service.SetCounters(first, second);
            } else {
                service.SetTrafficStep(first, second);
            }
            Say("ok");
        } else if (command == "proxy-logon") {
            int need = 0;
            words >> need;
            service.SetNeedProxyLogon(need != 0);
            Say("ok");
        } else if (command == "down-delay") {
            uint32_t ms = 0;
            words >> ms;
            service.SetDownDelayMs(ms);
            Say("ok");
        } else if (command == "status") {
            size_t offset = 0;
            std::string hex;
            words >> offset >> hex;
            std::vector<uint8_t> bytes(hex.size() / 2);
            if (hex.empty() || offset > sizeof(_STATUS) || bytes.size() > sizeof(_STATUS) - offset ||
                !peers::FromHex(hex, bytes.data(), bytes.size())) {
                Say("bad status");
                continue;
            }
            service.EditStatus([&](_STATUS& status) {
                std::memcpy(reinterpret_cast<uint8_t*>(&status) + offset, bytes.data(), bytes.size());
            });
            Say("ok");
        } else if (command == "dump") {
            size_t least = 0;
            words >> least;
            service.WaitForRequests(least);
            std::vector<peers::TunnelRequest> seen = service.Requests();
            for (; dumped < seen.size(); ++dumped) {
                const peers::TunnelRequest& request = seen[dumped];
                Say("request " + std::to_string(request.sequence) + " " +
                    peers::ToHex(request.bytes.bytes, sizeof request.bytes.bytes));
            }
            Say("end");
        } else if (command == "state") {
            const _STATUS status = service.Status();
            Say("state " + std::to_string(status.bConnectionUp) + " " + std::to_string(service.AdapterStatus()) +
                " " + std::to_string(service.Connections()));
        } else if (!command.empty()) {
            Say("unknown command");
        }
    }
    ending = true;
    if (logger.joinable()) logger.join();
    service.Stop();
    return 0;
}
