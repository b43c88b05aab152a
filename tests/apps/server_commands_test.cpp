// The tool's main commands on a real PostgreSQL server: started on its connection URI, or on a
// configuration that names the server provider (whose module the tool then loads by itself).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "support/postgres_server.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "tool_test.h"

namespace tamsora::test {
namespace {

class ServerCommandsTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() {
    Server = new TPostgresTestServer();
    if (Server->BinariesFound()) Started = Server->Start();
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    if (!Server->BinariesFound()) GTEST_SKIP() << Server->Reason();
    ASSERT_TRUE(Started) << Server->Reason();
    URI = "postgresql:///postgres?host=" + Server->SocketDir() + "&user=postgres";
    Config = Temp.File("server.json");
    std::ofstream(Config) << R"({ "objects": {
      "pg": { "class": "TPostgresDataProvider", "Host": ")"
                          << Server->SocketDir()
                          << R"(", "Database": "postgres", "User": "postgres" },
      "add-stock": { "class": "TDBInitializer", "Initializations": [ {
        "Conditions": [ { "Compares": { "QuerySQL": "select * from product limit 1",
          "items": [ { "FieldName": "stock", "CompareType": "ctFieldNotExist" } ] } } ],
        "ExecuteSQL": [ { "SQL": "alter table product add column stock integer default 5" } ] } ] },
      "pg-connection": { "class": "TDBConnection", "ProviderID": "pg",
                         "DBInitializer": { "ref": "add-stock" } },
      "catalogue": { "class": "TDataControl", "Connection": { "ref": "pg-connection" },
        "SQLMap": [ { "ID": "by-name",
                      "SQL": "select id, name, stock from product where name = #{Param[0]}" } ] }
    } })";
    ASSERT_TRUE(Server->Psql("drop table if exists product, product_copy"));
  }
  // Under AddressSanitizer the leak check at exit needs intercept_tls_get_addr=0 with the client
  // library's dependencies unloaded (a fault of the sanitizer runtime); other builds ignore it.
  static TProgramRun Tool(const Arguments& arguments) {
    return RunProgram(TAMSORA_TOOL, arguments, {{"ASAN_OPTIONS", "intercept_tls_get_addr=0"}});
  }

  static inline TPostgresTestServer* Server = nullptr;
  static inline bool Started = false;
  std::string URI;
  std::string Config;
};

TEST_F(ServerCommandsTest, TheMainCommandsRunOnTheServer) {
  const std::string packet = Temp.File("product.xml");
  const std::string names = Temp.File("names.xml");
  const struct {
    Arguments Line;
    std::string Out;
  } steps[] = {
      {{"exec", "-q", URI, "create table product (id integer primary key, name text)",
        "insert into product values (1, 'Tea'), (2, 'Coffee')"},
       ""},
      {{"init", "--config", Config, "--connection", "pg-connection"},
       "checked: select * from product limit 1\n"
       "ran: alter table product add column stock integer default 5\n"
       "applied 1 statement in one transaction\n"},
      {{"query", URI, "--format", "json", "select id, name, stock from product order by id"},
       "[\n  {\"id\":1,\"name\":\"Tea\",\"stock\":5},\n"
       "  {\"id\":2,\"name\":\"Coffee\",\"stock\":5}\n]\n"},
      {{"run", "--config", Config, "--control", "catalogue", "--format", "csv", "by-name", "--arg",
        "Coffee"},
       "id,name,stock\r\n2,Coffee,5\r\n"},
      {{"export", URI, "--table", "product", "-o", packet, "-q"}, ""},
      {{"exec", "-q", "--config", Config, "--provider", "pg",
        "create table product_copy (id integer, name text, stock integer)"},
       ""},
      {{"import", "--config", Config, "--provider", "pg", "--table", "product_copy", "--input",
        packet, "-q"},
       ""},
      // Both modules named: each --module takes one file, the database follows.
      {{"export", "--module", TAMSORA_MODULE_LIBRARY, "--module", TAMSORA_POSTGRES_MODULE_LIBRARY,
        URI, "--query", "select name from product_copy order by id", "-o", names, "-q"},
       ""},
      {{"query", URI, "select $1::text || name as n from product_copy where id = $2::int", "--arg",
        "a ", "--arg", "1"},
       "n\r\na Tea\r\n"},
  };
  for (const auto& step : steps) {
    const auto run = Tool(step.Line);
    EXPECT_EQ(run.ExitCode, 0) << step.Line.front() << ": " << run.Err;
    EXPECT_EQ(run.Out, step.Out) << step.Line.front() << ": " << run.Err;
  }
  EXPECT_NE(ReadFile(names).find("Coffee"), std::string::npos) << ReadFile(names);
  const auto xml = Tool({"query", URI, "--format", "xml", "select id from product where id = 1"});
  EXPECT_EQ(xml.ExitCode, 0) << xml.Err;
  EXPECT_NE(xml.Out.find("<ROW id=\"1\"/>"), std::string::npos) << xml.Out;

  const auto wrongCount = Tool({"query", URI, "select $1::int + $2::int as s", "--arg", "1"});
  EXPECT_EQ(wrongCount.ExitCode, 1);
  EXPECT_EQ(wrongCount.Err.rfind("tamsora: the statement has 2 parameters and 1 --arg value was "
                                 "given",
                                 0),
            0U)
      << wrongCount.Err;
}

