// The tunnel page, tunnel XML and login page readers on any bytes: the fields they take are parts of the
// page, and a page they accept yields a tunnel argument that ends in its cookie.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/tunnel_page.h"

using namespace tessolink::session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CString page = PageTextOfBytes(bytes);
    TunnelPageFields fields;
    int result = ReadTunnelPage(page, CString(u"gw.example"), 443, fields);
    if (result == 0) {
        std::u16string argument(fields.tunnelArgument.View());
        std::u16string cookie(fields.tunnelCookie.View());
        if (argument.rfind(u"gw.example:443?", 0) != 0 || argument.size() != 15 + cookie.size() ||
            page.View().find(fields.text6.View()) == std::u16string_view::npos ||
            (fields.text7 != 0 && fields.text7 != 1)) {
            std::fprintf(stderr, "tunnel page fields are not parts of the page\n");
            std::abort();
        }
    } else if (result != -14 && result != -15 && result != -16 && result != -17 && result != -18) {
        std::abort();
    }
    ReadTunnelXml(bytes);
    LoginPageFacts facts = ReadLoginPage(bytes, bytes);
    int timeout = LoginPageAuthTimeoutSeconds(facts.authTimeout, facts);
    if (timeout < 0 || timeout > 300 || InfoAuthTimeoutSeconds(facts.authTimeout) > 300) std::abort();
    return 0;
}
