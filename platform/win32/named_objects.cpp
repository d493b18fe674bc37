/*
 * Provides named events and mutexes that are shared between processes. Provider::Obtain turns a
 * name into a folder and a key, returns the object this process already holds under that key, or
 * opens its NamedObjectFile and wraps it in a NamedEvent or NamedMutex. Events live wholly in the
 * mapped state, while a mutex combines a lock on the file between processes with an owner and a
 * count for the threads of this one. Both are waited for by polling TryAcquire, and UndoAcquire
 * reverses one successful attempt. The provider registers itself during static initialisation.
 */
#include "platform/win32/named_objects.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/win32/identity.h"
#include "platform/win32/named_hash.h"
#include "platform/win32/named_object_file.h"
#include "platform/win32/object_names.h"
#include "platform/win32/root.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"

namespace standin {
namespace {

constexpr std::u16string_view kGlobalPrefix = u"global\\";
constexpr std::u16string_view kLocalPrefix = u"local\\";

// Only `text` is folded, so `lowerPrefix` must already be in lower case or it can never match.
bool StartsWithFolded(std::u16string_view text, std::u16string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

// The object's namespace folder and its name within it.
struct QualifiedName {
    std::string folder;
    std::u16string name;
    std::string Key() const { return folder + "/" + std::string(name.begin(), name.end()); }
};

// "Global\Foo" gives the folder "global" and the name "Foo". "Local\Foo" and plain "Foo" both give
// the session's folder and "Foo", so they mean the same object. Only the prefix ignores case.
QualifiedName Qualify(std::u16string_view name) {
    if (StartsWithFolded(name, kGlobalPrefix)) return {"global", std::u16string(name.substr(kGlobalPrefix.size()))};
    std::u16string_view local = StartsWithFolded(name, kLocalPrefix) ? name.substr(kLocalPrefix.size()) : name;
    return {"session-" + std::to_string(identity::ProcessSession()), std::u16string(local)};
}

std::string PathFor(const QualifiedName& qualified) {
    // Object names compare with case, as on Windows.
    return RootPath("objects/" + qualified.folder + "/" + NameHashHex(qualified.name, false), true);
}

// An event without a local copy of its state: each call reads or writes the mapped file, so a
// change made by one process is seen by the others at their next poll.
class NamedEvent : public PolledWaitable {
public:
    explicit NamedEvent(std::unique_ptr<NamedObjectFile> file) : file_(std::move(file)) {}
    const char* KindName() const override { return "event"; }

    DWORD SetEventState(bool signalled) override {
        // The release order pairs with the acquire load in TryAcquire, so a waiter that sees the
        // event set also sees what was written before it.
        file_->State().signalled.store(signalled ? 1 : 0, std::memory_order_release);
        clock::NoteActivity();
        return ERROR_SUCCESS;
    }

    AcquireResult TryAcquire(DWORD) override {
        auto& state = file_->State();
        // A manual-reset event is only read, so one set releases every waiter until it is reset.
        if (state.manualReset != 0) {
            return state.signalled.load(std::memory_order_acquire) != 0 ? AcquireResult::Acquired
                                                                        : AcquireResult::NotSignalled;
        }
        uint32_t expected = 1;
        // For an auto-reset event, the exchange from 1 to 0 is a single atomic step. If two
        // processes poll at once, one gets the event and the other finds 0.
        return state.signalled.compare_exchange_strong(expected, 0) ? AcquireResult::Acquired
                                                                    : AcquireResult::NotSignalled;
    }

    void UndoAcquire(DWORD) override {
        // Only an auto-reset event was consumed by the acquire and must be set again; a
        // manual-reset one was never changed.
        if (file_->State().manualReset == 0) file_->State().signalled.store(1, std::memory_order_release);
    }

private:
    std::unique_ptr<NamedObjectFile> file_;
};

// Ownership has two levels: the file's lock decides which process has the mutex, and `owner_` with
// `recursion_` decides which of its threads. The file's lock is held exactly while `owner_` is not
// 0.
class NamedMutex : public PolledWaitable {
public:
    explicit NamedMutex(std::unique_ptr<NamedObjectFile> file) : file_(std::move(file)) {}
    const char* KindName() const override { return "mutex"; }

    AcquireResult TryAcquire(DWORD threadId) override {
        // `mutex_` is held only for the length of an attempt, not while the named mutex is owned,
        // so other threads can poll and get NotSignalled.
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner_ == threadId && recursion_ != 0) {
            ++recursion_;
            return AcquireResult::Acquired;
        }
        // The local owner must be tested first. The file lock belongs to this process's open file
        // and would be granted again, so a second thread would otherwise become an owner too.
        if (owner_ != 0 || !file_->TryLockOwnership()) return AcquireResult::NotSignalled;
        auto& state = file_->State();
        // The ownership lock was free: a mark still set means the owner's process died holding it.
        bool abandoned = state.owned.exchange(1) != 0;
        state.ownerPid.store(static_cast<uint32_t>(getpid()));
        owner_ = threadId;
        recursion_ = 1;
        return abandoned ? AcquireResult::Abandoned : AcquireResult::Acquired;
    }

    void UndoAcquire(DWORD threadId) override { ReleaseMutexOwnership(threadId); }

    DWORD ReleaseMutexOwnership(DWORD threadId) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner_ != threadId || recursion_ == 0) return ERROR_NOT_OWNER;
        if (--recursion_ == 0) {
            owner_ = 0;
            // The mark is cleared while the lock is still held. In the opposite order, another
            // process could take the lock, find the old mark and report an abandoned mutex, or
            // have its own new mark wiped out.
            file_->State().owned.store(0);
            file_->State().ownerPid.store(0);
            file_->UnlockOwnership();
            clock::NoteActivity();
        }
        return ERROR_SUCCESS;
    }

private:
    std::unique_ptr<NamedObjectFile> file_;
    std::mutex mutex_;
    DWORD owner_ = 0;  // guarded by mutex_: the owning thread of this process, 0 when none here
    uint32_t recursion_ = 0;
};

