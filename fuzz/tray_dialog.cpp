// The prompt record and its JSON copy from any texts: every text is cut to at most 259 units, never in
// the middle of a surrogate pair, as a prefix of what was given; the JSON parses and holds exactly the
// record's texts. Input: a dialog id byte, then code points of three bytes each, where 0x00FFFF ends a
// field and a few small values stand for the characters the escaping must handle.
#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/tray/tray_dialog_json.h"
#include "common/tessolink/tray/tray_dialog_request.h"
#include "fuzz/text_fuzz_check.h"

namespace {

using tessolink::tray::RecordText;

void Append(std::u16string& text, uint32_t code) {
    static const char16_t kSpecial[] = {u'"', u'\\', u'\n', u'\r', u'\t', u'\x01', u'\x1f', u'/'};
    if (code < 8) {
        text.push_back(kSpecial[code]);
    } else if (code >= 0x10000) {
        code -= 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        text.push_back(static_cast<char16_t>(code));  // lone surrogates included
    }
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void CheckCut(const std::u16string& given, const std::u16string& kept) {
    std::u16string upToNul = given.substr(0, given.find(u'\0'));
    TEXT_FUZZ_CHECK(kept.size() <= kTrayDialogTextMax);
    TEXT_FUZZ_CHECK(upToNul.compare(0, kept.size(), kept) == 0);
    if (kept.size() < upToNul.size()) {
        bool pairAtCut = upToNul.size() > 259 && IsHigh(upToNul[258]) && IsLow(upToNul[259]);
        TEXT_FUZZ_CHECK(kept.size() == (pairAtCut ? 258u : 259u));
    }
}

void CheckMember(const rapidjson::Document& parsed, const char* key, const std::u16string& text) {
    TEXT_FUZZ_CHECK(parsed.HasMember(key) && parsed[key].IsString());
    const rapidjson::Value& value = parsed[key];
    TEXT_FUZZ_CHECK(std::string(value.GetString(), value.GetStringLength()) == WStringToUtf8String(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    DWORD id = data[0] % 8;
    std::vector<std::u16string> fields(5);
    size_t field = 0;
    for (size_t i = 1; i + 2 < size && field < fields.size(); i += 3) {
        uint32_t code = (data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)) % 0x110000;
        if (code == 0xFFFF) {
            ++field;
        } else {
            Append(fields[field], code);
        }
    }
    tessolink::tray::TrayDialogInputs inputs;
    inputs.vpnType = static_cast<uint32_t>(size) - 3;
    inputs.connectionName = fields[0];
    inputs.username = fields[1];
    inputs.certificate = fields[2];
    std::u16string message = fields[3];
    tessolink::tray::CleanPromptMessage(message);
    inputs.message = message;
    inputs.callerText = fields[4];

    TrayDialogRequest record;
    tessolink::tray::BuildTrayDialogRequest(id, inputs, record);
    const bool login = tessolink::tray::TrayDialogKindOf(id).message == WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH;
    CheckCut(fields[0], RecordText(record.szConnectionName));
    if (login) {
        CheckCut(tessolink::tray::DoubleBackslashes(fields[1]), RecordText(record.szUsername));
        CheckCut(fields[2], RecordText(record.szCertificate));
    } else {
        CheckCut(message, RecordText(record.szMessage));
    }
    for (char16_t unit : RecordText(record.szMessage)) TEXT_FUZZ_CHECK(unit != u'\n' && unit != u'\r' && unit != u'"');

    std::string json = tessolink::tray::TrayDialogRequestJson(tessolink::tray::TrayDialogKindOf(id).message, record);
    rapidjson::Document parsed;
    parsed.Parse(json.c_str(), json.size());
    TEXT_FUZZ_CHECK(!parsed.HasParseError() && parsed.IsObject());
    TEXT_FUZZ_CHECK(parsed.MemberCount() == 10);
    TEXT_FUZZ_CHECK(parsed["dwVpnType"].GetUint() == record.dwVpnType);
    CheckMember(parsed, "szConnectionName", RecordText(record.szConnectionName));
    CheckMember(parsed, "szCertificate", RecordText(record.szCertificate));
    CheckMember(parsed, "szMessage", RecordText(record.szMessage));
    return 0;
}
