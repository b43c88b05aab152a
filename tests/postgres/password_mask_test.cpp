// Passwords are masked where they stand in the library's and the server's texts (a password
// setting, a URI's user information, the password as a whole word), and nowhere else: a short
// password leaves the words that contain its characters alone. The provider's own messages
// follow the same rule.
#include "postgres/password_mask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "postgres_fixture.h"

namespace tamsora::postgres::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PasswordMask, MasksThePasswordWhereItStandsOnly) {
  struct TCase {
    const char* Text;
    const char* Password;
    const char* Expected;
  } cases[] = {
      {"relation \"e\" does not exist", "e", "relation \"********\" does not exist"},
      {"password authentication failed for user \"app\"", "e",
       "password authentication failed for user \"app\""},
      {"bad value in \"host=x password=s3 cret=1\"", "",
       "bad value in \"host=x password=******** cret=1\""},
      {"in: password = 'it\\'s \\\\ x' port=1", "", "in: password = '********' port=1"},
      {"uri \"postgresql://app:p%40ss@db:5432/x?password=q&sslmode=require\"", "",
       "uri \"postgresql://app:********@db:5432/x?password=********&sslmode=require\""},
      {"user postgresql://app@db/x has none", "", "user postgresql://app@db/x has none"},
      {"the key pw-1, not pw-12 or xpw-1", "pw-1", "the key ********, not pw-12 or xpw-1"},
      {"PASSWORD=Top", "", "PASSWORD=********"},
      {"ends with password=", "", "ends with password="},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(MaskPasswords(c.Text, {c.Password}), c.Expected);
  }
}

TEST_F(PostgresProviderTest, AShortWrongPasswordLeavesTheServersMessageReadable) {
  InterfacePtr<IDataProvider> other = NewProvider();
  TPostgresDataProvider& o = Object(other);
  o.SetUser(TPostgresTestServer::kPasswordUser);
  o.SetPassword("e");
  const EPostgresException error = ExpectPostgresError([&] { other->SetActive(true); });
  EXPECT_THAT(error.Message(), HasSubstr("password authentication failed for user \"" +
                                         std::string(TPostgresTestServer::kPasswordUser) + "\""));
  EXPECT_THAT(error.Message(), Not(HasSubstr("********")));
}

}  // namespace
}  // namespace tamsora::postgres::test
