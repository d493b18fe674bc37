// The crypto-service double as a program of its own: serves the pipe under the root its environment
// names until it receives SIGTERM or SIGINT. "--fault wrong-id|short|silent" or "--delay MS" steer it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

#include "tests/peers/crypto_service/crypto_service_double.h"

int main(int argc, char** argv) {
    // Every thread starts with both signals blocked, so they come only to the main thread's sigwait: a
    // signal handled on one of the pipe's threads would never wake the main thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    peers::crypto_service::CryptoServiceDouble service;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        using peers::crypto_service::Fault;
        if (option == "--fault") {
            const Fault fault = value == "wrong-id" ? Fault::WrongReplyId
                                : value == "short"  ? Fault::ShortFirstValue
                                : value == "silent" ? Fault::Silent
                                                    : Fault::None;
            service.Logic().SetFault(fault);
        } else if (option == "--delay") {
            service.Logic().SetFault(Fault::Delay, static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
        } else {
            std::fprintf(stderr, "usage: %s [--fault wrong-id|short|silent] [--delay MS]\n", argv[0]);
            return 2;
        }
    }
    if (!service.Start()) {
        std::fprintf(stderr, "crypto_service_double: cannot serve the pipe\n");
        return 1;
    }
    std::printf("serving\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
