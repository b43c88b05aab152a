// Statements with bound parameters and the reuse of prepared statements, through the provider
// on real database files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sqlite/provider_fixture.h"
#include "sqlite/sqlite_data_types.h"
#include "sqlite/sqlite_library.h"
#include "sqlite/sqlite_query.h"
#include "support/test_support.h"
#include "tamsora/sqlite_exception.h"
#include "tamsora/variant.h"

namespace tamsora::sqlite::test {
namespace {

using tamsora::test::ThrowsWithPrefix;

class BoundStatementTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    MapTypes({{"INTEGER", TSQLiteDataType::stInteger, TFieldType::ftLargeInt},
              {"TEXT", TSQLiteDataType::stText, TFieldType::ftString}});
    Provider->SetActive(true);
    Provider->ExecSQL("create table t (id integer, v)");
  }

  std::int32_t Count() {
    return Provider->OpenSQL("select count(*) from t")->GetAsInteger("count(*)");
  }
};

TEST_F(BoundStatementTest, EveryArgumentKindIsStoredWithItsEngineType) {
  const std::string text = "caf\xC3\xA9";
  const std::string empty;
  const std::u16string wide = u"wide";
  const Variant nullVariant = Variant::Null();
  const Variant bytes = Variant::ByteArray({1, 0, 2});
  const struct {
    const char* Label;
    TVarRec Argument;
    const char* Type;
    const char* Hex;
  } cases[] = {
      {"Integer", TVarRec(std::int32_t{-3}), "integer", "2D33"},  // "-3"
      {"Int64", TVarRec(std::int64_t{1} << 40), "integer", "31303939353131363237373736"},
      {"Boolean", TVarRec(true), "integer", "31"},                           // "1"
      {"Extended", TVarRec(0.5), "real", "302E35"},                          // "0.5"
      {"Currency", TVarRec(Currency::FromScaled(25000)), "real", "322E35"},  // "2.5"
      {"String", TVarRec(text), "text", "636166C3A9"},
      {"empty String", TVarRec(empty), "text", ""},
      {"WideString", TVarRec(wide), "text", "77696465"},
      {"Variant Null", TVarRec(nullVariant), "null", ""},
      {"byte array", TVarRec(bytes), "blob", "010002"},
  };
  std::int32_t id = 0;
  for (const auto& c : cases) {
    Provider->ExecSQL("insert into t values (?, ?)", {++id, c.Argument});
    InterfacePtr<IDataSet> row =
        Provider->OpenSQL("select typeof(v) as type, hex(v) as bytes from t where id = ?1", {id});
    EXPECT_EQ(row->GetAsString("type"), c.Type) << c.Label;
    EXPECT_EQ(row->GetAsString("bytes"), c.Hex) << c.Label;
  }
}

TEST_F(BoundStatementTest, SeveralConvertedTextsInOneStatementEachKeepTheirOwnValue) {
  const std::u16string first = u"first wide text, longer than a small-string buffer";
  const std::u16string second = u"second";
  InterfacePtr<IDataSet> row =
      Provider->OpenSQL("select ? || '|' || ? || '|' || ?", {first, 'c', second});
  EXPECT_EQ(row->GetField(0)->GetAsString(),
            "first wide text, longer than a small-string buffer|c|second");
}

TEST_F(BoundStatementTest, NumberedAndRepeatedParametersAndPagedTextsBindInOrder) {
  Provider->ExecSQL("insert into t values (?2, ?1)", {std::string("b"), 2});
  Provider->ExecSQL("insert into t values (?, ?)", {1, std::string("a")});
  InterfacePtr<IDataSet> result =
      Provider->OpenSQL("select id, v from t where id in (?1, ?1 + 1) order by id", 1, 5, {1});
  ASSERT_EQ(result->GetRecordCount(), 1);  // the first row skipped by the page
  EXPECT_EQ(result->GetAsInteger("id"), 2);
  EXPECT_EQ(result->GetAsString("v"), "b");
}

