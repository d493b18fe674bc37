// The gateway double as a program of its own, for the demo and for trying the client by hand.
//
//   gateway_double [--port N] [--cert PEM --key PEM] [--client-ca PEM --client-cert request|require]
//                  [--cookie NAME=VALUE] [--route PATH FILE]... [--scenario FILE]
// Serves each routed path with the file's contents (200, text/html), every reply setting the cookie when
// one is given; other paths get 404. Prints "listening on 127.0.0.1:PORT", then one line per request.
//
// With --scenario it plays a scenario file (gateway_scenario.h) instead, and reads commands from its
// input: "report" prints "request METHOD TARGET (N bytes)" for every request so far (bodies are never
// shown: they carry the credentials), then "check ok" or one "check: DIFFERENCE" line per difference
// from what the scenario expects, then "end". It ends when its input closes. It carries the library's
// login decoder, so whoever starts it sets TESSOLINK_NO_LOAD_HOOK=1 to keep the library's start-up out.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/peers/gateway/gateway_double.h"
#include "tests/peers/gateway/gateway_scenario.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: gateway_double [--cert PEM --key PEM] [--client-ca PEM --client-cert request|require]\n"
                 "                      [--cookie NAME=VALUE] [--route PATH FILE]... [--scenario FILE]\n");
    return 2;
}

// The scenario mode's command loop, until the input closes.
int ServeScenario(peers::GatewayDouble& gateway, const peers::GatewayScenario& scenario) {
    std::printf("listening on 127.0.0.1:%d\n", gateway.Port());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "report") {
            std::printf("unknown command\n");
            std::fflush(stdout);
            continue;
        }
        const std::vector<peers::RecordedRequest> requests = gateway.Requests();
        for (const peers::RecordedRequest& request : requests) {
            std::printf("request %s %s (%zu bytes)\n", request.method.c_str(), request.target.c_str(),
                        request.body.size());
        }
        const std::vector<std::string> differences = peers::CheckScenarioRequests(scenario, requests);
        if (differences.empty()) std::printf("check ok\n");
        for (const std::string& difference : differences) std::printf("check: %s\n", difference.c_str());
        std::printf("end\n");
        std::fflush(stdout);
    }
    gateway.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    peers::GatewayConfig config;
    std::string cookie;
    std::string scenarioFile;
    std::vector<std::pair<std::string, std::string>> routes;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string value;
        if (option == "--cert" && next(value)) {
            config.certFile = value;
        } else if (option == "--key" && next(value)) {
            config.keyFile = value;
        } else if (option == "--client-ca" && next(value)) {
            config.clientCaFile = value;
        } else if (option == "--client-cert" && next(value)) {
            config.clientCert = value == "require" ? peers::ClientCertMode::Require : peers::ClientCertMode::Request;
        } else if (option == "--cookie" && next(value)) {
            cookie = value;
        } else if (option == "--scenario" && next(value)) {
            scenarioFile = value;
        } else if (option == "--route" && i + 2 < argc) {
            routes.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            return Usage();
        }
    }
    peers::GatewayDouble gateway(config);
    for (const auto& [path, file] : routes) {
        peers::GatewayReply reply;
        if (!ReadWhole(file, reply.body)) {
            std::fprintf(stderr, "gateway_double: cannot read %s\n", file.c_str());
            return 1;
        }
        if (!cookie.empty()) reply.headers.emplace_back("Set-Cookie", cookie + "; path=/; secure");
        gateway.Reply(path, reply);
    }
    peers::GatewayScenario scenario;
    if (!scenarioFile.empty()) {
        std::string problem;
        if (!peers::LoadGatewayScenario(scenarioFile, scenario, problem)) {
            std::fprintf(stderr, "gateway_double: %s\n", problem.c_str());
            return 1;
        }
        peers::PlayScenario(gateway, scenario);
    }
    if (!gateway.Start()) {
        std::fprintf(stderr, "gateway_double: cannot start the server\n");
        return 1;
    }
    if (!scenarioFile.empty()) return ServeScenario(gateway, scenario);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("listening on 127.0.0.1:%d\n", gateway.Port());
    std::fflush(stdout);
    size_t shown = 0;
    while (!g_stop) {
        gateway.WaitForRequests(shown + 1, 200);
        std::vector<peers::RecordedRequest> requests = gateway.Requests();
        for (; shown < requests.size(); ++shown) {
            std::printf("%s %s (%zu bytes)\n", requests[shown].method.c_str(), requests[shown].target.c_str(),
                        requests[shown].body.size());
        }
        std::fflush(stdout);
    }
    gateway.Stop();
    return 0;
}
