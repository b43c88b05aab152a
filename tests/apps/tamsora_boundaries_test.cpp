// The tool where it meets what it does not control: inputs larger than memory, outputs that are
// planted links, pipes or full disks, keys of blanks, a server that refuses the connection, and
// core dumps while a key is held. Every input runs under an address-space limit, so that a
// reader without its bound fails fast instead of taking the machine's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/postgres_server.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "tool_test.h"

namespace tamsora::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class ToolBoundaryTest : public ToolTest {
 protected:
  // The tool run by a shell in the test's directory after script (such as "ulimit -v 100000");
  // the tool's arguments are "$@" there, the tool itself "$0".
  TProgramRun Shell(const std::string& script, Arguments arguments,
                    std::map<std::string, std::string> environment = {}) {
    environment.try_emplace("TAMSORA_KEY", "correct horse");
    Arguments line{"-c", "cd \"$1\" || exit 125; shift; " + script, TAMSORA_TOOL,
                   Temp.Path().string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return RunProgram("/bin/sh", line, environment);
  }
  // A provider command of the sample run by Shell.
  TProgramRun ShellOnShop(const std::string& script, const std::string& command, Arguments rest,
                          std::map<std::string, std::string> environment = {}) {
    Arguments arguments{command, "--config", Config, "--provider", "shop"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return Shell(script, arguments, std::move(environment));
  }
  void CreateRows(int count) {
    const auto run = OnShop(
        "exec", {"create table n (v integer, t text)", "create table copy (v integer, t text)",
                 "insert into n with recursive c(x) as (select 1 union all select x + 1 from c "
                 "where x < " +
                     std::to_string(count) + ") select x, 'row ' || x from c"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
  }
  // The directory's entries other than the sample's configuration and database.
  std::vector<std::string> OtherEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Temp.Path())) {
      const std::string name = entry.path().filename().string();
      if (name != "tour.json" && !name.starts_with("shop.db")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// An import keeps nothing per row: 400,000 rows run in an address space that a kept statement
// report per row (about 500 bytes each) would overflow.
TEST_F(ToolBoundaryTest, ImportMemoryStaysFlatInTheNumberOfRows) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  CreateRows(400000);
  ASSERT_EQ(OnShop("export", {"--table", "n", "--output", Temp.File("n.bin")}).ExitCode, 0);
  const auto imported = ShellOnShop("ulimit -v 163840 && exec \"$0\" \"$@\"", "import",
                                    {"--table", "copy", "--input", Temp.File("n.bin")});
  EXPECT_EQ(imported.ExitCode, 0) << imported.Err;
  EXPECT_EQ(OnShop("query", {"select count(*) as n from copy"}).Out, "n\r\n400000\r\n");
}

// Inputs over their limit are refused by size before anything is read, or (streams) once the
// limit is passed: the limit's message, never an exhausted memory.
TEST_F(ToolBoundaryTest, InputsOverTheirLimitAreRefusedWithoutReadingThemWhole) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  CreateRows(3);
  const std::string huge = Temp.File("huge.xml");
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, std::uintmax_t{7} << 30);  // sparse: 7 GiB, no disk
  const std::string limited = "ulimit -v 1572864 && exec \"$0\" \"$@\"";
  const struct {
    Arguments Line;
    std::string Script;
    int ExitCode;
    std::string Says;
  } cases[] = {
      {{"import", "--config", Config, "--provider", "shop", "--table", "copy", "--input", huge},
       limited,
       1,
       huge + ": 7516192768 bytes, over the limit of 536870912 bytes (512 MiB) of a data packet "
              "(nothing was imported)"},
      {{"import", "--config", Config, "--provider", "shop", "--table", "copy", "--input",
        "/dev/zero"},
       limited,
       1,
       "/dev/zero: more than the limit of 536870912 bytes (512 MiB) of a data packet (nothing "
       "was imported)"},
      {{"query", "--config", "/dev/zero", "--provider", "shop", "select 1"},
       limited,
       2,
       "/dev/zero: more than 16777216 bytes, over the limit of a configuration file"},
      {{"init", "--config", "/dev/zero", "--connection", "shop-connection"},
       limited,
       2,
       "/dev/zero: more than 16777216 bytes, over the limit of a configuration file"},
      {{"query", "--config", Config, "--provider", "shop", "-"},
       "ulimit -v 1572864 && exec \"$0\" \"$@\" < /dev/zero",
       2,
       "the statement on standard input is more than 67108864 bytes, over the limit of a "
       "statement"},
  };
  for (const auto& entry : cases) {
    const auto run = Shell(entry.Script, entry.Line);
    const std::string line = entry.Line.front() + " " + entry.Line.back();
    EXPECT_EQ(run.ExitCode, entry.ExitCode) << line << ": " << run.Err;
    EXPECT_EQ(run.Err, "tamsora: " + entry.Says + "\n") << line;
  }
  EXPECT_EQ(OnShop("query", {"select count(*) as n from copy"}).Out, "n\r\n0\r\n");
}

// A damaged XML packet (a row whose "<" was lost) is refused whole with the offset of the
// damage: nothing of it is imported.
TEST_F(ToolBoundaryTest, ImportOfAPacketWithAStrayRowTextImportsNothing) {
  CreateRows(300);
  const std::string file = Temp.File("n.xml");
  ASSERT_EQ(OnShop("export", {"--table", "n", "--output", file}).ExitCode, 0);
  std::string packet = ReadFile(file);
  const std::size_t row = packet.find("<ROW ");
  ASSERT_NE(row, std::string::npos);
  packet[row] = '=';
  std::ofstream(file, std::ios::binary | std::ios::trunc) << packet;
  const auto run = OnShop("import", {"--table", "copy", "--input", file});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(run.Err.rfind("tamsora: XML data packet: stray text \"=ROW ", 0), 0U) << run.Err;
  EXPECT_NE(run.Err.find("in <ROWDATA> at offset " + std::to_string(row) + "\n"), std::string::npos)
      << run.Err;
  EXPECT_EQ(OnShop("query", {"select count(*) as n from copy"}).Out, "n\r\n0\r\n");
}

// Files planted beside the output never take the export: not a link named like a partial file
// (which would redirect the writing to another file), not a file of that name (which the export
// must neither write into nor delete). Nothing is left beside the output.
TEST_F(ToolBoundaryTest, ExportWritesANewFileOfItsOwnWhateverIsPlantedBesideTheOutput) {
  CreateRows(3);
  const std::string victim = Temp.File("victim");
  std::ofstream(victim) << "the victim's own";
  std::filesystem::create_symlink(victim, Temp.File("linked.xml.partial"));
  std::ofstream(Temp.File("mine.xml.partial")) << "the user's own";
  for (const std::string output : {"linked.xml", "mine.xml"}) {
    const auto run = OnShop("export", {"--table", "n", "--output", Temp.File(output)});
    EXPECT_EQ(run.ExitCode, 0) << output << ": " << run.Err;
    EXPECT_EQ(ReadFile(Temp.File(output)).rfind("<?xml ", 0), 0U) << output;
  }
  EXPECT_EQ(ReadFile(victim), "the victim's own");
  EXPECT_TRUE(std::filesystem::is_symlink(Temp.File("linked.xml.partial")));
  EXPECT_EQ(ReadFile(Temp.File("mine.xml.partial")), "the user's own");
  EXPECT_EQ(OtherEntries(), (std::vector<std::string>{"linked.xml", "linked.xml.partial",
                                                      "mine.xml", "mine.xml.partial", "victim"}));
}

// An output the user names through a link is written to the link's target, and the link stays;
// standard output and a pipe are written in place; a link to nothing is refused.
TEST_F(ToolBoundaryTest, ExportWritesThroughLinksAndIntoPipesWithoutReplacingThem) {
  CreateRows(3);
  std::ofstream(Temp.File("target.xml")) << "old";
  std::filesystem::create_symlink("target.xml", Temp.File("link.xml"));
  const auto linked = OnShop("export", {"--table", "n", "--output", Temp.File("link.xml")});
  EXPECT_EQ(linked.ExitCode, 0) << linked.Err;
  EXPECT_TRUE(std::filesystem::is_symlink(Temp.File("link.xml")));
  const std::string packet = ReadFile(Temp.File("target.xml"));
  EXPECT_EQ(packet.rfind("<?xml ", 0), 0U) << packet;

  // "-" is standard output (the tool runs in the test's directory: no file "-" appears there).
  // The packet ends in no line feed: the shell adds one, so that its last line is read.
  const auto standardOutput = ShellOnShop("\"$0\" \"$@\"; status=$?; echo; exit $status", "export",
                                          {"--table", "n", "--output", "-"});
  EXPECT_EQ(standardOutput.ExitCode, 0) << standardOutput.Err;
  EXPECT_EQ(standardOutput.Out, packet + "\n");

  // A pipe behind a link: a reader takes what the export writes into it.
  ASSERT_EQ(RunProgram("/usr/bin/mkfifo", {Temp.File("pipe")}).ExitCode, 0);
  std::filesystem::create_symlink("pipe", Temp.File("pipe-link"));
  const auto piped = ShellOnShop(
      "{ timeout 5 cat pipe > from-pipe & } && \"$0\" \"$@\"; status=$?; wait; exit $status",
      "export", {"--table", "n", "--output", "pipe-link"});
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_TRUE(std::filesystem::is_symlink(Temp.File("pipe-link")));
  EXPECT_TRUE(std::filesystem::is_fifo(Temp.File("pipe")));
  EXPECT_EQ(ReadFile(Temp.File("from-pipe")), packet);

  std::filesystem::create_symlink("missing/nothing.xml", Temp.File("dangling.xml"));
  const auto dangling = OnShop("export", {"--table", "n", "--output", Temp.File("dangling.xml")});
  EXPECT_EQ(dangling.ExitCode, 1);
  EXPECT_EQ(dangling.Err, "tamsora: cannot write " + Temp.File("dangling.xml") +
                              ": a symbolic link whose target does not exist (not writing "
                              "through it)\n");
  EXPECT_FALSE(std::filesystem::exists(Temp.Path() / "missing"));
  EXPECT_EQ(OtherEntries(), (std::vector<std::string>{"dangling.xml", "from-pipe", "link.xml",
                                                      "pipe", "pipe-link", "target.xml"}));
}

// A packet of an encrypted database is readable by its owner only, also where it replaces a
// file that others could read.
TEST_F(ToolBoundaryTest, ExportOfAnEncryptedDatabaseIsReadableByItsOwnerOnly) {
  CreateRows(3);
  const std::string file = Temp.File("secret.xml");
  std::ofstream(file) << "old";
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  const auto run = OnShop("export", {"--table", "n", "--output", file});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A disk that takes no more is reported as what it is, the system's reason, and the old file
// stays as it was. (A file-size limit stands in for the full disk.)
TEST_F(ToolBoundaryTest, ExportToAFullDiskSaysWhyAndKeepsTheOldFile) {
  CreateRows(20000);
  const std::string file = Temp.File("full.xml");
  std::ofstream(file) << "old content";
  const auto run = ShellOnShop("trap '' XFSZ && ulimit -f 64 && exec \"$0\" \"$@\"", "export",
                               {"--table", "n", "--output", file});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "tamsora: cannot write " + file + ": write: File too large (errno 27)\n");
  EXPECT_EQ(ReadFile(file), "old content");
  EXPECT_EQ(OtherEntries(), (std::vector<std::string>{"full.xml"}));
}

// An ID of 100 KB is quoted in the error as a statement is: cut, with its length.
TEST_F(ToolBoundaryTest, ALongIDIsCutInTheMessageAsAStatementIs) {
  const std::string id(100000, 'x');
  const std::string cut = std::string(1024, 'x') + "... [cut, 100000 bytes in all]";
  const struct {
    Arguments Line;
    std::string Says;
  } cases[] = {
      {{"query", "--config", Config, "--provider", id, "select 1"},
       "tamsora: objects." + cut + ": no object is configured under this ID\n"},
      {{"run", "--config", Config, "--control", id, "by-name"},
       "tamsora: objects." + cut + ": no object is configured under this ID\n"},
      {{"run", "--config", Config, "--control", "catalogue", id},
       "tamsora: the SQL map of data control \"catalogue\" has no statement \"" + cut +
           "\" (its statements: by-category, by-name, restock)\n"},
  };
  for (const auto& entry : cases) {
    const auto run = Tool(entry.Line);
    EXPECT_EQ(run.ExitCode, 2) << entry.Line.front();
    EXPECT_EQ(run.Err, entry.Says) << entry.Line.front();
  }
}

// A key is used as given: an empty or blank one that the user gave is refused (it would write a
// plaintext database), blanks around a key are part of it, and --key-env "" runs without one.
TEST_F(ToolBoundaryTest, KeysAreUsedExactlyAsGivenAndABlankKeyIsRefused) {
  for (const std::string blank : {"", "   ", " \t "}) {
    const auto run = OnShop("exec", {"create table t (v text)"}, {{"TAMSORA_KEY", blank}});
    EXPECT_EQ(run.ExitCode, 2) << "\"" << blank << "\": " << run.Err;
    EXPECT_EQ(run.Err,
              "tamsora: the key in TAMSORA_KEY is empty or blank; to run without a key, unset "
              "TAMSORA_KEY or give --key-env \"\"\n");
    EXPECT_FALSE(std::filesystem::exists(Temp.Path() / "shop.db")) << "\"" << blank << "\"";
  }
  const auto padded = OnShop("exec", {"create table t (v text)"}, {{"TAMSORA_KEY", " padded "}});
  ASSERT_EQ(padded.ExitCode, 0) << padded.Err;
  EXPECT_NE(ReadFile(Temp.Path() / "shop.db").substr(0, 15), "SQLite format 3");
  EXPECT_EQ(OnShop("query", {"select count(*) from t"}, {{"TAMSORA_KEY", "padded"}}).ExitCode, 1);
  EXPECT_EQ(OnShop("query", {"select count(*) as n from t"}, {{"TAMSORA_KEY", " padded "}}).Out,
            "n\r\n0\r\n");

  std::filesystem::remove(Temp.Path() / "shop.db");
  const auto keyless = OnShop("exec", {"--key-env", "", "create table t (v text)"});
  ASSERT_EQ(keyless.ExitCode, 0) << keyless.Err;
  EXPECT_EQ(ReadFile(Temp.Path() / "shop.db").substr(0, 15), "SQLite format 3");
}

// While the tool holds a key it is not dumpable: the system then gives its process files to
// root, which shows from outside when the tool runs as another user. The export waits on a pipe
// that nobody reads yet, with the key held.
TEST_F(ToolBoundaryTest, TheToolIsNotDumpableWhileItHoldsAKey) {
  if (RunProgram("/usr/bin/id", {"-u"}).Out != "0\n") GTEST_SKIP() << "needs root to run as nobody";
  CreateRows(3);
  std::filesystem::permissions(Temp.Path(), std::filesystem::perms::all);
  std::filesystem::permissions(Temp.Path() / "shop.db", std::filesystem::perms(0666));
  ASSERT_EQ(RunProgram("/usr/bin/mkfifo", {"-m", "666", Temp.File("pipe")}).ExitCode, 0);
  // Watches the tool's status file once the process runs the tool (before, it belongs to
  // setpriv) and prints its owner when that is root or when the tool has ended: nobody's while
  // the tool is dumpable, root's once it is not. Then reads the pipe, so that the export ends.
  const std::string script =
      "setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\" & tool=$!; "
      "exe=$(readlink -f \"$0\"); owner=; "
      "for i in $(seq 400); do "
      "if [ \"$(readlink /proc/$tool/exe 2>/dev/null)\" = \"$exe\" ]; then "
      "owner=$(stat -c %u /proc/$tool/status); [ \"$owner\" = 0 ] && break; "
      "elif [ -n \"$owner\" ]; then break; fi; sleep 0.01; done; "
      "echo \"owner=$owner\"; timeout 20 cat pipe > /dev/null || kill $tool; wait $tool";
  const auto run = ShellOnShop(script, "export", {"--table", "n", "--output", "pipe"});
  EXPECT_EQ(run.Out, "owner=0\n") << run.Err;
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
}

// The server provider never gets the database key as its password: it takes the password from
// libpq's own sources (here PGPASSWORD). A server that refuses the connection is a data error
// (exit 1), not a usage error.
TEST_F(ToolBoundaryTest, TheServerGetsItsOwnPasswordAndARefusedConnectionExitsOne) {
  TPostgresTestServer server;
  if (!server.BinariesFound()) GTEST_SKIP() << server.Reason();
  ASSERT_TRUE(server.Start()) << server.Reason();
  const std::string config = Temp.File("server.json");
  std::ofstream(config) << "{\"objects\": {\"pg\": {\"class\": \"TPostgresDataProvider\", "
                           "\"Host\": \""
                        << server.SocketDir() << "\", \"Database\": \"postgres\", \"User\": \""
                        << TPostgresTestServer::kPasswordUser << "\"}}}";
  const Arguments line{"query",    "--module",       TAMSORA_POSTGRES_MODULE_LIBRARY,
                       "--config", config,           "--provider",
                       "pg",       "select 1 as one"};
  const std::string password = TPostgresTestServer::kPassword;
  const struct {
    std::map<std::string, std::string> Environment;
    int ExitCode;
    std::string Out;
  } cases[] = {
      {{{"TAMSORA_KEY", password}, {"PGPASSFILE", "/nonexistent"}}, 1, ""},
      {{{"PGPASSWORD", "wrong"}, {"PGPASSFILE", "/nonexistent"}}, 1, ""},
      {{{"PGPASSWORD", password}, {"PGPASSFILE", "/nonexistent"}}, 0, "one\r\n1\r\n"},
  };
  for (const auto& entry : cases) {
    const auto run = Tool(line, entry.Environment);
    const std::string given = entry.Environment.begin()->first;
    EXPECT_EQ(run.ExitCode, entry.ExitCode) << given << ": " << run.Err;
    EXPECT_EQ(run.Out, entry.Out) << given;
    EXPECT_EQ(run.Err.find(password), std::string::npos) << given << ": " << run.Err;
    EXPECT_EQ(run.Err.empty(), entry.ExitCode == 0) << given << ": " << run.Err;
  }
}

}  // namespace
}  // namespace tamsora::test