TEST_F(ServerCommandsTest, APasswordInTheURIIsNeverRepeated) {
  const std::string secret = "uri-Secret-9931";
  const auto run = Tool({"query", "--verbose",
                         "postgresql://" + std::string(TPostgresTestServer::kPasswordUser) + ":" +
                             secret + "@/postgres?host=" + Server->SocketDir(),
                         "select 1"});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;  // the password is wrong: the server refuses it
  EXPECT_NE(run.Err.find("password authentication failed"), std::string::npos) << run.Err;
  EXPECT_EQ((run.Out + run.Err).find(secret), std::string::npos) << run.Err;
}

// The pending changes of a packet reach a table on the server; applied again, the edited row no
// longer holds what the packet read, and nothing is written.
TEST_F(ServerCommandsTest, ApplyWritesThePendingChangesOfAPacketOnTheServer) {
  ASSERT_EQ(Tool({"exec", "-q", URI, "create table product (id integer primary key, name text)",
                  "insert into product values (1, 'Tea'), (2, 'Coffee')"})
                .ExitCode,
            0);
  const std::string packet = Temp.File("pending.xml");
  std::ofstream(packet)
      << "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
         "<FIELDS><FIELD attrname=\"id\" fieldtype=\"i4\"/><FIELD attrname=\"name\" "
         "fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS CHANGE_LOG=\"2 1 8 3 0 4\"/>"
         "</METADATA><ROWDATA><ROW RowState=\"1\" id=\"1\" name=\"Tea\"/><ROW RowState=\"8\" "
         "id=\"1\" name=\"Green tea\"/><ROW RowState=\"4\" id=\"3\" name=\"Cocoa\"/>"
         "</ROWDATA></DATAPACKET>";
  const auto applied = Tool({"apply", URI, "--table", "product", packet});
  EXPECT_EQ(applied.ExitCode, 0) << applied.Err;
  EXPECT_EQ(applied.Out, "applied 2 rows\n");
  const Arguments read{"query", URI, "--format", "csv", "select id, name from product order by id"};
  EXPECT_EQ(Tool(read).Out, "id,name\r\n1,Green tea\r\n2,Coffee\r\n3,Cocoa\r\n");
  const auto again = Tool({"apply", URI, "--table", "product", packet});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Out.find("failed update of record 1 was ('1', 'Tea') now ('1', 'Green tea'): "),
            std::string::npos)
      << again.Out;
  EXPECT_NE(again.Out.find("rolled back: 1 rows failed, nothing was written\n"), std::string::npos)
      << again.Out;
  EXPECT_EQ(Tool(read).Out, "id,name\r\n1,Green tea\r\n2,Coffee\r\n3,Cocoa\r\n");
}

}  // namespace
}  // namespace tamsora::test