// The objects this process holds, by qualified name, so that every handle to a name shares one object.
class Provider : public NamedObjectProvider {
public:
    NamedObjectResult CreateEvent(std::u16string_view name, const SECURITY_ATTRIBUTES*, bool manualReset,
                                  bool initialState) override {
        // Passing a Fresh value is what permits creation; the Open methods pass null and fail if
        // nobody holds the object.
        NamedObjectFile::Fresh fresh{NamedKind::Event, manualReset, initialState};
        return Obtain<NamedEvent>(name, NamedKind::Event, &fresh, false);
    }
    NamedObjectResult OpenEvent(std::u16string_view name, DWORD) override {
        return Obtain<NamedEvent>(name, NamedKind::Event, nullptr, false);
    }
    NamedObjectResult CreateMutex(std::u16string_view name, const SECURITY_ATTRIBUTES*, bool initialOwner) override {
        // The two flags matter to events only and stay false for a mutex.
        NamedObjectFile::Fresh fresh{NamedKind::Mutex, false, false};
        return Obtain<NamedMutex>(name, NamedKind::Mutex, &fresh, initialOwner);
    }
    NamedObjectResult OpenMutex(std::u16string_view name, DWORD) override {
        return Obtain<NamedMutex>(name, NamedKind::Mutex, nullptr, false);
    }
    NamedObjectResult CreateSemaphore(std::u16string_view, const SECURITY_ATTRIBUTES*, LONG, LONG) override {
        // Named semaphores and timers are refused openly, so a caller gets an error and not an
        // object that is visible to this process alone.
        return {nullptr, ERROR_NOT_SUPPORTED};
    }
    NamedObjectResult OpenSemaphore(std::u16string_view, DWORD) override { return {nullptr, ERROR_NOT_SUPPORTED}; }
    NamedObjectResult CreateWaitableTimer(std::u16string_view, const SECURITY_ATTRIBUTES*, bool) override {
        return {nullptr, ERROR_NOT_SUPPORTED};
    }
    NamedObjectResult OpenWaitableTimer(std::u16string_view, DWORD) override { return {nullptr, ERROR_NOT_SUPPORTED}; }

private:
    // The reference is weak so that this table does not keep an object alive. When its last user
    // lets go, the file closes and its locks go with it.
    struct Held {
        NamedKind kind;
        std::weak_ptr<KernelObject> object;
    };

    template <class Object>
    NamedObjectResult Obtain(std::u16string_view name, NamedKind kind, const NamedObjectFile::Fresh* fresh,
                             bool takeOwnership) {
        QualifiedName qualified = Qualify(name);
        if (qualified.name.empty()) return {nullptr, ERROR_INVALID_NAME};
        std::string key = qualified.Key();
        // Held across the lookup and the file open, so that two threads asking for the same new
        // name end up with one object and one open file.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = held_.find(key);
        if (it != held_.end()) {
            // An expired entry falls through to the file. Another process may still hold the
            // object, in which case it is opened and not created.
            if (auto existing = it->second.object.lock()) {
                if (it->second.kind != kind) return {nullptr, ERROR_INVALID_HANDLE};
                // Returned for opens as well as creates; here the code tells that the object was
                // found, not that the call failed.
                return {existing, ERROR_ALREADY_EXISTS};
            }
        }
        DWORD error = ERROR_SUCCESS;
        std::unique_ptr<NamedObjectFile> file = NamedObjectFile::Open(PathFor(qualified), kind, fresh, &error);
        if (file == nullptr) return {nullptr, error};
        auto object = std::make_shared<Object>(std::move(file));
        // Initial ownership is granted only for a newly created mutex. If it already existed, the
        // request is ignored and the caller has to wait for it. Doing this before the object is
        // entered in the table keeps other threads here from taking it first.
        if (takeOwnership && error == ERROR_SUCCESS) object->TryAcquire(GetCurrentThreadId());
        held_[key] = Held{kind, object};
        return {object, error};
    }

    std::mutex mutex_;
    std::map<std::string, Held> held_;
};

Provider& TheProvider() {
    // Never deleted, so the provider stays usable for code that runs during the destruction of
    // static objects.
    static auto* provider = new Provider();
    return *provider;
}

// The initialiser runs the registration for its side effect, and the comma expression supplies the
// value of the constant.
[[maybe_unused]] const bool kInstalled = (InstallNamedObjects(), true);

}  // namespace

void InstallNamedObjects() { SetNamedObjectProvider(&TheProvider()); }

}  // namespace standin
