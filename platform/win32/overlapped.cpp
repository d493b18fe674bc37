/*
 * Carries an operation's outcome through the OVERLAPPED itself. CompleteOverlapped stores the byte
 * count, then the status, then sets the event; GetOverlappedResultEx waits until the status is no
 * longer pending and only then reads the count. That order is what makes the plain InternalHigh
 * field readable from another thread. Cancelling is left to the object behind the handle.
 */
#include "platform/win32/overlapped.h"

#include "platform/win32/waits.h"

namespace standin {
namespace {

// Internal keeps NTSTATUS-shaped words, as on Windows; the Win32 error rides in the low 16 bits of an
// error status so that any code survives the round trip.
constexpr ULONG_PTR kErrorStatusBase = 0xC0070000u;

// ERROR_BROKEN_PIPE (109, 0x6D) becomes 0xC007006D, and ErrorFor masks it back to 0x6D. The round
// trip holds for codes up to 0xFFFF.
ULONG_PTR StatusFor(DWORD error) { return error == ERROR_SUCCESS ? STATUS_SUCCESS_CODE : kErrorStatusBase | error; }

DWORD ErrorFor(ULONG_PTR status) {
    if (status == STATUS_SUCCESS_CODE) return ERROR_SUCCESS;
    return static_cast<DWORD>(status & 0xFFFFu);
}

BOOL Report(DWORD error) {
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

ULONG_PTR OverlappedStatus(const OVERLAPPED* overlapped) {
    return std::atomic_ref<const ULONG_PTR>(overlapped->Internal).load(std::memory_order_acquire);
}

void StartOverlapped(OVERLAPPED* overlapped) {
    overlapped->InternalHigh = 0;
    std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(STATUS_PENDING, std::memory_order_release);
    if (overlapped->hEvent != nullptr) {
        if (auto event = LookupHandle(overlapped->hEvent)) event->SetEventState(false);
    }
}

void CompleteOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD bytes) {
    // Read before the status is published: from then on the waiting thread may free or reuse the
    // OVERLAPPED, so it must not be touched after the store.
    HANDLE event = overlapped->hEvent;
    overlapped->InternalHigh = bytes;
    std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(StatusFor(error), std::memory_order_release);
    if (event != nullptr) {
        if (auto object = LookupHandle(event)) object->SetEventState(true);
    }
}

}  // namespace standin

extern "C" BOOL GetOverlappedResultEx(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                      DWORD milliseconds, BOOL) {
    if (overlapped == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    // The handle is only checked for existence; the result comes from the OVERLAPPED alone.
    if (standin::LookupHandle(file) == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    if (standin::OverlappedStatus(overlapped) == STATUS_PENDING) {
        if (milliseconds == 0) return standin::Report(ERROR_IO_INCOMPLETE);
        if (overlapped->hEvent != nullptr) {
            DWORD wait = WaitForSingleObject(overlapped->hEvent, milliseconds);
            if (wait == WAIT_TIMEOUT) return standin::Report(WAIT_TIMEOUT);
            // Returns without Report so that the last error left by the failed wait is kept.
            if (wait == WAIT_FAILED) return FALSE;
        }
        // Without an event (or after a reset of a shared one) the status word is the truth: poll it.
        int64_t deadline = standin::clock::DeadlineAfterMs(milliseconds);
        // This waiter is handed to nobody who could wake it, so progress comes from rereading the
        // status after each Block.
        auto waiter = std::make_shared<standin::Waiter>();
        while (standin::OverlappedStatus(overlapped) == STATUS_PENDING) {
            uint64_t seen = waiter->Generation();
            if (waiter->Block(seen, deadline, std::chrono::milliseconds(1)) ==
                standin::Waiter::Outcome::DeadlineReached) {
                // The operation may finish just as the deadline passes; this second look reports
                // its result instead of a timeout.
                if (standin::OverlappedStatus(overlapped) == STATUS_PENDING) return standin::Report(WAIT_TIMEOUT);
            }
        }
    }
    // Stored for failed operations too, so a caller can see how much was moved before the error.
    if (bytesTransferred != nullptr) *bytesTransferred = static_cast<DWORD>(overlapped->InternalHigh);
    return standin::Report(standin::ErrorFor(standin::OverlappedStatus(overlapped)));
}

extern "C" BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait) {
    return GetOverlappedResultEx(file, overlapped, bytesTransferred, wait ? INFINITE : 0, FALSE);
}

extern "C" BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
    auto object = standin::LookupHandle(file);
    if (object == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    auto* cancellable = dynamic_cast<standin::CancellableIo*>(object.get());
    // An object without the cancel interface has nothing pending to cancel, hence the same answer
    // as for an idle one.
    if (cancellable == nullptr) return standin::Report(ERROR_NOT_FOUND);
    return standin::Report(cancellable->CancelPending(overlapped));
}

extern "C" BOOL CancelIo(HANDLE file) { return CancelIoEx(file, nullptr); }
