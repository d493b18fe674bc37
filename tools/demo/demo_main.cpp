// The demo host: one whole connection of the library against the project's own peers, on this machine
// alone.
//
//   tessolink-demo [SCENARIO.json]      (default: scenarios/encoded_login.json of this folder)
//
// It poses as the tray ("...\KesvaTray.exe") in a fresh stand-in root below /tmp, removed at the end
// unless TESSOLINK_KEEP_ROOT is set. It makes a PKI for the run and trusts its CA through the WinHTTP
// stand-in's settings file, starts the gateway double playing the scenario (HTTPS on 127.0.0.1), the
// tunnel service's double as the service account and the tray's double, then loads the library as the
// tray does and, through the engine module, connects, polls every 2 s of the stand-in clock until the
// tunnel is up, reads the connection time and traffic and disconnects. It unloads the library and prints
// what each step did, what the gateway and the tunnel service saw (secrets masked), the tunnel's state
// and the trace. Exit status 0 for a whole connection that went as the scenario expects; otherwise the
// failed step is printed with its reason, and the status is 1.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "platform/mfc/terminal_runner.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/root.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/pipe_peer/peer_process.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"
#include "tools/demo/demo_engine.h"

namespace {

constexpr const char* kTrayPath = "C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.exe";
constexpr const char* kServiceAccount = "S-1-5-18";  // the tunnel service's account
constexpr int kPollSeconds = 2;
constexpr int kPollLimit = 10;

std::string ProgramFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Scenario {
    std::string user = "alice";
    std::string password;
    int result = 1;  // what the connection must end with
};

std::optional<Scenario> ReadScenario(const std::string& path) {
    rapidjson::Document document;
    document.Parse(ReadWhole(path).c_str());
    if (!document.IsObject()) return std::nullopt;
    Scenario scenario;
    if (auto client = document.FindMember("client"); client != document.MemberEnd() && client->value.IsObject()) {
        if (auto user = client->value.FindMember("user"); user != client->value.MemberEnd() && user->value.IsString())
            scenario.user = user->value.GetString();
        if (auto password = client->value.FindMember("password");
            password != client->value.MemberEnd() && password->value.IsString())
            scenario.password = password->value.GetString();
    }
    if (auto outcome = document.FindMember("outcome"); outcome != document.MemberEnd() && outcome->value.IsObject()) {
        if (auto result = outcome->value.FindMember("result");
            result != outcome->value.MemberEnd() && result->value.IsInt())
            scenario.result = result->value.GetInt();
    }
    return scenario;
}

// The step lines as the engine module reports them; the first failed step is kept.
struct Account {
    std::string failedStep;
    std::string failedDetail;
};

void PrintStep(void* context, const char* step, int ok, const char* detail, uint32_t clockMs, double realMs) {
    auto* account = static_cast<Account*>(context);
    std::printf("  %-18s %-6s clock %6u ms, real %8.1f ms  %s\n", step, ok ? "ok" : "FAILED", clockMs, realMs, detail);
    if (!ok && account->failedStep.empty()) {
        account->failedStep = step;
        account->failedDetail = detail;
    }
}

std::vector<std::string> FindTraces(const std::string& root) {
    std::vector<std::string> traces;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && path.find("/logs/trace/") != std::string::npos) traces.push_back(path);
    }
    return traces;
}

// The trace's path, its size in lines, and the lines a reader looks for first: the library's load and
// unload, and every warning and error.
void PrintTrace(const std::string& path) {
    std::printf("trace file: %s\n", standin::Utf16ToUtf8(standin::WindowsPathOf(path)).c_str());
    std::printf("  (on this machine: %s)\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> shown;
    size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find(" is loaded") != std::string::npos || line.find(" version:") != std::string::npos ||
            line.find("trace stopped") != std::string::npos || line.find("warning]") != std::string::npos ||
            line.find("  error]") != std::string::npos) {
            shown.push_back(line);
        }
    }
    std::printf("  %zu lines; the load, the unload and every warning and error:\n", lines);
    for (const std::string& line : shown) std::printf("  %s\n", line.c_str());
}

// What each request code of the tunnel pipe asks for, for the account.
const char* RequestName(uint16_t code) {
    switch (code) {
        case 0: return "server and tunnel cookie";
        case 1: return "status";
        case 4: return "connect";
        case 5: return "disconnect";
        case 8: return "split tunnel";
        case 9: return "proxy";
        case 10: return "proxy logon";
        case 11: return "gateway version";
        case 12: return "connection name";
        case 15: return "connect event start";
        case 21: return "client id wanted";
        case 22: return "serial numbers wanted";
        case 23: return "dual stack";
        case 24: return "tunnel XML file";
        case 30: return "gateway certificate fingerprint";
        default: return "other";
    }
}

// A PKI for this run only, its CA trusted by the WinHTTP stand-in through its settings file.
bool MakeTrust(const std::string& root, std::string& pki) {
    pki = root + "/pki";
    std::string error;
    if (!testpki::Generate(pki, &error)) {
        std::printf("the run's PKI could not be made: %s\n", error.c_str());
        return false;
    }
    std::filesystem::create_directories(root + "/winhttp");
    std::ofstream settings(root + "/winhttp/settings.conf");
    settings << "trust_anchors=" << pki << "/ca.pem\n";
    return static_cast<bool>(settings);
}

