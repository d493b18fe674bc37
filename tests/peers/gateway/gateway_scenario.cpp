/*
 * Turns a JSON file into an ordered list of steps, each pairing an expected request with the reply
 * to give, and later compares the recorded requests with that list. LoadGatewayScenario checks and
 * reads the file, PlayScenario queues the replies on the gateway, and CheckScenarioRequests is run
 * on the gateway's log afterwards. Replies are handed out by order of arrival alone, so a wrong
 * request still gets its step's reply and only the final check reports it. Bodies in the login
 * encoding are decoded first, so expectations are written in plain text.
 */
#include "tests/peers/gateway/gateway_scenario.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "common/tessolink/runtime/url_encoding.h"
#include "tests/peers/login_encoding/login_encoding_decoder.h"

namespace peers {

namespace {

using rapidjson::Value;

// A member of another type counts as absent, so callers need only test for an empty string.
// Passing the length keeps any NUL characters inside the text.
std::string StringMember(const Value& object, const char* name) {
    auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsString()) return {};
    return std::string(found->value.GetString(), found->value.GetStringLength());
}

bool ReadExpectation(const Value& json, ScenarioExpectation& expect, std::string& error) {
    if (!json.IsObject()) {
        error = "\"expect\" is not an object";
        return false;
    }
    expect.method = StringMember(json, "method");
    expect.target = StringMember(json, "target");
    if (expect.method.empty() || expect.target.empty()) {
        error = "an expectation needs \"method\" and \"target\"";
        return false;
    }
    // Left out, the encoding is not checked at all, whereas "none" demands a body that is not
    // encoded.
    expect.encoding = StringMember(json, "encoding");
    if (!expect.encoding.empty() && expect.encoding != "none" && expect.encoding != "md5" &&
        expect.encoding != "sha3") {
        error = "unknown encoding \"" + expect.encoding + "\"";
        return false;
    }
    // Presence is noted apart from the text, so "body": "" demands an empty body while leaving the
    // member out skips the comparison.
    if (json.HasMember("body")) {
        expect.checkBody = true;
        expect.body = StringMember(json, "body");
    }
    if (auto form = json.FindMember("form"); form != json.MemberEnd() && form->value.IsObject()) {
        for (const auto& field : form->value.GetObject()) {
            // Values that are not strings are skipped, and a name given twice keeps its last
            // value.
            if (field.value.IsString()) expect.form[field.name.GetString()] = field.value.GetString();
        }
    }
    if (auto absent = json.FindMember("absent"); absent != json.MemberEnd() && absent->value.IsArray()) {
        for (const auto& name : absent->value.GetArray()) {
            if (name.IsString()) expect.absent.emplace_back(name.GetString());
        }
    }
    if (auto headers = json.FindMember("headers"); headers != json.MemberEnd() && headers->value.IsObject()) {
        for (const auto& header : headers->value.GetObject()) {
            if (header.value.IsString()) expect.headers[header.name.GetString()] = header.value.GetString();
        }
    }
    return true;
}

bool ReadReply(const Value& json, GatewayReply& reply, std::string& error) {
    if (!json.IsObject()) {
        error = "\"reply\" is not an object";
        return false;
    }
    // Missing or mistyped members leave the defaults of GatewayReply in place, so a reply without
    // a status is sent as 200.
    if (auto status = json.FindMember("status"); status != json.MemberEnd() && status->value.IsInt())
        reply.status = status->value.GetInt();
    reply.body = StringMember(json, "body");
    // Read before "hold", which overwrites it: a held reply gets the largest int, 2147483647 ms or
    // nearly 25 days, whatever delay the step names.
    if (auto delay = json.FindMember("delayMs"); delay != json.MemberEnd() && delay->value.IsInt())
        reply.delayMs = delay->value.GetInt();
    // Held: no reply until the double stops, as a gateway waiting for an approval that never comes.
    if (auto hold = json.FindMember("hold"); hold != json.MemberEnd() && hold->value.IsBool() && hold->value.GetBool())
        reply.delayMs = std::numeric_limits<int>::max();
    if (auto cut = json.FindMember("cut"); cut != json.MemberEnd() && cut->value.IsBool())
        reply.closeMidBody = cut->value.GetBool();
    if (auto headers = json.FindMember("headers"); headers != json.MemberEnd()) {
        if (!headers->value.IsArray()) {
            error = "reply headers are not a list of [name, value] pairs";
            return false;
        }
        // A list of pairs keeps the order and allows repeated names, such as two Set-Cookie
        // headers. Unlike the members above, a malformed entry here rejects the file.
        for (const auto& pair : headers->value.GetArray()) {
            if (!pair.IsArray() || pair.Size() != 2 || !pair[0].IsString() || !pair[1].IsString()) {
                error = "reply headers are not a list of [name, value] pairs";
                return false;
            }
            reply.headers.emplace_back(pair[0].GetString(), pair[1].GetString());
        }
    }
    return true;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    UrlDecodeA(text, out);
    return out;
}

std::string JsonOf(const Value& document, const char* name) {
    auto found = document.FindMember(name);
    // An absent member becomes an empty object, so the caller has JSON text to parse either way.
    if (found == document.MemberEnd()) return "{}";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    found->value.Accept(writer);
    return buffer.GetString();
}

std::string StepName(size_t index, const ScenarioExpectation& expect) {
    // Steps count from 0 in the code but from 1 in messages, so index 0 reads "request 1 (GET
    // /path)".
    return "request " + std::to_string(index + 1) + " (" + expect.method + " " + expect.target + ")";
}

}  // namespace

