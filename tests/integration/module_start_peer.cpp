// A host process of the many-processes start-up test (module_start_test.cpp): started with the
// module's path, it answers "ready" once it runs, waits for the line "go" on its standard input
// (the parent sends it to every peer together), then makes its host, loads the module and
// answers "registrations N" with the number of registrations the module made.
#include <cstdio>
#include <iostream>
#include <string>

#include "tamsora/hostkit/host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: module_start_peer MODULE\n");
    return 2;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") return 2;
  try {
    tamsora::hostkit::THost host;
    host.LoadModule(argv[1]);
    std::cout << "registrations " << host.Registry().GetRegistrationCount() << std::endl;
    host.UnloadModule();
  } catch (const std::exception& error) {
    std::cout << "error " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
