// A host program built against the library's exported interface and linked with it, as a suite program
// is: the library loads with it and runs its start-up. What it checks depends on its one argument:
//   suite-logger  a log call of the library reaches the suite logger, wherever this program lives;
//   encode        the login-request encoders are reached through their exported signatures.
// Exit status 0 when the check holds, 3 when it does not (the reason on standard error), 2 for bad use.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/session/sslvpn_info_xml.h"
#include "common/tessolink/tunnel/sslvpn_agent.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/unicode.h"

namespace {

int SuiteLoggerReached() {
    {
        // No tunnel service runs: the failed connect is logged as an error.
        CSslvpnAgent agent;
        if (agent.Initialize() != 0) {
            std::fprintf(stderr, "a tunnel service answered\n");
            return 3;
        }
    }
    const std::vector<std::u16string> features = standin::utilsdll::LoggerInitializations();
    if (features != std::vector<std::u16string>{u"KA_SSLVPN"}) {
        std::fprintf(stderr, "the suite logger was initialised %zu times\n", features.size());
        return 3;
    }
    for (const standin::utilsdll::LoggedLine& line : standin::utilsdll::LoggedLines()) {
        if (standin::Utf16ToUtf8(line.text).find("Failed to connect to SslvpnDaemon") != std::string::npos) return 0;
    }
    std::fprintf(stderr, "the failed connect did not reach the suite logger\n");
    return 3;
}

int EncodersReached() {
    CSslvpnInfoXml info;
    if (info.ParseXml("<info><api salt=\"c0ffee\"/></info>") != 0) return 3;
    const std::string request = "username=alice";
    unsigned char out[200] = {};
    const int md5 = info.EncodeReq(out, sizeof out, request);
    const int sha3 = info.EncodeReqEx(out, sizeof out, request);
    if (md5 != 45 || sha3 != 77) {
        std::fprintf(stderr, "EncodeReq gave %d, EncodeReqEx %d\n", md5, sha3);
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (std::strcmp(argv[1], "suite-logger") == 0) return SuiteLoggerReached();
    if (std::strcmp(argv[1], "encode") == 0) return EncodersReached();
    return 2;
}
