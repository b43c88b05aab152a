// tamsora query: runs one query on a configured provider and writes its rows.
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "commands.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "provider_session.h"
#include "result_output.h"
#include "statement_input.h"

namespace tamsora::tool {

namespace {

struct TQueryOptions {
  TProviderOptions Provider;
  std::string SQL;
  std::string Format;
  std::int32_t Limit = -1;
  std::int32_t Offset = 0;
  bool Quiet = false;
};

TOutputFormat ChosenFormat(const std::string& name) {
  if (name.empty()) {
    return platform::IsTerminal(platform::TStandardStream::Output) ? TOutputFormat::Table
                                                                   : TOutputFormat::Csv;
  }
  return *ParseOutputFormat(name);  // the option's check admits only known names
}

int RunQuery(const TQueryOptions& options) {
  const TOutputFormat format = ChosenFormat(options.Format);
  const std::string sql = StatementText(options.SQL);
  std::optional<TToolError> failure;
  {
    TProviderSession session(options.Provider);
    failure = session.Run([&](IDataProvider& provider) {
      const bool paged = options.Limit >= 0 || options.Offset > 0;
      InterfacePtr<IDataSet> rows =
          paged ? provider.OpenSQL(sql, options.Offset, options.Limit) : provider.OpenSQL(sql);
      TProgressBar progress("rows", rows->GetRecordCount(),
                            TProgressBar::ShouldShow(options.Quiet));
      WriteDataSet(*rows, format, std::cout, progress);
    });
  }
  if (failure) throw *failure;
  std::cout.flush();
  if (!std::cout) throw TToolError(kExitDataError, "cannot write the result to standard output");
  return kExitOk;
}

}  // namespace

void AddQueryCommand(CLI::App& tool, int& exitCode) {
  auto options = std::make_shared<TQueryOptions>();
  CLI::App* command = tool.add_subcommand("query", "Run a query on a provider and print its rows");
  AddProviderOptions(*command, options->Provider);
  command->add_option("sql", options->SQL, "the query (\"-\": read it from standard input)")
      ->required();
  command
      ->add_option("-f,--format", options->Format,
                   "output format (default: table on a terminal, csv otherwise)")
      ->check(CLI::IsMember(OutputFormatNames()));
  command->add_option("--limit", options->Limit, "at most this many rows")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--offset", options->Offset, "skip this many rows first")
      ->check(CLI::NonNegativeNumber);
  command->add_flag("-q,--quiet", options->Quiet, "no progress on stderr");
  command->callback([options, &exitCode] { exitCode = RunQuery(*options); });
}

}  // namespace tamsora::tool
