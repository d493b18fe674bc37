// Named events and mutexes shared between processes, the named-object provider of this process
// (object_names.h). CreateEvent/OpenEvent/CreateMutex/OpenMutex with a name arrive here.
//
// Each object is a small file below the root: "objects/global/<hash>" for "Global\" names,
// "objects/session-<id>/<hash>" for plain and "Local\" names (the process's session). All handles of a
// process to one name share one object, which keeps the file open with one open-file description:
//   byte 0  a shared lock while the process holds a handle: the object exists while some live process
//           holds one, and vanishes when the last such process closes it or dies;
//   byte 1  an exclusive lock held only while a process creates or opens the object, so that a create
//           racing another sees either nothing or the finished object;
//   byte 2  an exclusive lock held by the process whose thread owns the mutex.
// The file also holds, in a shared mapping, the object's kind, an event's state and whether a mutex is
// owned; a process that finds the ownership lock free but the mutex still marked owned knows its owner
// died holding it, and reports WAIT_ABANDONED.
//
// Reproduced: ERROR_ALREADY_EXISTS from a create that opened; ERROR_FILE_NOT_FOUND from an open of a
// name nobody holds; ERROR_INVALID_HANDLE for a name held by the other kind; the initial owner only for
// the creator; recursive ownership by one thread; ERROR_NOT_OWNER; cross-process set, reset and waits,
// mixed with local objects in one wait (the named ones are polled every 2 ms of real time, keeping to
// the clock). Names compare with case, as on Windows, except the "Global\" and "Local\" prefixes.
// Left out: security descriptors (every local account may open every object), named semaphores and
// waitable timers (ERROR_NOT_SUPPORTED), a named mutex abandoned by a thread that ends while its
// process lives on (it stays owned until the process ends).
#pragma once

namespace standin {

// Installs the cross-process provider (done once when the platform library loads; tests need not call).
void InstallNamedObjects();

}  // namespace standin
