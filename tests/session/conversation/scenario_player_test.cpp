// The gateway double playing a scenario file: replies in order, and every way the client can stray from
// what the file says it must send is reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/tessolink/session/login_body.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_scenario.h"
#include "tests/winhttp/gateway_fixture.h"

namespace {

using peers::GatewayScenario;

// The scenario three of the tests load. Its salt is the one the first reply hands the client and
// the one EncodedBody encodes with, so the three must change together. The user name holds a
// space, so a request matches only after its form body has been percent-decoded.
const char* kScenario = R"({
  "salt": "5a1t",
  "steps": [
    { "expect": { "method": "GET", "target": "/remote/info" },
      "reply": { "body": "<?xml version=\"1.0\"?><info><api salt=\"5a1t\" f=\"0\"/></info>" } },
    { "expect": { "method": "POST", "target": "/remote/logincheck", "encoding": "md5",
                  "form": { "username": "al ice", "credential": "pw" }, "absent": [ "ajax" ],
                  "headers": { "Content-Type": "application/x-www-form-urlencoded" } },
      "reply": { "headers": [ [ "Set-Cookie", "SVPNCOOKIE=c00k1e; path=/" ] ], "body": "ok" } },
    { "expect": { "method": "GET", "target": "/remote/kesvasslvpn" },
      "reply": { "body": "cut short", "cut": true } }
  ],
  "outcome": { "result": 1, "code": 0 }
})";

class ScenarioPlayerTest : public wintest::GatewayTest {
protected:
    // Writes a scenario to a file named after the process, so test processes running side by side
    // do not overwrite each other. A second call in the same process reuses the name and replaces
    // the text, so load a scenario before writing the next one.
    std::string Write(const std::string& text) {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("gateway-scenario-" + std::to_string(getpid()) + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path) << text;
        paths_.push_back(path);
        return path.string();
    }
    void TearDown() override {
        // The list can hold the same path several times; removing a file that is already gone
        // returns false and does not throw.
        for (const auto& path : paths_) std::filesystem::remove(path);
        wintest::GatewayTest::TearDown();
    }

    // Sends one request over the fixture's connection. The form content type goes along only with
    // a body, which is what the scenario's second step demands in its headers.
    wintest::RequestOutcome Send(const char16_t* verb, const char16_t* path, std::string body = {}) {
        wintest::RequestOptions options;
        options.verb = verb;
        options.path = path;
        options.body = std::move(body);
        if (!options.body.empty()) options.headers.push_back(u"Content-Type: application/x-www-form-urlencoded");
        return wintest::RunRequest(connect_, options);
    }

    // Encodes a form body with the client's own code, using information parsed from the same api
    // element as the scenario's first reply. A wrong salt here would make the double unable to
    // match the login.
    std::string EncodedBody(const std::string& body) {
        CSslvpnInfoXml info;
        EXPECT_EQ(info.ParseXml("<info><api salt=\"5a1t\" f=\"0\"/></info>"), 0);
        SecureString encoded;
        EXPECT_TRUE(tessolink::session::EncodeLoginBody(info, body, encoded));
        return std::string(encoded);
    }

    std::vector<std::filesystem::path> paths_;
};

TEST_F(ScenarioPlayerTest, RepliesInOrderAndFindsNoFaultInTheRightRequests) {
    GatewayScenario scenario;
    std::string error;
    ASSERT_TRUE(peers::LoadGatewayScenario(Write(kScenario), scenario, error)) << error;
    // The outcome is kept as compact JSON: the spaces it has in the scenario file are gone.
    EXPECT_EQ(scenario.outcomeJson, R"({"result":1,"code":0})");
    peers::PlayScenario(*gateway_, scenario);

    wintest::RequestOutcome info = Send(u"GET", u"/remote/info");
    EXPECT_NE(info.body.find("salt=\"5a1t\""), std::string::npos);
    // The %20 must match the file's "al ice". The field just_logged_in is not mentioned in the
    // scenario and still counts as no fault: only listed fields and those under "absent" are
    // checked.
    wintest::RequestOutcome login =
        Send(u"POST", u"/remote/logincheck", EncodedBody("username=al%20ice&credential=pw&just_logged_in=1"));
    EXPECT_NE(login.rawHeaders.find(u"SVPNCOOKIE=c00k1e; path=/"), std::u16string::npos);
    wintest::RequestOutcome tunnel = Send(u"GET", u"/remote/kesvasslvpn");
    EXPECT_FALSE(tunnel.complete);  // the reply was cut

    EXPECT_EQ(peers::CheckScenarioRequests(scenario, gateway_->Requests()), std::vector<std::string>{});
}

