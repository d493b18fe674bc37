/*
 * Carries Win32 reads and writes over a socket that moves whole records. Synchronous calls wait in
 * the caller's thread; overlapped ones try once without blocking and, if the socket isn't ready,
 * queue a PendingOp for that direction's worker thread. The connection, both queues and the
 * buffered record are shared under mutex_. Waits on the socket happen outside that lock on a
 * shared copy of the connection, so the read paths compare it with connection_ after locking
 * again. Queued operations complete through FinishLocked, whose done flag settles races between a
 * worker and a cancel.
 */
#include "platform/win32/pipe_end.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win32/files.h"
#include "platform/win32/pipe_wire.h"

namespace standin {
namespace {

// One read resets the eventfd's counter to zero and the next fails because the descriptor is
// non-blocking, which ends the loop. A counter left above zero would make every later poll return
// at once.
void Drain(int wakeFd) {
    uint64_t value = 0;
    while (read(wakeFd, &value, sizeof value) > 0) {
    }
}

// The leading tag byte means that even an empty write produces a record: 0 payload bytes travel as
// 1, and 3 travel as 4. StoreOrFailLocked checks the tag and strips it. The buffer may be null
// when size is 0, hence the guarded copy.
std::vector<uint8_t> Framed(const void* buffer, DWORD size) {
    std::vector<uint8_t> record(static_cast<size_t>(size) + 1);
    record[0] = pipewire::kData;
    if (size != 0) std::memcpy(record.data() + 1, buffer, size);
    return record;
}

DWORD ReceiveError(int error) {
    switch (error) {
        case ENOTCONN: return ERROR_BROKEN_PIPE;
        case ENOMEM:
        case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
        default: return Win32ErrorFromErrno(error);
    }
}

}  // namespace

// A vanished peer is reported differently by direction: writes get ERROR_NO_DATA here, while reads
// end with ERROR_BROKEN_PIPE.
DWORD PipeSendError(int error) {
    switch (error) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN: return ERROR_NO_DATA;  // what Windows answers a write to a pipe being closed
        case EMSGSIZE: return ERROR_INVALID_PARAMETER;  // the record is larger than the socket buffer
        case ENOMEM:
        case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
        default: return Win32ErrorFromErrno(error);
    }
}

// Runs when the last shared_ptr goes, so a thread still polling the descriptor can't find its
// number reused for another file.
PipeConnection::~PipeConnection() { close(fd); }

PipeEnd::PipeEnd(bool overlappedHandle, bool messageType, bool messageRead)
    : overlappedHandle_(overlappedHandle), messageType_(messageType), messageRead_(messageRead) {
    // Non-blocking mode is what lets Drain stop once the counter is empty.
    reads_.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    writes_.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PipeEnd::~PipeEnd() {
    // Does nothing new if a derived destructor has already called it: the queues are empty and the
    // threads joined. The wake descriptors may be closed only after the join, since the workers
    // poll them.
    StopIo();
    for (Direction* direction : {&reads_, &writes_}) {
        if (direction->wakeFd >= 0) close(direction->wakeFd);
    }
}

void PipeEnd::StopIo() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock before the workers are woken, so a worker that wakes sees it and
        // StartWorkerLocked can't create another thread afterwards.
        stopping_ = true;
        // Closing the last handle cancels the I/O still pending on it, as on Windows.
        CancelQueueLocked(reads_, nullptr, ERROR_OPERATION_ABORTED);
        CancelQueueLocked(writes_, nullptr, ERROR_OPERATION_ABORTED);
        CancelOwnLocked(nullptr);
    }
    // Joining has to happen with the lock released: a worker needs mutex_ to notice stopping_ and
    // return.
    for (Direction* direction : {&reads_, &writes_}) {
        WakeWorker(*direction);
        if (direction->worker.joinable()) direction->worker.join();
    }
}