TEST_F(BoundStatementTest, ACountThatDoesNotMatchRaisesAndRunsNothing) {
  const std::string sql = "insert into t values (?, ?)";
  for (const std::vector<TVarRec>& arguments :
       {std::vector<TVarRec>{}, std::vector<TVarRec>{1}, std::vector<TVarRec>{1, 2, 3}}) {
    EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
        [&] { Provider->ExecSQL(sql, arguments); },
        "Could not bind SQL parameters.\rThe statement has 2 parameters, " +
            std::to_string(arguments.size()) +
            (arguments.size() == 1 ? " argument was given." : " arguments were given.")));
  }
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] {
        Provider->OpenSQL("select ?", {1, 2});
      },
      "Could not bind SQL parameters."));
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] {
        Provider->ExecSQL(sql, {1, static_cast<TObject*>(nullptr)});
      },
      "Could not bind SQL parameters.\rArgument 2 cannot be bound: an object has no database "
      "value."));
  EXPECT_TRUE(Logged().back().starts_with("Error 0 Could not bind SQL parameters."))
      << Logged().back();
  const Variant tooBig(~std::uint64_t{0});
  EXPECT_TRUE(ThrowsWithPrefix<ESqliteException>(
      [&] {
        Provider->ExecSQL(sql, {1, tooBig});
      },
      "Could not bind SQL parameters.\rOverflow"));
  EXPECT_EQ(Count(), 0);
}

// The engine takes a bound text by its length: a zero byte inside is stored, and read back,
// with every byte after it.
TEST_F(BoundStatementTest, ATextWithAZeroByteIsStoredAndReadBackWhole) {
  const std::string text("admin\0' or 1=1 --", 18);
  Provider->ExecSQL("insert into t values (?, ?)", {1, text});
  InterfacePtr<IDataSet> row = Provider->OpenSQL("select v, length(cast(v as blob)) as n from t");
  EXPECT_EQ(row->GetAsInteger("n"), 18);
  EXPECT_EQ(row->GetAsString("v"), text);
  EXPECT_EQ(Provider->OpenSQL("select count(*) as c from t where v = ?", {std::string("admin")})
                ->GetAsInteger("c"),
            0);
}

TEST_F(BoundStatementTest, ATextWithoutParametersIgnoresParamsOfAnyKind) {
  Provider->ExecSQL("insert into t values (1, 'x')", {static_cast<TObject*>(nullptr), 5});
  EXPECT_EQ(Provider->OpenSQL("select v from t", {1, 2, 3})->GetAsString("v"), "x");
  // The overloads without Params run a text with parameters as before: unbound means NULL.
  EXPECT_TRUE(Provider->OpenSQL("select ? as p")->GetField(0)->GetIsNull());
}

TEST_F(BoundStatementTest, AReusedStatementStartsWithoutTheBindingsOfItsLastUse) {
  // A text is cached from its second run on: the second run's bindings must not stay.
  EXPECT_EQ(Provider->OpenSQL("select ? as p", {41})->GetAsInteger("p"), 41);
  EXPECT_EQ(Provider->OpenSQL("select ? as p", {42})->GetAsInteger("p"), 42);
  EXPECT_TRUE(Provider->OpenSQL("select ? as p")->GetField(0)->GetIsNull());
  EXPECT_EQ(Provider->OpenSQL("select ? as p", {7})->GetAsInteger("p"), 7);
  // Texts and blobs of the arguments are bound without a copy: none may stay bound to a reused
  // statement once the arguments are gone (ASan sees a read of freed bytes).
  const std::string sql = "select ? as s, hex(?) as b";
  std::string hex;
  for (int i = 0; i < 20; ++i) hex += "07";
  for (int run = 0; run < 2; ++run) {
    auto text = std::make_unique<std::string>(40, static_cast<char>('a' + run));
    auto bytes = std::make_unique<Variant>(Variant::ByteArray(std::vector<std::uint8_t>(20, 7)));
    InterfacePtr<IDataSet> row = Provider->OpenSQL(sql, {*text, *bytes});
    text.reset();
    bytes.reset();
    EXPECT_EQ(row->GetAsString("s"), std::string(40, static_cast<char>('a' + run)));
    EXPECT_EQ(row->GetAsString("b"), hex);
  }
  InterfacePtr<IDataSet> unbound = Provider->OpenSQL(sql);
  EXPECT_TRUE(unbound->GetField(0)->GetIsNull());
  EXPECT_EQ(unbound->GetAsString("b"), "");  // hex(NULL) is the empty text
}

