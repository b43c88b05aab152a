// Clang thread-safety attributes: which lock is a capability, which state it guards, which
// functions take, release or need it. A clang build with -Wthread-safety checks them at compile
// time (scripts/static_checks.sh); other compilers see nothing.
#pragma once

#if defined(__clang__)
#define TAMSORA_THREAD_ATTRIBUTE(attribute) __attribute__((attribute))
#else
#define TAMSORA_THREAD_ATTRIBUTE(attribute)
#endif

// A class whose objects are locks.
#define TAMSORA_CAPABILITY(kind) TAMSORA_THREAD_ATTRIBUTE(capability(kind))
// A class whose objects hold a lock from construction to destruction.
#define TAMSORA_SCOPED_CAPABILITY TAMSORA_THREAD_ATTRIBUTE(scoped_lockable)
// State read or written only while the given lock is held.
#define TAMSORA_GUARDED_BY(lock) TAMSORA_THREAD_ATTRIBUTE(guarded_by(lock))
// A function called only while the given locks are held.
#define TAMSORA_REQUIRES(...) TAMSORA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// A function that takes / releases the given locks (none: the object itself).
#define TAMSORA_ACQUIRE(...) TAMSORA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define TAMSORA_RELEASE(...) TAMSORA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
// A function that takes the lock when it returns the given value.
#define TAMSORA_TRY_ACQUIRE(...) TAMSORA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// A function that returns a reference to the given lock.
#define TAMSORA_RETURN_CAPABILITY(lock) TAMSORA_THREAD_ATTRIBUTE(lock_returned(lock))
// A function that returns only when the calling thread holds the lock.
#define TAMSORA_ASSERT_CAPABILITY(lock) TAMSORA_THREAD_ATTRIBUTE(assert_capability(lock))
// The lock primitives themselves, whose bodies work on atomics the analysis cannot follow.
#define TAMSORA_NO_THREAD_SAFETY_ANALYSIS TAMSORA_THREAD_ATTRIBUTE(no_thread_safety_analysis)
