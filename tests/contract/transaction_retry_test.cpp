// Which failures RunTransaction runs again: the server's reports of a serialization failure
// and of a deadlock, and nothing else (other SQLSTATEs, other exception classes, none).
#include "tamsora/transaction_retry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tamsora {
namespace {

TEST(TransactionRetry, OnlySerializationFailuresAndDeadlocksAreConflicts) {
  struct TCase {
    const char* SqlState;
    bool Conflict;
  };
  const TCase cases[] = {{"40001", true},  {"40P01", true},  {"40002", false}, {"40003", false},
                         {"23505", false}, {"08006", false}, {"", false},      {"4000", false}};
  for (const TCase& c : cases) {
    const EPostgresException error("failed", c.SqlState, "");
    EXPECT_EQ(IsTransactionConflict(error), c.Conflict) << c.SqlState;
    EXPECT_EQ(IsTransactionConflict(std::make_exception_ptr(error)), c.Conflict) << c.SqlState;
  }
  EXPECT_FALSE(IsTransactionConflict(XQException(40001, "40001")));
  EXPECT_FALSE(IsTransactionConflict(std::runtime_error("40001")));
  EXPECT_FALSE(IsTransactionConflict(std::make_exception_ptr(40001)));
  EXPECT_FALSE(IsTransactionConflict(std::exception_ptr()));
}

}  // namespace
}  // namespace tamsora