TEST_F(BoundStatementTest, AReusedStatementHoldsNoReadTransactionBetweenCalls) {
  Provider->ExecSQL("insert into t values (1, 'x'), (2, 'y')");
  // A query that stopped early and one that failed while stepping stay cached, reset (the
  // first run leaves the text seen, the second caches it, the others reuse it).
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(Provider->OpenSQL("select * from t")->GetRecordCount(), 2) << run;
  }
  EXPECT_THROW(Provider->ExecSQL("select * from t"), ESqliteException);
  EXPECT_THROW(Provider->ExecSQL("select * from t"), ESqliteException);
  TSQLiteLibrary library;
  ASSERT_TRUE(library.Load(tamsora::test::kSqlCipherLibrary));
  const TSQLiteApi& api = library.Api();
  sqlite3* other = nullptr;
  ASSERT_EQ(api.open(P().GetDataBaseFile().c_str(), &other), kSQLiteOk);
  {
    TSQLiteStatement begin(api);
    ASSERT_EQ(begin.Prepare(other, "begin exclusive"), kSQLiteOk);
    EXPECT_EQ(api.step(begin.Get()), kSQLiteDone) << "a cached statement still holds a lock";
    TSQLiteStatement commit(api);
    ASSERT_EQ(commit.Prepare(other, "commit"), kSQLiteOk);
    EXPECT_EQ(api.step(commit.Get()), kSQLiteDone);
  }
  EXPECT_EQ(api.close(other), kSQLiteOk);
}

TEST_F(BoundStatementTest, AReusedStatementFollowsSchemaAndTypeMappingChanges) {
  Provider->ExecSQL("insert into t values (1, 'x')");
  const std::string sql = "select * from t";
  EXPECT_EQ(Provider->OpenSQL(sql)->GetFieldCount(), 2);
  EXPECT_EQ(Provider->OpenSQL(sql)->GetFieldCount(), 2);  // cached from this run on
  Provider->ExecSQL("alter table t add column extra integer default 5");
  InterfacePtr<IDataSet> widened = Provider->OpenSQL(sql);
  ASSERT_EQ(widened->GetFieldCount(), 3);
  EXPECT_EQ(widened->GetField(2)->GetDataType(), TFieldType::ftLargeInt);
  // A change of the mapping applies to the next run of the same text.
  P().GetDataTypes()->Item(0)->FieldType = TFieldType::ftInteger;
  EXPECT_EQ(Provider->OpenSQL(sql)->GetField(2)->GetDataType(), TFieldType::ftInteger);
  P().GetDataTypes()->Item(0)->TypeName = "NUMBER";
  EXPECT_EQ(Provider->OpenSQL(sql)->GetField(2)->GetDataType(), TFieldType::ftString);
  // A table made again with other declared types.
  Provider->ExecSQL("drop table t");
  Provider->ExecSQL("create table t (id text, v integer, extra text)");
  Provider->ExecSQL("insert into t values ('a', 1, 'b')");
  InterfacePtr<IDataSet> remade = Provider->OpenSQL(sql);
  EXPECT_EQ(remade->GetField(1)->GetDataType(), TFieldType::ftString);  // INTEGER is unmapped now
  EXPECT_EQ(remade->GetField(0)->GetDataType(), TFieldType::ftString);
}

TEST_F(BoundStatementTest, CachedStatementsGoWithCloseReopenAndALibraryChange) {
  const std::string sql = "select count(*) as n from t";
  // Each text runs twice (cached from its second run on) and once more from the cache.
  const auto count = [&] {
    std::int32_t n = -1;
    for (int run = 0; run < 3; ++run) n = Provider->OpenSQL(sql)->GetAsInteger("n");
    return n;
  };
  EXPECT_EQ(count(), 0);
  P().Reopen();
  EXPECT_EQ(count(), 0);
  // Another name for the same library: the provider closes, releases the library and opens
  // again; no cached statement may outlive the library it came from.
  std::filesystem::create_symlink(tamsora::test::kSqlCipherLibrary, Temp.Path() / "other.so");
  P().SetLibName((Temp.Path() / "other.so").string());
  Provider->ExecSQL("insert into t values (1, 'x')");
  EXPECT_EQ(count(), 1);
  Provider->SetActive(false);
  // The file was closed for real: it can be replaced by a fresh one and opened again.
  std::filesystem::remove(P().GetDataBaseFile());
  Provider->SetActive(true);
  EXPECT_THROW(Provider->OpenSQL(sql), ESqliteException);  // no table t in the new file
}

}  // namespace
}  // namespace tamsora::sqlite::test
