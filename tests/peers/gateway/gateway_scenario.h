// A login conversation as data: the gateway double plays a scenario file, and the requests it recorded are
// checked against what the file says the client must send.
//
// A scenario is a JSON file:
//   {
//     "salt": "abc",                      optional; decodes "enc=" bodies
//     "steps": [                          one per request, in order
//       { "expect": { "method": "POST", "target": "/remote/logincheck",
//                     "encoding": "none" | "md5" | "sha3",           optional
//                     "body": "...",                                 optional; the whole decoded body
//                     "form": { "username": "alice" },               optional; decoded form values
//                     "absent": [ "ajax" ],                          optional; fields that must not be sent
//                     "headers": { "Content-Type": "..." } },        optional; exact values
//         "reply":  { "status": 200, "headers": [["Set-Cookie", "SVPNCOOKIE=v; path=/"]],
//                     "body": "...", "delayMs": 0, "cut": false } }  "cut" ends the connection mid-body;
//                                                     "hold": true never answers (until the double stops)
//     ],
//     "client": { ... },                  how the client is set up; read by the runner, kept as JSON text
//     "outcome": { ... }                  what the run must end with; read by the runner, kept as JSON text
//   }
// Requests beyond the last step get a 404 and count as a mismatch.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/peers/gateway/gateway_double.h"

namespace peers {

struct ScenarioExpectation {
    std::string method;
    std::string target;
    std::string encoding;  // empty: not checked
    bool checkBody = false;
    std::string body;
    std::map<std::string, std::string> form;
    std::vector<std::string> absent;
    std::map<std::string, std::string> headers;
};

struct ScenarioStep {
    ScenarioExpectation expect;
    GatewayReply reply;
};

struct GatewayScenario {
    std::string name;  // the file name without its folder
    std::string salt;
    std::vector<ScenarioStep> steps;
    std::string clientJson;   // "{}" when absent
    std::string outcomeJson;  // "{}" when absent
};

// False with a reason in `error` when the file cannot be read or is not a scenario.
bool LoadGatewayScenario(const std::string& path, GatewayScenario& scenario, std::string& error);

// Queues the scenario's replies on the double, one per request in order.
void PlayScenario(GatewayDouble& gateway, const GatewayScenario& scenario);

// Every difference between the scenario's expectations and the recorded requests; empty when the client
// sent exactly what the scenario asks for.
std::vector<std::string> CheckScenarioRequests(const GatewayScenario& scenario,
                                               const std::vector<RecordedRequest>& requests);

// The form fields of a body ("a=1&b=%41"), values percent-decoded; a repeated name keeps its first value.
std::map<std::string, std::string> ParseFormBody(const std::string& body);

}  // namespace peers
