// Quick start: a host loads the data-persistence module, configures a SQLite provider from
// quickstart.json, creates an encrypted database, writes and queries it, and prints the rows.
//
//   quickstart [directory]      the database goes to directory/quickstart.db (default: a
//                               directory under the system's temporary directory)
//
// The key: the environment variable TAMSORA_QUICKSTART_KEY when it is set; otherwise a random
// key made for this run only. No key is built into the program or its configuration file, and
// the key is never printed. The provider's log calls are written to standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "tamsora/data_provider.h"
#include "tamsora/exceptions.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/object.h"

namespace {

std::string DatabaseKey() {
  if (const char* configured = std::getenv("TAMSORA_QUICKSTART_KEY");
      configured != nullptr && *configured != '\0') {
    return configured;
  }
  std::random_device random;
  std::string key;
  for (int i = 0; i < 32; ++i) key += "0123456789abcdef"[random() % 16];
  std::cout << "TAMSORA_QUICKSTART_KEY is not set: this run uses a random key.\n";
  return key;
}

bool StartsWithPlainHeader(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[16] = {};
  in.read(header, 15);
  return std::string(header) == "SQLite format 3";
}

int Run(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  const std::filesystem::path database = directory / "quickstart.db";
  std::filesystem::remove(database);

  // The application directory is where the configured relative DataBaseFile resolves.
  tamsora::hostkit::THost host({.AppName = "Quickstart", .AppPath = directory.string() + "/"});
  host.LoadModule(TAMSORA_MODULE_FILE);
  host.Registry().SetObject("log", tamsora::InterfacePtr<tamsora::IInterface>(
                                       tamsora::hostkit::TStreamDBLog::Create(std::cout)));
  host.LoadConfigurationFile(TAMSORA_QUICKSTART_CONFIG);

  // The key is set by name, like every other property, but never written to a file.
  tamsora::SetPropValue(*host.GetObjectOf("provider"), "Password", tamsora::Variant(DatabaseKey()));
  auto provider = host.GetObject<tamsora::IDataProvider>("provider");

  provider->SetActive(true);
  provider->ExecSQL(
      "create table product (id integer primary key, name text, price real, stock integer)");
  provider->BeginTransaction();
  provider->ExecSQL("insert into product values (1, 'Tea', 3.5, 120)");
  provider->ExecSQL("insert into product values (2, 'Coffee', 7.25, 80)");
  provider->ExecSQL("insert into product values (3, 'Cocoa', 4.8, 4294967297)");
  provider->CommitTransaction();

  auto rows = provider->OpenSQL("select id, name, price, stock from product order by id");
  std::cout << "\n";
  for (std::int32_t i = 0; i < rows->GetFieldCount(); ++i) {
    std::printf("%-10s", rows->GetField(i)->GetFieldName().c_str());
  }
  std::cout << "\n";
  for (rows->First(); !rows->Eof(); rows->Next()) {
    for (std::int32_t i = 0; i < rows->GetFieldCount(); ++i) {
      std::printf("%-10s", rows->GetField(i)->GetAsString().c_str());
    }
    std::cout << "\n";
  }
  provider->SetActive(false);

  // Opened again with the same key, the file reads back.
  provider->SetActive(true);
  const std::int32_t count =
      provider->OpenSQL("select count(*) from product")->GetField(0)->GetAsInteger();
  provider->SetActive(false);
  std::cout << "\nreopened with the key: " << count << " rows\n";

  std::cout << database.string() << ": "
            << (StartsWithPlainHeader(database) ? "NOT encrypted" : "encrypted on disk") << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path directory =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() / "tamsora_quickstart";
  try {
    return Run(directory);
  } catch (const std::exception& error) {
    std::cerr << "quickstart: " << error.what() << "\n";
    return 1;
  }
}
