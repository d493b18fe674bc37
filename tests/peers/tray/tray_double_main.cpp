// The tray's double as a program: tray_double SESSION [yes|no|never [DELAY_MS]].
//
// Prints "ready" once it serves the session's pipe (or "failed"), then one line per message it takes:
//   box OKONLY HEX PROBLEM
// with the record's bytes in hexadecimal and "ok" or what is wrong with the record. A line
// "answer yes|no|never [DELAY_MS]" on its input changes how the following boxes are answered; it ends
// when its input closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/peers/tray/tray_double.h"

namespace {

peers::TrayAnswer ParseAnswer(const std::string& word) {
    if (word == "no") return peers::TrayAnswer::Button2;
    if (word == "never") return peers::TrayAnswer::Never;
    return peers::TrayAnswer::Button1;
}

void Say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(1, text.data(), text.size());
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tray_double SESSION [yes|no|never [DELAY_MS]]\n");
        return 2;
    }
    peers::TrayDouble tray(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)));
    tray.Script(ParseAnswer(argc > 2 ? argv[2] : "yes"), argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 0);
    if (!tray.Start()) {
        Say("failed");
        return 1;
    }
    Say("ready");
    std::thread reporter([&tray] {
        for (size_t seen = 0;;) {
            if (!tray.WaitForBoxes(seen + 1, std::chrono::hours(24))) continue;
            const peers::TrayBox box = tray.Boxes()[seen++];
            Say("box " + std::to_string(box.okOnly) + " " + Hex(box.bytes) + " " +
                (box.problem.empty() ? "ok" : box.problem));
        }
    });
    reporter.detach();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::string answer;
        DWORD delay = 0;
        words >> command >> answer >> delay;
        if (command == "answer") tray.Script(ParseAnswer(answer), delay);
    }
    _exit(0);
}
