/*
 * Collects alerts, tray notifications and locale calls in one process-wide record behind a single
 * mutex. The C functions add to it, while the namespace functions hand out copies or the count, so
 * a caller can examine them without holding the lock. ClearNotices resets all three together.
 */
#include "platform/suite/utilsdll/recorders.h"

#include <mutex>

#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/recent_records.h"

namespace standin::utilsdll {
namespace {

// Measures a notice for both windows by its text; `kind` and `flags` are not counted.
size_t NoticeBytes(const Notice& notice) { return TextBytes(notice.text); }

struct Recorded {
    std::mutex mutex;
    RecentRecords<Notice> alerts{NoticeBytes};         // guarded by mutex
    RecentRecords<Notice> notifications{NoticeBytes};  // guarded by mutex
    int localeCalls = 0;                // guarded by mutex
};

// The record is created once and kept until the process ends, so calls from static destructors
// still work.
Recorded& TheRecord() {
    static auto* recorded = new Recorded();
    return *recorded;
}

}  // namespace

std::vector<Notice> Alerts() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    return TheRecord().alerts.Snapshot();
}

std::vector<Notice> TrayNotifications() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    return TheRecord().notifications.Snapshot();
}

int ThreadLocaleCalls() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    return TheRecord().localeCalls;
}

void ClearNotices() {
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    TheRecord().alerts.Clear();
    TheRecord().notifications.Clear();
    TheRecord().localeCalls = 0;
}

}  // namespace standin::utilsdll

extern "C" int log_Alert(int kind, const WCHAR* text, int flags) {
    using namespace standin::utilsdll;
    if (text == nullptr) return -1;
    // The text is copied before the lock is taken, which keeps the locked part short and lets the
    // caller free its buffer after the call.
    Notice notice{kind, text, flags};
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    TheRecord().alerts.Add(std::move(notice));
    return 0;
}

extern "C" int ShowTrayIconNotification(const WCHAR* text, int flags) {
    using namespace standin::utilsdll;
    if (text == nullptr) return -1;
    Notice notice{0, text, flags};
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    TheRecord().notifications.Add(std::move(notice));
    return 0;
}

extern "C" void setThreadLocale() {
    using namespace standin::utilsdll;
    std::lock_guard<std::mutex> lock(TheRecord().mutex);
    ++TheRecord().localeCalls;
}
