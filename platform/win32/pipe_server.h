// The server side of the named-pipe stand-in: the listener that owns a pipe name's socket in this
// process, and the instances CreateNamedPipe hands out.
//
// The listener's thread accepts every connection and reads the client's first record at once. An open
// takes an instance that waits for a client (one created, or reconnected by ConnectNamedPipe, and not
// bound yet); with none free the client is told the pipe is busy. The socket is removed when the last
// instance closes; a socket whose server died is found stale at the next bind and replaced.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/pipe_end.h"
#include "platform/win32/waiter.h"

namespace standin {

class PipeListener;

class PipeInstance : public PipeEnd {
public:
    PipeInstance(std::shared_ptr<PipeListener> listener, bool overlappedHandle, bool messageType, bool messageRead);
    ~PipeInstance() override;

    DWORD ServerProcessId() const override;
    std::string ServerSid() const override;

    DWORD Connect(OVERLAPPED* overlapped);
    DWORD Disconnect();

    // For the listener, with its lock held.
    bool IsFreeLocked() const { return listening_ && !bound_; }
    // Takes the client's connection after sending it the welcome; false when the client is gone.
    bool BindLocked(int fd, const std::vector<uint8_t>& welcome);

protected:
    DWORD NotConnectedError() const override;
    // ~PipeInstance means this kind's own; nothing derives from it.
    // cppcheck-suppress virtualCallInConstructor
    bool CancelOwnLocked(OVERLAPPED* overlapped) override;

private:
    const std::shared_ptr<PipeListener> listener_;
    // Read without a lock by NotConnectedError (called under mutex_, which the listener takes after its own).
    std::atomic<bool> listening_{true};
    bool bound_ = false;  // guarded by the listener's lock
    // Guarded by mutex_.
    std::vector<OVERLAPPED*> pendingConnects_;
    std::vector<std::shared_ptr<Waiter>> connectWaiters_;
};

// Makes the listener of a pipe name in this process, or joins the one there is.
DWORD JoinPipeListener(std::u16string_view pipeName, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                       DWORD defaultTimeOut, std::shared_ptr<PipeListener>* listener);

// The listener's lock and instance book-keeping (pipe_server.cpp).
std::mutex& ListenerMutex(PipeListener& listener);
void RegisterInstance(PipeListener& listener, PipeInstance* instance);
void UnregisterInstance(PipeListener& listener, PipeInstance* instance);

}  // namespace standin