bool PipeEnd::AttachConnection(int fd, const std::vector<uint8_t>* firstRecord) {
    // Ownership is taken first, so the failure return below closes the descriptor through the
    // destructor.
    auto connection = std::make_shared<PipeConnection>(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    // The connection isn't published yet and the lock is held, so no other write can get ahead of
    // this record. The send is non-blocking, which keeps the lock from being held while the peer
    // is slow.
    if (firstRecord != nullptr && pipewire::SendRecord(fd, firstRecord->data(), firstRecord->size(), true) != 0) {
        return false;
    }
    connection_ = std::move(connection);
    return true;
}

void PipeEnd::DropConnection(DWORD abortError) {
    std::shared_ptr<PipeConnection> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clearing connection_ before anyone is woken matters: a woken reader compares it with its
        // own copy and thereby learns that its connection is gone.
        old = std::move(connection_);
        connection_.reset();
        CancelQueueLocked(reads_, nullptr, abortError);
        CancelQueueLocked(writes_, nullptr, abortError);
    }
    // Wakes a synchronous read or write blocked on the socket; the descriptor closes with its last user.
    if (old != nullptr) shutdown(old->fd, SHUT_RDWR);
    // A worker may be polling the old socket for an operation that was just cancelled; the wake
    // makes it look again.
    WakeWorker(reads_);
    WakeWorker(writes_);
}

bool PipeEnd::IsConnected() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_ != nullptr;
}

DWORD PipeEnd::SetMessageRead(bool message) {
    if (message && !messageType_) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex_);
    // DeliverLocked reads this flag on each call, so a change also applies to the rest of a record
    // already partly handed out.
    messageRead_ = message;
    return ERROR_SUCCESS;
}

bool PipeEnd::MessageRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messageRead_;
}

// Counts only a record already taken off the socket; data still queued in the kernel does not show
// here.
bool PipeEnd::HasUnreadData() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_ != nullptr && connection_->hasRecord;
}

DWORD PipeEnd::FlushBuffers() { return IsConnected() ? ERROR_SUCCESS : NotConnectedError(); }

// Sets up the arguments and picks one of three paths. A null `done` is pointed at a local so the
// paths can store through it unconditionally, and a null buffer is accepted only for a zero-byte
// read.
DWORD PipeEnd::Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    DWORD ignored = 0;
    if (done == nullptr) done = &ignored;
    *done = 0;
    if (buffer == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    if (overlapped == nullptr) return SyncRead(buffer, size, done);
    if (overlappedHandle_) return OverlappedRead(buffer, size, done, overlapped);
    // A synchronous handle with an OVERLAPPED: the I/O is done when the call returns.
    StartOverlapped(overlapped);
    DWORD error = SyncRead(buffer, size, done);
    // Both values are passed on because ERROR_MORE_DATA comes with a non-zero byte count.
    CompleteOverlapped(overlapped, error, *done);
    return error;
}

// Chooses its path as Read does. The count stays 0 unless the whole record was sent or, for a
// queued write, until its OVERLAPPED completes.
DWORD PipeEnd::Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    DWORD ignored = 0;
    if (done == nullptr) done = &ignored;
    *done = 0;
    if (buffer == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    if (overlapped == nullptr) return SyncWrite(buffer, size, done);
    if (overlappedHandle_) return OverlappedWrite(buffer, size, done, overlapped);
    StartOverlapped(overlapped);
    DWORD error = SyncWrite(buffer, size, done);
    CompleteOverlapped(overlapped, error, *done);
    return error;
}

// Hands out the next part of one record and never joins two. With a 10-byte record and a 4-byte
// buffer, three calls give 4, 4 and 2 bytes: in message read mode the first two return
// ERROR_MORE_DATA, in byte read mode all return ERROR_SUCCESS. An empty record is used up by one
// call that delivers 0 bytes.
DWORD PipeEnd::DeliverLocked(PipeConnection& connection, uint8_t* buffer, DWORD size, DWORD* done) {
    size_t remaining = connection.record.size() - connection.offset;
    size_t count = std::min<size_t>(remaining, size);
    if (count != 0) std::memcpy(buffer, connection.record.data() + connection.offset, count);
    connection.offset += count;
    *done = static_cast<DWORD>(count);
    if (connection.offset < connection.record.size()) return messageRead_ ? ERROR_MORE_DATA : ERROR_SUCCESS;
    // Only now may ReceiveLocked take the next record off the socket.
    connection.hasRecord = false;
    connection.record.clear();
    connection.offset = 0;
    return ERROR_SUCCESS;
}

