#include "platform/suite/utilsdll/recorders.h"

#include <mutex>

#include "platform/suite/utilsdll/test_control.h"

namespace standin::utilsdll {
namespace {

struct Recorded {
    std::mutex mutex;
    std::vector<Notice> alerts;         // guarded by mutex
    std::vector<Notice> notifications;  // guarded by mutex
    int localeCalls = 0;                // guarded by mutex
};

Recorded& TheRecord() {
    static auto* recorded = new Recorded();
    return *recorded;
}

}  // namespace

std::vector<Notice> Alerts() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    return TheRecord().alerts;
}

std::vector<Notice> TrayNotifications() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    return TheRecord().notifications;
}

int ThreadLocaleCalls() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    return TheRecord().localeCalls;
}

void ClearNotices() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    TheRecord().alerts.clear();
    TheRecord().notifications.clear();
    TheRecord().localeCalls = 0;
}

}  // namespace standin::utilsdll

extern "C" int log_Alert(int kind, const WCHAR* text, int flags) {
    using namespace standin::utilsdll;
    if (text == nullptr) return -1;
    Notice notice{kind, text, flags};
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    TheRecord().alerts.push_back(std::move(notice));
    return 0;
}

extern "C" int ShowTrayIconNotification(const WCHAR* text, int flags) {
    using namespace standin::utilsdll;
    if (text == nullptr) return -1;
    Notice notice{0, text, flags};
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    TheRecord().notifications.push_back(std::move(notice));
    return 0;
}

extern "C" void setThreadLocale() {
    using namespace standin::utilsdll;
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    ++TheRecord().localeCalls;
}