// Everything between making the root and removing it, so that every peer has ended before the root goes.
int RunDemo(const std::string& root, const std::string& scenarioFile, const Scenario& scenario) {
    std::string pki;
    if (!MakeTrust(root, pki)) return 1;
    pipepeer::PeerProcess gateway(GATEWAY_DOUBLE_PROGRAM,
                                  {"--cert", pki + "/server.pem", "--key", pki + "/server.key", "--scenario",
                                   scenarioFile},
                                  {"TESSOLINK_NO_LOAD_HOOK=1"});
    const std::string listening = gateway.ReadLine();
    const std::string prefix = "listening on 127.0.0.1:";
    if (listening.rfind(prefix, 0) != 0) {
        std::printf("the gateway double did not start\n");
        return 1;
    }
    const std::string port = listening.substr(prefix.size());
    std::printf("gateway double: https://localhost:%s, certificate from the run's CA (%s)\n", port.c_str(),
                pki.c_str());
    peers::TunnelServiceProcess service({std::string("TESSOLINK_SID=") + kServiceAccount});
    if (!service.Ready() || service.Command("counters 1200 3400") != "ok" || service.Command("step 512 2048") != "ok") {
        std::printf("the tunnel service's double did not start\n");
        return 1;
    }
    std::printf("tunnel service double: serving \\\\.\\pipe\\KesvaSslvpnNamedPipe as %s\n", kServiceAccount);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    peers::TrayDouble tray(session);
    if (!tray.Start()) {
        std::printf("the tray's double did not start\n");
        return 1;
    }
    std::printf("tray double: session %u\n", session);

    const std::string library = ProgramFolder() + "/libtessolink.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::printf("cannot load the library: %s\n", dlerror());
        return 1;
    }
    std::printf("library loaded\n");
    void* module = dlopen((ProgramFolder() + "/libtessolink-demo-engine.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module != nullptr ? dlsym(module, kDemoEntryName) : nullptr;
    DemoRunFunction run = nullptr;
    std::memcpy(&run, &entry, sizeof run);  // a function's address as dlsym hands it out
    if (run == nullptr) {
        std::printf("cannot load the demo's engine module: %s\n", dlerror());
        dlclose(handle);
        return 1;
    }

    std::printf("whole connection:\n");
    const std::u16string server = u"localhost:" + standin::Utf8ToUtf16(port);
    const std::u16string user = standin::Utf8ToUtf16(scenario.user);
    std::u16string password = standin::Utf8ToUtf16(scenario.password);
    Account account;
    const DemoConnection connection{u"Demo", server.c_str(), user.c_str(), password.c_str(), kPollSeconds,
                                    kPollLimit, PrintStep, &account};
    const int connected = run(&connection);
    std::fill(password.begin(), password.end(), u'\0');
    dlclose(module);
    dlclose(handle);
    std::printf("library unloaded\n");

    std::printf("the gateway saw (bodies not shown: they carry the credentials):\n");
    gateway.WriteLine("report");
    bool gatewayAsExpected = false;
    for (std::string line = gateway.ReadLine(); !line.empty() && line != "end"; line = gateway.ReadLine()) {
        if (line == "check ok") {
            gatewayAsExpected = true;
            std::printf("  every request as the scenario expects\n");
        } else if (line.rfind("request ", 0) == 0) {
            std::printf("  %s\n", line.substr(8).c_str());
        } else {
            std::printf("  %s\n", line.c_str());
        }
    }
    std::printf("the tunnel service saw (the server text with its cookie and the user name masked):\n");
    for (const peers::TunnelRequest& request : service.Dump(0)) {
        std::printf("  %-32s %s\n", RequestName(request.decoded.code),
                    peers::DescribeRequest(request.decoded, false).c_str());
    }
    std::istringstream state(service.Command("state"));
    std::string word;
    int up = -1, adapter = -1;
    state >> word >> up >> adapter;
    std::printf("tunnel state: %s, virtual adapter %s\n", up == 1 ? "up" : "down",
                adapter == peers::kAdapterUp ? "up" : "down");
    for (const peers::TrayBox& box : tray.Boxes()) {
        std::printf("the tray showed: %s: %s\n", standin::Utf16ToUtf8(box.caption).c_str(),
                    standin::Utf16ToUtf8(box.text).c_str());
    }

    const std::vector<std::string> traces = FindTraces(root);
    for (const std::string& trace : traces) PrintTrace(trace);
    if (traces.empty()) std::printf("no trace file was written\n");

    const bool asExpected = connected == scenario.result && gatewayAsExpected && up == 0 && !traces.empty();
    if (connected == 0 && !account.failedStep.empty()) {
        std::printf("failed step: %s: %s\n", account.failedStep.c_str(), account.failedDetail.c_str());
    }
    std::printf("result: %s\n", connected != 0 ? "connected and disconnected" : "not connected");
    return connected != 0 && asExpected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // line by line, also into a pipe, whatever ends the run
    const std::string scenarioFile = argc > 1 ? argv[1] : std::string(DEMO_SCENARIOS) + "/encoded_login.json";
    const std::optional<Scenario> scenario = ReadScenario(scenarioFile);
    if (!scenario) {
        std::printf("cannot read the scenario %s\n", scenarioFile.c_str());
        return 2;
    }
    setenv(standin::kRootVariable, "/tmp/tessolink-demo-XXXXXX", 1);
    setenv(standin::kHostExeVariable, kTrayPath, 1);
    const std::string root = standin::Root();
    std::printf("stand-in root: %s\n", root.c_str());
    std::printf("posing as: %s\n", kTrayPath);
    std::printf("scenario: %s\n", std::filesystem::path(scenarioFile).filename().c_str());
    standin::mfc::SetModalRunner(std::make_shared<standin::mfc::TerminalRunner>());
    const int status = RunDemo(root, scenarioFile, *scenario);
    if (std::getenv("TESSOLINK_KEEP_ROOT") == nullptr) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    } else {
        std::printf("the stand-in root is kept: %s\n", root.c_str());
    }
    return status;
}
