// One end of a named pipe: the kernel object behind a client's CreateFile handle and a server's
// CreateNamedPipe instance. It owns the connection's socket (pipe_wire.h) and serves the Win32 I/O on it.
//
// Reads take a whole record off the socket into the end's buffer and hand it out: in message read mode a
// caller's buffer that is too small gets its part with ERROR_MORE_DATA and the next read the rest; in
// byte read mode the rest simply waits for the next read. Overlapped I/O that cannot finish at once is
// carried by one worker thread per direction; a cancel marks the operation complete under the end's lock,
// and the worker touches an operation's buffer and OVERLAPPED only under that lock while the operation is
// still pending, so nothing is written after CancelIoEx returns. A written record is copied before the
// call returns. Data that arrives for a cancelled read stays in the buffer for the next one.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/overlapped.h"

namespace standin {

// A connected socket and what was read off it; shared so that I/O in flight keeps the descriptor alive
// while a disconnect drops the connection.
struct PipeConnection {
    explicit PipeConnection(int descriptor) : fd(descriptor) {}
    ~PipeConnection();
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    const int fd;
    // Guarded by the end's lock.
    bool peerClosed = false;
    bool hasRecord = false;
    std::vector<uint8_t> record;  // the payload of the record being handed out
    size_t offset = 0;
};

class PipeEnd : public KernelObject, public CancellableIo {
public:
    PipeEnd(bool overlappedHandle, bool messageType, bool messageRead);
    ~PipeEnd() override;

    const char* KindName() const override { return "pipe"; }
    DWORD Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override;
    DWORD Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override;
    DWORD FlushBuffers() override;
    DWORD CancelPending(OVERLAPPED* overlapped) override;

    // SetNamedPipeHandleState's read mode: message read mode needs a message-type pipe.
    DWORD SetMessageRead(bool message);
    bool MessageRead();
    bool MessageType() const { return messageType_; }
    // True while part of a record waits to be read (TransactNamedPipe refuses to start then).
    bool HasUnreadData();

    virtual DWORD ServerProcessId() const = 0;
    virtual std::string ServerSid() const = 0;

protected:
    // Takes over a connected socket (the old connection, if any, must have been dropped). When
    // `firstRecord` is given it is sent first, before any write of this end can reach the socket; false
    // (and the socket closed) when it cannot be sent.
    bool AttachConnection(int fd, const std::vector<uint8_t>* firstRecord = nullptr);
    // Drops the connection: every pending operation completes with `abortError`, unread data is lost.
    void DropConnection(DWORD abortError);
    bool IsConnected();
    bool IsConnectedLocked() const { return connection_ != nullptr; }
    bool OverlappedHandle() const { return overlappedHandle_; }
    // Cancels every pending operation and ends the workers. The destructor of the most derived kind
    // calls it first, so that no worker reaches a virtual of a kind already destroyed. Idempotent.
    void StopIo();

    // I/O without a connection fails with this.
    virtual DWORD NotConnectedError() const = 0;
    // For derived kinds with pending operations of their own (a pending ConnectNamedPipe): cancel the
    // one of `overlapped` (every one when null); with the lock held. True when one was cancelled.
    // From ~PipeEnd the base one is meant: the derived kind has already cancelled its own.
    // cppcheck-suppress virtualCallInConstructor
    virtual bool CancelOwnLocked(OVERLAPPED*) { return false; }

    std::mutex mutex_;

private:
    struct PendingOp {
        OVERLAPPED* overlapped = nullptr;
        uint8_t* readBuffer = nullptr;
        DWORD size = 0;
        std::vector<uint8_t> writeRecord;
        bool done = false;
    };
    struct Direction {
        std::deque<std::shared_ptr<PendingOp>> queue;
        std::condition_variable wake;
        std::thread worker;
        int wakeFd = -1;  // an eventfd that interrupts the worker's poll
    };

    DWORD SyncRead(void* buffer, DWORD size, DWORD* done);
    DWORD SyncWrite(const void* buffer, DWORD size, DWORD* done);
    DWORD OverlappedRead(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped);
    DWORD OverlappedWrite(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped);

    // With the lock held.
    DWORD DeliverLocked(PipeConnection& connection, uint8_t* buffer, DWORD size, DWORD* done);
    DWORD ReceiveLocked(PipeConnection& connection);
    DWORD StoreOrFailLocked(PipeConnection& connection, int receiveError, std::vector<uint8_t>& received);
    // Drops operations that completed but are still queued; true when one is still pending.
    bool HasPendingLocked(Direction& direction);
    void FinishLocked(PendingOp& op, DWORD error, DWORD bytes);
    void StartWorkerLocked(Direction& direction, bool reads);
    void WakeWorker(Direction& direction);
    size_t CancelQueueLocked(Direction& direction, OVERLAPPED* overlapped, DWORD error);

    void RunWorker(Direction* direction, bool reads);
    void ServeRead(PendingOp& op, int wakeFd);
    void ServeWrite(PendingOp& op, int wakeFd);

    const bool overlappedHandle_;
    const bool messageType_;
    bool messageRead_;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    std::shared_ptr<PipeConnection> connection_;  // guarded by mutex_; null while not connected
    Direction reads_;
    Direction writes_;
};

// The Win32 error of a failed send.
DWORD PipeSendError(int error);

}  // namespace standin
