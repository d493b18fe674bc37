// The GUI double's reading of what the library posts on the GUI pipe: the 84,680-byte prompt record,
// taken apart byte by byte as the GUI reads it (not through the library's struct), and the lines the
// double and its host side exchange about posts and answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peers::gui {

inline constexpr uint32_t kPromptRecordSize = 84680;
inline constexpr uint32_t kStatusMessage = 0x682;

struct DecodedPrompt {
    uint32_t message = 0;
    uint32_t dialogId = 0;
    uint32_t size = 0;  // bytes of data posted
    uint32_t vpnType = 0;
    uint32_t certPrompt = 0;
    uint32_t authPrompt = 0;
    uint32_t savePwd = 0;
    uint32_t needToken = 0;
    uint32_t policyServer = 0;
    std::u16string connectionName;
    std::u16string username;
    std::u16string certificate;
    std::u16string text;  // szMessage
    std::u16string callerText;
    bool reservedZero = false;     // every reserved byte is zero
    bool textsTerminated = false;  // every text has its NUL inside its field and only zeros after it
};

// A post on the GUI pipe; `data` as received.
DecodedPrompt DecodePrompt(uint32_t message, uint32_t dialogId, const std::vector<uint8_t>& data);

// One line each way: "prompt ..." for a decoded post.
std::string PromptLine(const DecodedPrompt& prompt);
bool ParsePromptLine(const std::string& line, DecodedPrompt& prompt);

// What the user answered in the GUI, as the host hands it back to the library.
struct GuiAnswer {
    uint32_t button = 0;
    std::u16string token;
    std::u16string username;
    std::u16string password;
    int save = 0;
};

// "answer <button> <token> <user> <password> <save>", texts in hex of UTF-8 ("-" for empty).
std::string AnswerLine(const GuiAnswer& answer);
bool ParseAnswerLine(const std::string& line, GuiAnswer& answer);

std::string TextToHex(const std::u16string& text);
std::u16string HexToText(const std::string& hex);

}  // namespace peers::gui