// Files a received record, or notes why none came. Returns ERROR_SUCCESS when the caller should look
// again (a record is there, the peer closed or nothing was there yet), else the receive's error.
DWORD PipeEnd::StoreOrFailLocked(PipeConnection& connection, int receiveError, std::vector<uint8_t>& received) {
    // Another reader may have taken the record between the poll and this receive, so an empty
    // socket is no failure.
    if (receiveError == EAGAIN || receiveError == EWOULDBLOCK) return ERROR_SUCCESS;
    if (receiveError == ENOTCONN) {
        // Remembered rather than returned as an error; callers test it after hasRecord and turn it
        // into ERROR_BROKEN_PIPE.
        connection.peerClosed = true;
        return ERROR_SUCCESS;
    }
    if (receiveError != 0) return ReceiveError(receiveError);
    // A record without even a tag is rejected, but a lone tag is a valid empty message. That is
    // why hasRecord exists beside the vector, which is empty in that case.
    if (received.empty() || received[0] != pipewire::kData) return ERROR_INVALID_DATA;
    connection.record.assign(received.begin() + 1, received.end());
    connection.offset = 0;
    connection.hasRecord = true;
    return ERROR_SUCCESS;
}

// Every receive happens under the lock and only while no record waits, so that two readers (a worker and
// a new read) never take records out of order or overwrite one.
DWORD PipeEnd::ReceiveLocked(PipeConnection& connection) {
    if (connection.hasRecord || connection.peerClosed) return ERROR_SUCCESS;
    std::vector<uint8_t> received;
    // Non-blocking, since mutex_ is held and cancels and writes would otherwise wait for the peer.
    int error = pipewire::ReceiveRecord(connection.fd, &received, true);
    return StoreOrFailLocked(connection, error, received);
}

// Each round looks at the buffer under the lock, waits without it, then receives under it again;
// delivery happens at the top of the next round.
DWORD PipeEnd::SyncRead(void* buffer, DWORD size, DWORD* done) {
    for (;;) {
        std::shared_ptr<PipeConnection> connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (connection_ == nullptr) return NotConnectedError();
            connection = connection_;
            if (connection->hasRecord) return DeliverLocked(*connection, static_cast<uint8_t*>(buffer), size, done);
            if (connection->peerClosed) return ERROR_BROKEN_PIPE;
        }
        // There is no wake descriptor or time limit here: data, a closing peer or the shutdown in
        // DropConnection ends the wait.
        if (pipewire::WaitReadable(connection->fd, -1, -1) < 0) return Win32ErrorFromErrno(errno);
        std::lock_guard<std::mutex> lock(mutex_);
        // The connection may have been dropped or replaced during the wait. The held reference
        // keeps the old object alive, so comparing pointers is reliable.
        if (connection_ != connection) return NotConnectedError();
        DWORD stored = ReceiveLocked(*connection);
        if (stored != ERROR_SUCCESS) return stored;
    }
}

DWORD PipeEnd::SyncWrite(const void* buffer, DWORD size, DWORD* done) {
    std::shared_ptr<PipeConnection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connection_ == nullptr) return NotConnectedError();
        connection = connection_;
    }
    std::vector<uint8_t> record = Framed(buffer, size);
    // This send may block on a full socket, so it runs outside the lock; the local reference keeps
    // the descriptor open.
    int error = pipewire::SendRecord(connection->fd, record.data(), record.size(), false);
    if (error != 0) return PipeSendError(error);
    *done = size;
    return ERROR_SUCCESS;
}

