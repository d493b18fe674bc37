/*
 * Extracts the gateway's error from HTML comments in a login page and makes it ready to show.
 * ParseGatewayErrorComment tries three comments in turn: a literal message, an error number, then
 * a message key. Numbers and keys are translated through the two tables, with a general fallback
 * for unknown ones. The message is UTF-8 until GatewayErrorTextOfUtf8 converts and shortens it.
 */
#include "common/tessolink/session/gateway_error_comment.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/tessolink/session/login_page_text.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/unicode.h"

namespace tessolink::session {

namespace {

constexpr const char* kHostCheckRequirementsText =
    "Your PC does not meet the host checking requirements set by the firewall. Please check that your OS "
    "version or antivirus and firewall applications are installed and running properly or you have the "
    "right network interface.";

// On failure `value` keeps its old content, so callers may use it only after true.
bool CommentValue(const std::string& page, const char* start, std::string& value) {
    size_t first = 0;
    size_t length = 0;
    if (ScanBetween(std::string_view(page), start, "-->", first, length) != MarkerScan::Found) return false;
    value.assign(page, first, length);
    return true;
}

}  // namespace

// The row with number 0 ends the lookup loop. New rows go before it, and 0 can never be a listed
// number.
const SslvpnErrnoMessage SslvpnErrnoMessageTable[] = {
    {-37, "Permission denied."},
    {4100, "Unknown reason error."},
    {4101, "Failed memory allocation."},
    {4102, "HTTPS connection is required for remote access."},
    {4106, "System is busy. Please try again later."},
    {4201, "There is no more idle session."},
    {4202, "Web session ID is invalid."},
    {5012, kHostCheckRequirementsText},
    {5013, kHostCheckRequirementsText},
    {0, nullptr},
};

// The null key ends the lookup loop, so it has to stay last.
const SslvpnErrMsgKeyMessage SslvpnErrMsgKeyTable[] = {
    {"sslvpn_login_no_matching_policy", "No matching credentials were found."},
    {"sslvpn_login_insufficient_credential",
     "Insufficient credential(s). Please check the password, client certificate, etc."},
    {"sslvpn_login_unknown_user", "Unknown user."},
    {"sslvpn_login_permission_denied", "Permission denied."},
    {"sslvpn_login_password_expired", "Password has expired."},
    {"sslvpn_login_change_password_failed", "Failed to change password."},
    {"sslvpn_logindisable_errmsg", "Too many bad login attempts. Please try again in a few minutes."},
    {"sslvpn_loginexpire_expiremsg", "Your session has expired."},
    {"sslvpn_login_unknown_reason", "Unknown reason."},
    {nullptr, nullptr},
};

// An unknown number gives "" and not null, so the caller can test the first character directly.
const char* GetSslvpnErrnoMessage(int number) {
    if (number == 0) return "";
    for (const SslvpnErrnoMessage* row = SslvpnErrnoMessageTable; row->number != 0; ++row) {
        if (row->number == number) return row->message;
    }
    return "";
}

const char* GetSslvpnErrMsgKeyMessage(const char* key) {
    if (key == nullptr) return "";
    for (const SslvpnErrMsgKeyMessage* row = SslvpnErrMsgKeyTable; row->key != nullptr; ++row) {
        // The match is exact, including case; a key with a stray space is unknown.
        if (std::strcmp(row->key, key) == 0) return row->message;
    }
    return "";
}

int ParseGatewayErrorComment(const std::string& page, std::string& message, DWORD* errorNumber) {
    message.clear();
    if (errorNumber != nullptr) *errorNumber = 0;

    std::string value;
    if (CommentValue(page, "<!--sslvpnerrmsg=", value)) {
        // The gateway's literal text wins over the other two comments, and the error number stays
        // 0 even if the page also carries one.
        message = value;
        return 1;
    }
    // Bounded: a huge number clamps instead of overflowing, with the same value for every number in range.
    if (CommentValue(page, "<!--sslvpnerrno=", value)) {
        int number = crt::atoi(value.c_str());
        // A value that reads as 0, such as "0" or "abc", is not taken as an error, and the search
        // goes on to the key.
        if (number != 0) {
            // A negative number wraps in the DWORD: -37 is stored as 4294967259, and a cast back
            // to int restores it.
            if (errorNumber != nullptr) *errorNumber = static_cast<DWORD>(number);
            const char* text = GetSslvpnErrnoMessage(number);
            // An unlisted number, say 4999, still counts as an error: the caller gets the fallback
            // text, the number and 1.
            message = *text != '\0' ? text : kGatewayErrorFallback;
            return 1;
        }
    }
    if (CommentValue(page, "<!--sslvpnerrmsgkey=", value)) {
        // The key is compared as a C string, as the gateway writes it; an embedded NUL ends it.
        const char* text = GetSslvpnErrMsgKeyMessage(value.c_str());
        if (*text != '\0') {
            message = text;
        } else {
            // The unknown key is added in parentheses so that the shown message still tells which
            // one arrived.
            message = kGatewayErrorFallback;
            message += " (";
            message += value;
            message += ")";
        }
        return 1;
    }
    // Here the message is empty and the number 0, both cleared at the start.
    return 0;
}

CString GatewayErrorTextOfUtf8(const std::string& message) {
    std::u16string wide = standin::Utf8ToUtf16(message);
    size_t keep = std::min(wide.size(), static_cast<size_t>(kGatewayErrorMaxLength));
    // When the cut falls inside a surrogate pair, the high half at the end is dropped too, leaving
    // one unit less than the limit. Text that fits is left as it is, and the test for keep > 0
    // protects the index keep - 1.
    if (keep < wide.size() && keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
    return CString(std::u16string_view(wide).substr(0, keep));
}

}  // namespace tessolink::session
