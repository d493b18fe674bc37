// A program for the terminal tests, run on a pseudo-terminal (terminal_session.h).
//
//   terminal_helper lines       asks for a name and a secret, then shows "got [NAME] [SECRET]"
//   terminal_helper interrupt   waits for a line that another thread breaks off, then shows "interrupted"
#include <chrono>
#include <string>
#include <thread>

#include "platform/mfc/terminal_io.h"
#include "platform/win32/unicode.h"

int main(int argc, char** argv) {
    standin::mfc::ControllingTerminal terminal;
    if (!terminal.IsOpen() || argc != 2) return 2;
    const std::string mode = argv[1];
    SecureWString name;
    SecureWString secret;
    if (mode == "lines") {
        if (!terminal.ReadLine(name, false, u"name? ")) return 3;
        if (!terminal.ReadLine(secret, true, u"secret? ")) return 3;
        terminal.Write(u"got [" + std::u16string(name) + u"] [" + std::u16string(secret) + u"]\n");
        return 0;
    }
    if (mode == "interrupt") {
        terminal.Write(u"waiting\n");
        std::thread breaker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            terminal.Interrupt();
        });
        bool read = terminal.ReadLine(name, true);
        breaker.join();
        terminal.Write(read ? u"read\n" : u"interrupted\n");
        return 0;
    }
    return 2;
}