// Five problems are expected: three for the login (encoding, user name, the ajax field), one for
// the wrong target in third place and one for a fourth request where the file has three steps.
TEST_F(ScenarioPlayerTest, ReportsEveryStray) {
    GatewayScenario scenario;
    std::string error;
    ASSERT_TRUE(peers::LoadGatewayScenario(Write(kScenario), scenario, error)) << error;
    peers::PlayScenario(*gateway_, scenario);

    Send(u"GET", u"/remote/info");
    // Plain where encoding was asked for, a wrong value and a field that must not be sent.
    Send(u"POST", u"/remote/logincheck", "username=bob&credential=pw&ajax=1");
    // Requests are compared by position, so this one is held against the third step.
    Send(u"GET", u"/remote/login");
    Send(u"GET", u"/remote/logout");

    std::vector<std::string> problems = peers::CheckScenarioRequests(scenario, gateway_->Requests());
    std::string all;
    for (const auto& problem : problems) all += problem + "\n";
    EXPECT_NE(all.find("unexpected request 4: GET /remote/logout"), std::string::npos) << all;
    EXPECT_NE(all.find("request 2 (POST /remote/logincheck): encoding none, expected md5"), std::string::npos) << all;
    EXPECT_NE(all.find("username=\"bob\", expected \"al ice\""), std::string::npos) << all;
    EXPECT_NE(all.find("form field ajax must not be sent"), std::string::npos) << all;
    EXPECT_NE(all.find("request 3 (GET /remote/kesvasslvpn): got GET /remote/login"), std::string::npos) << all;
    // The count shows that the correct credential and content type of the login were not reported
    // as well.
    EXPECT_EQ(problems.size(), 5u) << all;
}

TEST_F(ScenarioPlayerTest, AMissingRequestAndAnUnreadableBody) {
    GatewayScenario scenario;
    std::string error;
    ASSERT_TRUE(peers::LoadGatewayScenario(Write(kScenario), scenario, error)) << error;
    peers::PlayScenario(*gateway_, scenario);
    Send(u"GET", u"/remote/info");
    // A body that cannot be decoded gives one problem, not a further one for each expected field,
    // so the second entry is already the missing third request.
    Send(u"POST", u"/remote/logincheck", "enc=00zz");
    std::vector<std::string> problems = peers::CheckScenarioRequests(scenario, gateway_->Requests());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("encoded body not readable"), std::string::npos) << problems[0];
    EXPECT_EQ(problems[1], "request 3 (GET /remote/kesvasslvpn) was not sent");
}

// Each text breaks one rule: it is not JSON, its steps are no list, a target is missing, an
// encoding is unknown, a header is no name and value pair. A file that does not exist is refused
// too.
TEST_F(ScenarioPlayerTest, RefusesFilesThatAreNoScenario) {
    GatewayScenario scenario;
    std::string error;
    for (const char* text : {"not json", R"({"steps": 3})", R"({"steps": [{"expect": {"method": "GET"}, "reply": {}}]})",
                             R"({"steps": [{"expect": {"method": "GET", "target": "/", "encoding": "rot13"}, "reply": {}}]})",
                             R"({"steps": [{"expect": {"method": "GET", "target": "/"}, "reply": {"headers": ["x"]}}]})"}) {
        EXPECT_FALSE(peers::LoadGatewayScenario(Write(text), scenario, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(peers::LoadGatewayScenario("/nonexistent/scenario.json", scenario, error));
}

TEST(FormBodyTest, DecodesValuesAndKeepsTheFirstOfARepeatedName) {
    // The escapes %41 and %2b become "A" and "+", while %zz is no hexadecimal pair and stays as
    // written. A name without "=" is still an entry.
    auto form = peers::ParseFormBody("a=1&b=%41%2b&a=2&flag&c=%zz");
    EXPECT_EQ(form["a"], "1");
    EXPECT_EQ(form["b"], "A+");
    // Asked with count, because a map's operator[] would add the name it looks for.
    EXPECT_EQ(form.count("flag"), 1u);
    EXPECT_EQ(form["c"], "%zz");
}

}  // namespace
