// Running a caller's unit of work as one transaction, and running it again when the server
// ended the transaction for a conflict with another one: a serialization failure (SQLSTATE
// 40001, under REPEATABLE READ or SERIALIZABLE, or on an engine that resolves conflicts that
// way) or a deadlock (40P01). The server has rolled back all of the work then, and the same work
// may succeed when it runs again; nothing else is run again. Header only: a host uses it on an
// IDataControl (the facade) or an IDataProvider, with its own code as the work.
//
// Threads: RunTransaction runs on the caller's thread, on a facade or provider that this thread
// of control brackets alone (as every transaction must be).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

#include "tamsora/exceptions.h"
#include "tamsora/postgres_exception.h"

namespace tamsora {

// The most attempts RunTransaction accepts.
inline constexpr std::int32_t kMaxTransactionAttempts = 100;

// Whether error is a server's report that it ended the transaction for a conflict that running
// it again may not meet: an EPostgresException with SQLSTATE 40001 or 40P01.
[[nodiscard]] inline bool IsTransactionConflict(const std::exception& error) noexcept {
  const auto* server = dynamic_cast<const EPostgresException*>(&error);
  return server != nullptr && (server->SQLState() == "40001" || server->SQLState() == "40P01");
}

// The same for a failure in flight (false for nil and for what is no std::exception).
[[nodiscard]] inline bool IsTransactionConflict(const std::exception_ptr& failure) noexcept {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return IsTransactionConflict(error);
  } catch (...) {
    return false;
  }
}

// Begins a transaction on target (an IDataControl or an IDataProvider), runs work(), commits,
// and returns (a copy of) what work returned. When work or the commit raises, what is still open is
// rolled back; when the failure is a transaction conflict (IsTransactionConflict) and fewer than
// attempts runs were made, all of it (begin, work, commit) runs again at once; otherwise the
// failure propagates. So work runs at most attempts times and must leave nothing outside the
// transaction that a second run would repeat (no messages sent, no files written): the caller's
// own state is its business. Should the rollback itself fail, the work's failure propagates
// and InTransaction() tells whether the transaction is still open.
// Raises Exception, before anything runs, when attempts is not 1 to kMaxTransactionAttempts or
// when target is inside a transaction already (the conflict would end that transaction too, and
// only its own work could run again).
template <class Transactional, class Work>
auto RunTransaction(Transactional& target, std::int32_t attempts, Work&& work)
    -> std::remove_cvref_t<decltype(work())> {
  if (attempts < 1 || attempts > kMaxTransactionAttempts) {
    throw Exception("RunTransaction: attempts must be 1 to " +
                    std::to_string(kMaxTransactionAttempts) + ", not " + std::to_string(attempts));
  }
  if (target.InTransaction()) {
    throw Exception(
        "RunTransaction: a transaction is open already; the work of a transaction of its own "
        "cannot run inside another one");
  }
  for (std::int32_t attempt = 1;; ++attempt) {
    target.BeginTransaction();
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        target.CommitTransaction();
        return;
      } else {
        auto result = work();
        target.CommitTransaction();
        return result;
      }
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      try {
        if (target.InTransaction()) target.RollbackTransaction();
      } catch (...) {
        std::rethrow_exception(failure);  // the work's failure is the one to report
      }
      if (attempt == attempts || !IsTransactionConflict(failure)) throw;
    }
  }
}

}  // namespace tamsora
