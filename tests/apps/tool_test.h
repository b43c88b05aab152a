// The fixture of the tool's tests: a user's directory with the shipped sample configuration and
// the tool run as a process in it, as a user runs it. Used by one thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace tamsora::test {

using Arguments = std::vector<std::string>;

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A user's directory with the shipped sample configuration (which names the library by its bare
// name, for the system loader to find) and a key in the environment.
class ToolTest : public TempDirTest {
 protected:
  void SetUp() override {
    Config = Temp.File("tour.json");
    std::ofstream(Config) << ReadFile(TAMSORA_TOUR_CONFIG);
  }

  TProgramRun Tool(Arguments arguments, std::map<std::string, std::string> environment = {},
                   const std::string& input = {}) {
    environment.try_emplace("TAMSORA_KEY", "correct horse");
    return RunProgram(TAMSORA_TOOL, arguments, environment, input);
  }
  // A provider command on the sample's provider.
  TProgramRun OnShop(const std::string& command, Arguments rest,
                     std::map<std::string, std::string> environment = {}) {
    Arguments arguments{command, "--config", Config, "--provider", "shop"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return Tool(arguments, std::move(environment));
  }
  void CreateProducts() {
    const auto run =
        OnShop("exec", {"create table product (id integer primary key, name text, price real)",
                        "insert into product values (1, 'Tea', 3.5)",
                        "insert into product values (2, 'Coffee, \"ground\"', 7.25)",
                        "insert into product values (3, 'Cocoa', 4.8)"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
  }

  // A command on the sample's data control or connection.
  TProgramRun OnCatalogue(Arguments rest, std::map<std::string, std::string> environment = {}) {
    Arguments arguments{"run", "--config", Config, "--control", "catalogue"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return Tool(arguments, std::move(environment));
  }
  TProgramRun Init(const std::string& config, const std::string& connection = "shop-connection") {
    return Tool({"init", "--config", config, "--connection", connection});
  }
  // The sample's table, filled, before the initializer added its category column.
  void CreateStockedProducts() {
    const auto run =
        OnShop("exec", {"create table product (id integer primary key, name text, price real, "
                        "stock integer)",
                        "insert into product values (1, 'Tea', 3.5, 120)",
                        "insert into product values (2, 'Coffee', 7.25, 80)",
                        "insert into product values (3, 'Cocoa', 4.8, 15)"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
  }
  // Everything the database holds: its schema and every row of product.
  std::string DatabaseContents() {
    const auto schema = OnShop("query", {"select type, name, sql from sqlite_master"});
    const auto rows = OnShop("query", {"select * from product order by id"});
    EXPECT_EQ(schema.ExitCode, 0) << schema.Err;
    EXPECT_EQ(rows.ExitCode, 0) << rows.Err;
    return schema.Out + rows.Out;
  }

  std::string Config;
};

}  // namespace tamsora::test