bool LoadGatewayScenario(const std::string& path, GatewayScenario& scenario, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        error = path + " is not a JSON object";
        return false;
    }
    // Clears what an earlier load left, so steps do not pile up in a reused object. This happens
    // only once the file has parsed; a failure further down leaves the scenario partly filled.
    scenario = GatewayScenario{};
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path becomes
    // the name; "dir/a.json" gives "a.json".
    scenario.name = path.substr(path.find_last_of('/') + 1);
    scenario.salt = StringMember(document, "salt");
    auto steps = document.FindMember("steps");
    if (steps == document.MemberEnd() || !steps->value.IsArray()) {
        error = path + ": no \"steps\" list";
        return false;
    }
    for (const auto& json : steps->value.GetArray()) {
        ScenarioStep step;
        // Both members must be known to exist before json["expect"] and json["reply"] are used,
        // because RapidJSON's operator[] asserts on a missing one.
        if (!json.IsObject() || !json.HasMember("expect") || !json.HasMember("reply")) {
            error = path + ": a step needs \"expect\" and \"reply\"";
            return false;
        }
        if (!ReadExpectation(json["expect"], step.expect, error) || !ReadReply(json["reply"], step.reply, error)) {
            // The readers do not know the file, so its path is put in front of their message here.
            error = path + ": " + error;
            return false;
        }
        scenario.steps.push_back(std::move(step));
    }
    // These two parts are kept as JSON text and not interpreted here; they are written out anew,
    // so the file's spacing is lost.
    scenario.clientJson = JsonOf(document, "client");
    scenario.outcomeJson = JsonOf(document, "outcome");
    return true;
}

void PlayScenario(GatewayDouble& gateway, const GatewayScenario& scenario) {
    // The queue serves only paths without a handler, so a path also scripted with On or Reply
    // would leave its step's reply for the next request.
    for (const ScenarioStep& step : scenario.steps) gateway.Enqueue(step.reply);
}

// Splits at "&" and "=" before decoding, so an encoded separator inside a value does not break the
// pair apart.
std::map<std::string, std::string> ParseFormBody(const std::string& body) {
    std::map<std::string, std::string> form;
    std::istringstream in(body);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        size_t equals = pair.find('=');
        // Only the first "=" divides: "a=b=c" gives a the value "b=c". Without one, substr up to
        // npos takes the whole piece as the name and the value is empty.
        std::string name = pair.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        // emplace keeps the first value of a repeated field and ignores later ones.
        form.emplace(PercentDecoded(name), PercentDecoded(value));
    }
    return form;
}

// Returns one line per difference, so an empty list means the requests match. Steps and requests
// are paired purely by position: one extra request early on shifts all later pairs and can produce
// a whole series of differences.
std::vector<std::string> CheckScenarioRequests(const GatewayScenario& scenario,
                                               const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> problems;
    // Requests beyond the last step are listed first: with 3 steps and 5 requests, numbers 4 and 5
    // are reported. With fewer requests than steps the loop does not run.
    for (size_t i = scenario.steps.size(); i < requests.size(); ++i)
        problems.push_back("unexpected request " + std::to_string(i + 1) + ": " + requests[i].method + " " +
                           requests[i].target);
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
        const ScenarioExpectation& expect = scenario.steps[i].expect;
        std::string name = StepName(i, expect);
        if (i >= requests.size()) {
            problems.push_back(name + " was not sent");
            continue;
        }
        const RecordedRequest& request = requests[i];
        // The target includes the query, so a changed parameter also counts as a different
        // request. Its body and headers are then left alone, as comparing them with this step
        // would only add noise.
        if (request.method != expect.method || request.target != expect.target) {
            problems.push_back(name + ": got " + request.method + " " + request.target);
            continue;
        }
        std::string body = request.body;
        std::string encoding = "none";
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        // Decoding needs the scenario's salt.
        if (body.rfind("enc=", 0) == 0) {
            login_encoding::DecodedLoginRequest decoded;
            login_encoding::DecodeStatus status = login_encoding::DecodeLoginRequest(body, scenario.salt, decoded);
            if (status != login_encoding::DecodeStatus::Ok) {
                problems.push_back(name + ": encoded body not readable (" +
                                   login_encoding::DecodeStatusName(status) + ")");
                continue;
            }
            encoding = decoded.sha3 ? "sha3" : "md5";
            // From here on the body is the decoded text, so the body, form and absent checks work
            // the same for plain and encoded requests.
            body = decoded.request;
        }
        if (!expect.encoding.empty() && expect.encoding != encoding)
            problems.push_back(name + ": encoding " + encoding + ", expected " + expect.encoding);
        if (expect.checkBody && body != expect.body)
            problems.push_back(name + ": body \"" + body + "\", expected \"" + expect.body + "\"");
        std::map<std::string, std::string> form = ParseFormBody(body);
        // Only the listed fields are compared; extra ones pass unless "absent" names them.
        for (const auto& [field, value] : expect.form) {
            auto found = form.find(field);
            if (found == form.end()) {
                problems.push_back(name + ": no form field " + field);
            } else if (found->second != value) {
                problems.push_back(name + ": " + field + "=\"" + found->second + "\", expected \"" + value + "\"");
            }
        }
        for (const std::string& field : expect.absent) {
            // Tests for presence, so a forbidden field is reported even when sent with an empty
            // value.
            if (form.count(field) != 0) problems.push_back(name + ": form field " + field + " must not be sent");
        }
        for (const auto& [header, value] : expect.headers) {
            // The count comes first because Header returns "" for a missing header too. Of a
            // repeated header only the first value is compared.
            if (request.HeaderCount(header) == 0) {
                problems.push_back(name + ": no header " + header);
            } else if (request.Header(header) != value) {
                problems.push_back(name + ": header " + header + " \"" + request.Header(header) + "\", expected \"" +
                                   value + "\"");
            }
        }
    }
    return problems;
}

}  // namespace peers
