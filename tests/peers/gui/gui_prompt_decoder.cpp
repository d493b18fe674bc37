/*
 * Takes the prompt record apart by fixed byte offsets and converts prompts and answers to and from
 * single text lines. DecodePrompt fills a DecodedPrompt, PromptLine sends it across the channel
 * and ParsePromptLine rebuilds it on the other side; the answer pair does the same for a
 * GuiAnswer. Fields are separated by blanks, so texts travel as hex, and writer and parser must
 * keep the same field order.
 */
#include "tests/peers/gui/gui_prompt_decoder.h"

#include <sstream>

#include "platform/win32/unicode.h"

namespace peers::gui {

namespace {

// Counted in UTF-16 units, so a text field takes 520 bytes.
constexpr size_t kTextUnits = 260;

// Little-endian: bytes 82 06 00 00 give 0x682. Bytes are widened before the shift so a high top
// byte stays unsigned. The caller must ensure four bytes exist at the offset.
uint32_t U32(const std::vector<uint8_t>& data, size_t offset) {
    return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// The text of a field; `terminated` is cleared when it has no NUL or something after it.
std::u16string Text(const std::vector<uint8_t>& data, size_t offset, bool& terminated) {
    std::u16string text;
    size_t i = 0;
    for (; i < kTextUnits; ++i) {
        char16_t unit = static_cast<char16_t>(data[offset + 2 * i] | data[offset + 2 * i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    if (i == kTextUnits) terminated = false;
    // Scans from the NUL to the end of the field: for "ab" that is byte 4 to byte 519. The flag is
    // only ever cleared here, so one bad field marks the whole record.
    for (size_t b = offset + 2 * i; b < offset + 2 * kTextUnits; ++b) terminated = terminated && data[b] == 0;
    return text;
}

bool Zero(const std::vector<uint8_t>& data, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (data[i] != 0) return false;
    }
    return true;
}

const char* kHex = "0123456789abcdef";

}  // namespace

DecodedPrompt DecodePrompt(uint32_t message, uint32_t dialogId, const std::vector<uint8_t>& data) {
    DecodedPrompt prompt;
    prompt.message = message;
    prompt.dialogId = dialogId;
    prompt.size = static_cast<uint32_t>(data.size());
    // A post of another size keeps only its message, dialog id and size, with both flags false.
    // The fixed offsets below rely on this check to stay inside the data.
    if (data.size() != kPromptRecordSize) return prompt;
    prompt.vpnType = U32(data, 0);
    prompt.certPrompt = U32(data, 4);
    prompt.authPrompt = U32(data, 8);
    prompt.savePwd = U32(data, 12);
    prompt.needToken = U32(data, 16);
    prompt.policyServer = U32(data, 20);
    prompt.textsTerminated = true;
    prompt.connectionName = Text(data, 24, prompt.textsTerminated);
    prompt.username = Text(data, 544, prompt.textsTerminated);
    prompt.certificate = Text(data, 1584, prompt.textsTerminated);
    prompt.text = Text(data, 2104, prompt.textsTerminated);
    prompt.callerText = Text(data, 2624, prompt.textsTerminated);
    // The gap at 1064 begins where the username field ends (544 + 520), and 3144 is the end of the
    // last text (2624 + 520).
    prompt.reservedZero = Zero(data, 1064, 1584) && Zero(data, 3144, kPromptRecordSize);
    return prompt;
}

// Hex of the UTF-8 bytes keeps blanks and line breaks out of the line: "é" becomes "c3a9". An
// empty text becomes "-", since an empty field would vanish between blanks and shift the ones
// after it.
std::string TextToHex(const std::u16string& text) {
    if (text.empty()) return "-";
    std::string hex;
    for (unsigned char c : standin::Utf16ToUtf8(text)) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    return hex;
}

std::u16string HexToText(const std::string& hex) {
    if (hex == "-") return {};
    std::string bytes;
    // Takes two digits at a time; a single digit left at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return standin::Utf8ToUtf16(bytes);
}

std::string PromptLine(const DecodedPrompt& p) {
    std::ostringstream line;
    line << "prompt " << p.message << ' ' << p.dialogId << ' ' << p.size << ' ' << p.vpnType << ' ' << p.certPrompt
         << ' ' << p.authPrompt << ' ' << p.savePwd << ' ' << p.needToken << ' ' << p.policyServer << ' '
         << TextToHex(p.connectionName) << ' ' << TextToHex(p.username) << ' ' << TextToHex(p.certificate) << ' '
         << TextToHex(p.text) << ' ' << TextToHex(p.callerText) << ' ' << p.reservedZero << ' ' << p.textsTerminated;
    return line.str();
}

bool ParsePromptLine(const std::string& text, DecodedPrompt& p) {
    std::istringstream line(text);
    std::string word, name, user, certificate, message, caller;
    if (!(line >> word) || word != "prompt") return false;
    line >> p.message >> p.dialogId >> p.size >> p.vpnType >> p.certPrompt >> p.authPrompt >> p.savePwd >>
        p.needToken >> p.policyServer >> name >> user >> certificate >> message >> caller >> p.reservedZero >>
        p.textsTerminated;
    // Checked after the whole chain, because one failed read makes the later ones fail too. On
    // false the numbers in `p` may already have changed, but its texts have not.
    if (!line) return false;
    p.connectionName = HexToText(name);
    p.username = HexToText(user);
    p.certificate = HexToText(certificate);
    p.text = HexToText(message);
    p.callerText = HexToText(caller);
    return true;
}

// The order button, token, user, password, save is also what the double reads after "answer-after
// MS", so a change here must be made there as well.
std::string AnswerLine(const GuiAnswer& a) {
    return "answer " + std::to_string(a.button) + ' ' + TextToHex(a.token) + ' ' + TextToHex(a.username) + ' ' +
           TextToHex(a.password) + ' ' + std::to_string(a.save);
}

bool ParseAnswerLine(const std::string& text, GuiAnswer& a) {
    std::istringstream line(text);
    std::string word, token, user, password;
    if (!(line >> word) || word != "answer") return false;
    line >> a.button >> token >> user >> password >> a.save;
    if (!line) return false;
    a.token = HexToText(token);
    a.username = HexToText(user);
    a.password = HexToText(password);
    return true;
}

}  // namespace peers::gui
