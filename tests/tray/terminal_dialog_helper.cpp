// A program for the terminal runner's tests, run on a pseudo-terminal: it installs the terminal runner, as
// the demo host does, and runs one prompt dialog there.
//
//   terminal_dialog_helper proxy         the proxy-credentials dialog; shows what it returned
//   terminal_dialog_helper token-close   the token dialog, ended from another thread once it is shown
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/tray/proxy_info_dialog.h"
#include "common/tessolink/tray/token_code_dialog.h"
#include "platform/mfc/terminal_runner.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    standin::mfc::SetModalRunner(std::make_shared<standin::mfc::TerminalRunner>());
    const std::string mode = argv[1];
    if (mode == "proxy") {
        CGetProxyInfo dialog;
        dialog.SetProxyServer(u"proxy1:3128", 0);
        INT_PTR result = dialog.DoModal();
        std::printf("result %d user [%s] password [%s] save %d\n", static_cast<int>(result),
                    WStringToUtf8String(std::u16string(dialog.m_strProxyUserName.View())).c_str(),
                    WStringToUtf8String(std::u16string(dialog.m_strProxyPassword.View())).c_str(),
                    dialog.m_bSaveProxyCredentials);
        return 0;
    }
    if (mode == "token-close") {
        CKesvaTokenCode dialog;
        dialog.SetMessage(u"Approve on your phone");
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            dialog.CancelGetTokenCode();
        });
        INT_PTR result = dialog.DoModal();
        canceller.join();
        std::printf("result %d answered %d code [%s]\n", static_cast<int>(result), dialog.m_bAnswered.load(),
                    WStringToUtf8String(std::u16string(dialog.m_strEnteredCode.View())).c_str());
        return 0;
    }
    return 2;
}
