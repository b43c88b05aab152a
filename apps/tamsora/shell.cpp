#include "shell.h"

#include <array>
#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv_import.h"
#include "database_file_start.h"
#include "line_input.h"
#include "output_file_stream.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "readable_message.h"
#include "result_output.h"
#include "runtime/sql_statements.h"
#include "shell_history.h"
#include "sql_script.h"
#include "statement_input.h"
#include "tamsora/sql_dialect.h"
#include "tamsora/version.h"

namespace tamsora::tool {

namespace {

constexpr const char* kHelp =
    ".tables              the tables and views\n"
    ".schema [TABLE]      the statements that make the tables and indexes (of TABLE)\n"
    ".indexes             the indexes\n"
    ".mode MODE           output: table, csv, tsv, json, xml or line\n"
    ".headers on|off      a header line with the column names\n"
    ".nullvalue TEXT      the text shown for NULL\n"
    ".timer on|off        the time each statement takes\n"
    ".read FILE           run the statements of FILE\n"
    ".import FILE TABLE   insert the rows of the CSV FILE (header line first) into TABLE\n"
    ".export FILE         write all output that follows to FILE (\".export\" alone: back to the "
    "screen)\n"
    ".once FILE           write the output of the next statement to FILE\n"
    ".help                this list\n"
    ".quit                end the session\n"
    "Statements end with \";\" and may span lines.\n";

// The words of a dot command: blanks apart, "..." or '...' keep blanks in one.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    std::string word;
    if (line[at] == '"' || line[at] == '\'') {
      const char quote = line[at++];
      while (at < line.size() && line[at] != quote) word += line[at++];
      ++at;
    } else {
      while (at < line.size() && line[at] != ' ' && line[at] != '\t') word += line[at++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// One session: the provider's session (which outlives it), the lines it reads, the output
// style and the file that output goes to. Every statement runs through the session's Run, so a
// failure of the module is reported while the module is loaded and the session goes on.
class TShell {
 public:
  TShell(TProviderSession& session, TLineInput& input) : Session_(session), Input_(input) {
    // Asking for the dialect cannot fail.
    (void)Session_.Run([&](IDataProvider& provider) { Dialect_ = DialectOf(provider); });
  }

  void Run() {
    if (Input_.Interactive()) {
      for (const auto& entry : History_.Entries()) Input_.Remember(entry);
      if (!History_.Warning().empty()) std::cerr << "tamsora: " << History_.Warning() << "\n";
      std::cout << "tamsora " TAMSORA_VERSION_STRING
                   " shell: statements end with \";\"; "
                   ".help for more, .quit to end\n";
    }
    runtime::TSQLStatementSplitter splitter(Dialect_);
    std::vector<std::string> lines;  // of the statement being entered
    while (true) {
      const auto line = Input_.ReadLine(splitter.InStatement() ? "   ...> " : "tamsora> ");
      if (!line) break;
      // A dot command is a line of its own that begins with "." outside a statement.
      if (!splitter.InStatement() && line->rfind('.', 0) == 0) {
        Remember({*line});
        if (!DotCommand(*line)) break;
        continue;
      }
      lines.push_back(*line);
      splitter.Feed(*line);
      splitter.Feed("\n");
      if (splitter.PendingBytes() > kMaxStatementBytes) {
        Report("the statement is longer than " + std::to_string(kMaxStatementBytes) + " bytes");
        splitter = runtime::TSQLStatementSplitter(Dialect_);
        lines.clear();
        continue;
      }
      if (!splitter.InStatement()) {
        Remember(lines);
        lines.clear();
      }
      while (auto statement = splitter.TakeStatement()) {
        if (const auto failure = Statement(*statement)) Report(*failure);
      }
    }
    splitter.Finish();
    while (auto statement = splitter.TakeStatement()) {
      if (const auto failure = Statement(*statement)) Report(*failure);
    }
    EndExport();
    if (Input_.Interactive()) std::cout << "\n";
  }

 private:
  // Keeps the lines of one entry in the history, unless they may hold a secret.
  void Remember(const std::vector<std::string>& lines) {
    std::string whole;
    for (const auto& line : lines) whole += line + "\n";
    if (MayHoldSecret(whole)) return;
    for (const auto& line : lines) {
      Input_.Remember(line);
      History_.Append(line);
    }
  }

  // In the tool's words, as every other error line of the tool (ReadableMessage).
  static void Report(const std::string& message) {
    std::cerr << "Error: " << ReadableMessage(message) << "\n";
  }

  std::ostream& Out() { return Output_ ? static_cast<std::ostream&>(*Output_) : std::cout; }

  // Commits the file of .once or .export; a failure is reported.
  void EndExport() {
    if (!Output_) return;
    try {
      Output_->Commit();
    } catch (const TToolError& error) {
      Report(error.what());
    }
    Output_.reset();
    Once_ = false;
  }

  // After a statement: the file of .once is put in place when the statement succeeded, and
  // left out (no file, an old one kept) when it failed.
  void EndOnce(bool succeeded) {
    if (!Once_) return;
    if (succeeded) {
      EndExport();
      return;
    }
    Output_.reset();
    Once_ = false;
  }

  void StartExport(const std::string& file, bool once) {
    EndExport();
    if (file.empty() || file == "-") return;
    Output_ = std::make_unique<TOutputFileStream>(file, Session_.WrittenFileAccess());
    Once_ = once;
  }

  // Runs sql and writes its rows; the failure's message when it fails.
  std::optional<std::string> Statement(const std::string& sql,
                                       const std::vector<std::string>& values = {}) {
    const auto started = std::chrono::steady_clock::now();
    const auto failure = Session_.Run([&](IDataProvider& provider) {
      const std::vector<TVarRec> args = TextArguments(values);
      const InterfacePtr<IDataSet> rows = provider.OpenSQL(sql, args);
      if (rows->GetFieldCount() > 0) {
        TProgressBar progress("rows", rows->GetRecordCount(), false);
        WriteDataSet(*rows, Style_, Out(), progress);
      }
    });
    EndOnce(!failure);
    if (Timer_) {
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
      std::array<char, 32> text{};
      const auto written = std::to_chars(text.data(), text.data() + text.size(), seconds.count(),
                                         std::chars_format::fixed, 6);
      std::cout << "Run time: " << std::string(text.data(), written.ptr) << " s\n";
    }
    std::cout.flush();
    if (failure) return failure->what();
    return std::nullopt;
  }

  // The first column of every row of sql, each on a line of its own.
  void List(const std::string& sql, const std::vector<std::string>& values = {},
            const std::string& after = "") {
    const auto failure = Session_.Run([&](IDataProvider& provider) {
      const std::vector<TVarRec> args = TextArguments(values);
      const InterfacePtr<IDataSet> rows = provider.OpenSQL(sql, args);
      for (rows->First(); !rows->Eof(); rows->Next()) {
        Out() << rows->GetField(0)->GetAsString() << after << "\n";
      }
    });
    EndOnce(!failure);
    if (failure) Report(failure->what());
  }

  [[nodiscard]] bool Postgres() const { return Dialect_ == TSQLDialect::PostgreSQL; }

  void Tables() {
    if (Postgres()) {
      List(
          "select case when table_schema = current_schema() then table_name else table_schema "
          "|| '.' || table_name end from information_schema.tables where table_schema not in "
          "('pg_catalog', 'information_schema') order by 1");
    } else {
      List(
          "select name from sqlite_master where type in ('table', 'view') and name not like "
          "'sqlite\\_%' escape '\\' order by 1");
    }
  }

  void Indexes() {
    if (Postgres()) {
      List(
          "select indexname from pg_indexes where schemaname not in ('pg_catalog', "
          "'information_schema') order by 1");
    } else {
      List("select name from sqlite_master where type = 'index' order by 1");
    }
  }

  void Schema(const std::vector<std::string>& table) {
    if (!Postgres()) {
      List(std::string("select sql from sqlite_master where sql is not null") +
               (table.empty() ? "" : " and tbl_name = ?1") +
               " order by tbl_name, type <> 'table', name",
           table, ";");
      return;
    }
    const std::string own =
        "n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like "
        "'pg\\_toast%'";
    List(
        "select statement from (select c.relname as t, 0 as k, 'CREATE TABLE ' || "
        "c.oid::regclass::text || ' (' || string_agg(quote_ident(a.attname) || ' ' || "
        "format_type(a.atttypid, a.atttypmod) || case when a.attnotnull then ' NOT NULL' else "
        "'' end, ', ' order by a.attnum) || ')' as statement from pg_class c join pg_namespace n "
        "on n.oid = c.relnamespace join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 "
        "and not a.attisdropped where c.relkind in ('r', 'p') and " +
            own + (table.empty() ? "" : " and c.relname = $1") +
            " group by c.oid, c.relname union all select c.relname, 1, "
            "pg_get_indexdef(i.indexrelid) from pg_index i join pg_class c on c.oid = "
            "i.indrelid join pg_namespace n on n.oid = c.relnamespace where " +
            own + (table.empty() ? "" : " and c.relname = $1") + ") s order by t, k, statement",
        table, ";");
  }

  void Read(const std::string& file) {
    const std::string text = ScriptFileText(file);
    std::vector<std::string> statements;
    const auto failure = Session_.Run(
        [&](IDataProvider& provider) { statements = ScriptStatements(provider, text); });
    if (failure) throw *failure;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      if (const auto failed = Statement(statements[i])) {
        const TToolError failure = StatementFailure(statements[i], i + 1, *failed);
        throw TToolError(failure.ExitCode(), file + ": " + failure.what());
      }
    }
  }

  void Import(const std::string& file, const std::string& table) {
    std::int64_t rows = 0;
    const auto failure = Session_.Run([&](IDataProvider& provider) {
      rows = ImportCsv(provider, {.InputFile = file,
                                  .Table = table,
                                  .Create = false,
                                  .NullText = std::nullopt,
                                  .Quiet = true});
    });
    if (failure) throw *failure;
    std::cout << rows << (rows == 1 ? " row" : " rows") << " imported\n";
  }

  static bool OnOff(const std::vector<std::string>& words) {
    if (words.size() == 2 && (words[1] == "on" || words[1] == "off")) return words[1] == "on";
    throw TToolError(kExitUsageError, words[0] + " takes on or off");
  }

  // Runs a dot command; false for .quit.
  bool DotCommand(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    const std::string& name = words[0];
    const auto arguments = [&](std::size_t least, std::size_t most) {
      if (words.size() - 1 < least || words.size() - 1 > most) {
        throw TToolError(kExitUsageError, "wrong arguments for " + name + " (see .help)");
      }
    };
    try {
      if (name == ".quit" || name == ".exit") return false;
      if (name == ".help") {
        std::cout << kHelp;
      } else if (name == ".tables") {
        arguments(0, 0);
        Tables();
      } else if (name == ".indexes") {
        arguments(0, 0);
        Indexes();
      } else if (name == ".schema") {
        arguments(0, 1);
        Schema({words.begin() + 1, words.end()});
      } else if (name == ".mode") {
        arguments(1, 1);
        const auto format = ParseOutputFormat(words[1]);
        if (!format) {
          throw TToolError(kExitUsageError, "unknown mode \"" + words[1] + "\" (see .help)");
        }
        Style_.Format = *format;
      } else if (name == ".headers") {
        Style_.Header = OnOff(words);
      } else if (name == ".nullvalue") {
        arguments(1, 1);
        Style_.NullText = words[1];
      } else if (name == ".timer") {
        Timer_ = OnOff(words);
      } else if (name == ".read") {
        arguments(1, 1);
        Read(words[1]);
      } else if (name == ".import") {
        arguments(2, 2);
        Import(words[1], words[2]);
      } else if (name == ".export") {
        arguments(0, 1);
        StartExport(words.size() > 1 ? words[1] : "", false);
      } else if (name == ".once") {
        arguments(1, 1);
        StartExport(words[1], true);
      } else {
        throw TToolError(kExitUsageError, "unknown command \"" + name + "\" (see .help)");
      }
    } catch (const TToolError& error) {
      Report(error.what());
    }
    return true;
  }

  TProviderSession& Session_;
  TLineInput& Input_;
  TShellHistory History_;
  TSQLDialect Dialect_ = TSQLDialect::SQLite;
  TOutputStyle Style_;
  bool Timer_ = false;
  std::unique_ptr<TOutputFileStream> Output_;
  bool Once_ = false;
};

struct TShellOptions {
  TProviderOptions Provider;
  std::vector<std::string> Arguments;
};

}  // namespace

bool WithoutSQL(const TProviderOptions& options, const std::vector<std::string>& arguments) {
  return arguments.size() <= (options.ConfigFile.empty() ? 1U : 0U);
}

bool StandardInputIsTerminal() { return platform::IsTerminal(platform::TStandardStream::Input); }

int RunShell(TProviderOptions options, std::vector<std::string> arguments) {
  TakeDatabaseFile(options, arguments, "");
  if (!arguments.empty()) throw TToolError(kExitUsageError, "shell takes no SQL");
  TLineInput input(StandardInputIsTerminal());
  TProviderSession session(options);
  TShell(session, input).Run();
  return kExitOk;
}

void AddShellCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TShellOptions>();
  CLI::App* command =
      tool.add_subcommand("shell", "Work on a provider interactively: statements and dot commands");
  AddProviderOrDatabaseFileOptions(*command, options->Provider);
  command
      ->add_option("database", options->Arguments,
                   "[FILE.db] without --config, FILE.db is the database")
      ->expected(0, 1);
  command->callback(
      [options, &exitCode] { exitCode = RunShell(options->Provider, options->Arguments); });
}

}  // namespace tamsora::tool
