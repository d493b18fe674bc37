/*
 * Keeps a FIPS switch in a file under the root and hands out random bytes from the kernel. The
 * switch is read from the file instead of a cached copy, so a change made by one process reaches
 * the others without a restart. The failure flags and the call counter are atomics that live in
 * this process.
 */
#include "platform/suite/kccryptdll/kccryptdll.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/suite/kccryptdll/test_control.h"
#include "platform/win32/root.h"

namespace standin::kccryptdll {
namespace {

constexpr const char* kFipsSetting = "suite/kccryptdll/fips_mode";

std::atomic<bool> g_failFipsQuery{false};
std::atomic<bool> g_failRandom{false};
std::atomic<int> g_randomCalls{0};

}  // namespace

bool SetFipsMode(bool on) {
    const std::string path = RootPath(kFipsSetting, true);
    // Written beside the target and renamed over it, so a reader finds the old or the new value,
    // not a half-written file; the process id keeps two writing processes apart.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << (on ? "1" : "0");
        file.flush();
        if (!file) {
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "kccryptdll: cannot store the FIPS switch (%s)\n", std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void FailFipsQuery(bool fail) { g_failFipsQuery = fail; }
void FailRandomBytes(bool fail) { g_failRandom = fail; }
int RandomBytesCalls() { return g_randomCalls; }

}  // namespace standin::kccryptdll

extern "C" int KccFipsIsFipsModeEnabled() {
    if (standin::kccryptdll::g_failFipsQuery) return -1;
    const std::string path = standin::RootPath(standin::kccryptdll::kFipsSetting);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    char value[2] = {};
    // Room for two bytes tells "1" from longer text: "1" with a line break after it reads as 2
    // bytes and counts as off.
    ssize_t n = read(fd, value, sizeof value);
    close(fd);
    if (n < 0) return -1;
    return n == 1 && value[0] == '1' ? 1 : 0;
}

extern "C" int KccGetRandomBytes(unsigned char* buffer, int length) {
    ++standin::kccryptdll::g_randomCalls;
    if (buffer == nullptr || length < 0 || standin::kccryptdll::g_failRandom) return -1;
    size_t remaining = static_cast<size_t>(length);
    unsigned char* out = buffer;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until `remaining` is 0; a length of 0 succeeds at once.
    while (remaining > 0) {
        ssize_t n = getrandom(out, remaining, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        out += n;
        remaining -= static_cast<size_t>(n);
    }
    return 0;
}