DWORD PipeEnd::OverlappedRead(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    StartOverlapped(overlapped);
    // Held from the first check until the operation is queued, so a cancel or disconnect can't
    // slip in between and miss it.
    std::lock_guard<std::mutex> lock(mutex_);
    DWORD error = ERROR_SUCCESS;
    if (connection_ == nullptr) {
        error = NotConnectedError();
    } else if (!HasPendingLocked(reads_)) {
        // A direct attempt is made only when no earlier read is pending; otherwise this one would
        // overtake it and take its data.
        PipeConnection& connection = *connection_;
        error = ReceiveLocked(connection);
        if (error == ERROR_SUCCESS && connection.hasRecord) {
            error = DeliverLocked(connection, static_cast<uint8_t*>(buffer), size, done);
        } else if (error == ERROR_SUCCESS && connection.peerClosed) {
            error = ERROR_BROKEN_PIPE;
        } else if (error == ERROR_SUCCESS) {
            error = ERROR_IO_PENDING;
        }
    } else {
        error = ERROR_IO_PENDING;  // behind the reads already waiting
    }
    // Everything except pending, failures included, completes the OVERLAPPED here and never
    // reaches the queue.
    if (error != ERROR_IO_PENDING) {
        CompleteOverlapped(overlapped, error, *done);
        return error;
    }
    auto op = std::make_shared<PendingOp>();
    op->overlapped = overlapped;
    // Only the pointer is kept, so the caller's buffer and OVERLAPPED must stay valid until the
    // operation completes.
    op->readBuffer = static_cast<uint8_t*>(buffer);
    op->size = size;
    reads_.queue.push_back(std::move(op));
    StartWorkerLocked(reads_, true);
    return ERROR_IO_PENDING;
}

DWORD PipeEnd::OverlappedWrite(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    StartOverlapped(overlapped);
    std::vector<uint8_t> record = Framed(buffer, size);
    std::lock_guard<std::mutex> lock(mutex_);
    // Pending is the starting assumption: it stands when earlier writes are queued or the socket
    // is full, and is replaced when the attempt succeeds or fails outright.
    DWORD error = ERROR_IO_PENDING;
    if (connection_ == nullptr) {
        error = NotConnectedError();
    } else if (!HasPendingLocked(writes_)) {
        int sendError = pipewire::SendRecord(connection_->fd, record.data(), record.size(), true);
        if (sendError == 0) {
            *done = size;
            error = ERROR_SUCCESS;
        } else if (sendError != EAGAIN && sendError != EWOULDBLOCK) {
            error = PipeSendError(sendError);
        }
    }
    if (error != ERROR_IO_PENDING) {
        CompleteOverlapped(overlapped, error, *done);
        return error;
    }
    auto op = std::make_shared<PendingOp>();
    op->overlapped = overlapped;
    // The payload length without the tag, because this is the count reported later: a 5-byte write
    // sends 6 bytes and reports 5.
    op->size = size;
    op->writeRecord = std::move(record);
    writes_.queue.push_back(std::move(op));
    StartWorkerLocked(writes_, false);
    return ERROR_IO_PENDING;
}

// A finished operation stays at the front until RunWorker locks again to pop it. Removing it here
// lets a call made in that gap try the socket directly.
bool PipeEnd::HasPendingLocked(Direction& direction) {
    while (!direction.queue.empty() && direction.queue.front()->done) direction.queue.pop_front();
    return !direction.queue.empty();
}

void PipeEnd::FinishLocked(PendingOp& op, DWORD error, DWORD bytes) {
    // The first to finish wins. After completion the caller may reuse or free the OVERLAPPED, so
    // it must not be touched twice.
    if (op.done) return;
    op.done = true;
    CompleteOverlapped(op.overlapped, error, bytes);
}

// A null `overlapped` matches every operation. Those already done are removed but not counted,
// which lets CancelPending answer ERROR_NOT_FOUND when nothing was really cancelled. A worker may
// still hold an erased operation through its own shared_ptr and will see it marked done.
size_t PipeEnd::CancelQueueLocked(Direction& direction, OVERLAPPED* overlapped, DWORD error) {
    size_t cancelled = 0;
    for (auto it = direction.queue.begin(); it != direction.queue.end();) {
        if ((*it)->done) {
            it = direction.queue.erase(it);  // completed, its worker has not let go of it yet
        } else if (overlapped == nullptr || (*it)->overlapped == overlapped) {
            FinishLocked(**it, error, 0);
            it = direction.queue.erase(it);
            ++cancelled;
        } else {
            ++it;
        }
    }
    return cancelled;
}

DWORD PipeEnd::CancelPending(OVERLAPPED* overlapped) {
    size_t cancelled = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled += CancelQueueLocked(reads_, overlapped, ERROR_OPERATION_ABORTED);
        cancelled += CancelQueueLocked(writes_, overlapped, ERROR_OPERATION_ABORTED);
        if (CancelOwnLocked(overlapped)) ++cancelled;
    }
    // Without the wake a worker would keep polling for the cancelled operation until the socket
    // became ready.
    WakeWorker(reads_);
    WakeWorker(writes_);
    return cancelled != 0 ? ERROR_SUCCESS : ERROR_NOT_FOUND;
}

void PipeEnd::StartWorkerLocked(Direction& direction, bool reads) {
    // The thread starts with the first queued operation and then serves all later ones. It can't
    // get past its first lock until the caller releases mutex_.
    if (!direction.worker.joinable() && !stopping_) direction.worker = std::thread(&PipeEnd::RunWorker, this, &direction, reads);
    direction.wake.notify_all();
}

// A worker sleeps either on the condition variable, with an empty queue, or in a poll, with an
// operation in hand, so both are signalled. The eventfd keeps its count, so a wake sent just
// before the poll begins is not lost.
void PipeEnd::WakeWorker(Direction& direction) {
    direction.wake.notify_all();
    uint64_t one = 1;
    if (direction.wakeFd >= 0) (void)!write(direction.wakeFd, &one, sizeof one);
}

void PipeEnd::RunWorker(Direction* direction, bool reads) {
    for (;;) {
        std::shared_ptr<PendingOp> op;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            direction->wake.wait(lock, [&] { return stopping_ || !direction->queue.empty(); });
            if (stopping_) return;
            // The operation stays queued while it is served, so HasPendingLocked still counts it
            // and newer calls line up behind it.
            op = direction->queue.front();
        }
        if (reads) {
            ServeRead(*op, direction->wakeFd);
        } else {
            ServeWrite(*op, direction->wakeFd);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // A cancel may have erased this operation meanwhile, so whatever is now in front is popped
        // only if it is the same one.
        if (!direction->queue.empty() && direction->queue.front() == op) direction->queue.pop_front();
    }
}

void PipeEnd::ServeRead(PendingOp& op, int wakeFd) {
    for (;;) {
        std::shared_ptr<PipeConnection> connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (op.done || stopping_) return;
            if (connection_ == nullptr) return FinishLocked(op, NotConnectedError(), 0);
            connection = connection_;
            if (connection->hasRecord) {
                DWORD done = 0;
                DWORD error = DeliverLocked(*connection, op.readBuffer, op.size, &done);
                return FinishLocked(op, error, done);
            }
            if (connection->peerClosed) return FinishLocked(op, ERROR_BROKEN_PIPE, 0);
        }
        int ready = pipewire::WaitReadable(connection->fd, wakeFd, -1);
        // Clearing the wake loses nothing: the state it announced was changed beforehand and is
        // checked again under the lock.
        Drain(wakeFd);
        if (ready != 1) continue;  // woken: look at the operation again
        std::lock_guard<std::mutex> lock(mutex_);
        // When the read was cancelled as data arrived, the record is left on the socket for the
        // next read; the top of the loop then returns or deals with the changed connection.
        if (connection_ != connection || op.done) continue;
        DWORD stored = ReceiveLocked(*connection);
        if (stored != ERROR_SUCCESS) return FinishLocked(op, stored, 0);
    }
}

void PipeEnd::ServeWrite(PendingOp& op, int wakeFd) {
    for (;;) {
        std::shared_ptr<PipeConnection> connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (op.done || stopping_) return;
            if (connection_ == nullptr) return FinishLocked(op, NotConnectedError(), 0);
            connection = connection_;
        }
        // Sent without blocking, so that a full socket leads to the interruptible wait below
        // instead of a send that a cancel could not wake.
        int error = pipewire::SendRecord(connection->fd, op.writeRecord.data(), op.writeRecord.size(), true);
        if (error == EAGAIN || error == EWOULDBLOCK) {
            pipewire::WaitWritable(connection->fd, wakeFd, -1);
            Drain(wakeFd);
            // The top of the loop checks for a cancel, stop or disconnect before the whole record
            // is tried again.
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // If a cancel finished the operation first, FinishLocked ignores this result.
        return FinishLocked(op, error == 0 ? ERROR_SUCCESS : PipeSendError(error), error == 0 ? op.size : 0);
    }
}

}  // namespace standin
