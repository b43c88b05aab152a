// A second process for the tests of the named platform objects. It reads one command per line
// from standard input and answers each with one line on standard output:
//   event NAME        open the named event                       -> "ok" | "error <why>"
//   set | reset       on the event                               -> "ok"
//   wait MS           wait for the event                         -> "signalled" | "timeout"
//   memory NAME SIZE  open the named shared memory               -> "ok" | "error <why>"
//   store VALUE       write the first 32-bit word of the memory  -> "ok"
//   load              read it                                    -> the value in decimal
//   close             close the event and the memory             -> "ok"
//   token             take a connection token and keep it        -> its value in decimal
// It ends at end of input.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/connection_token.h"
#include "platform/named_event.h"
#include "platform/named_shared_memory.h"

namespace {

using tamsora::platform::TConnectionToken;
using tamsora::platform::TNamedEvent;
using tamsora::platform::TNamedSharedMemory;
using tamsora::platform::TWaitResult;

std::atomic_ref<std::uint32_t> FirstWord(TNamedSharedMemory& memory) {
  return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(memory.Data()));
}

}  // namespace

int main() {
  TNamedEvent event;
  TNamedSharedMemory memory;
  std::vector<TConnectionToken> tokens;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string answer = "ok";
    if (command == "event") {
      std::string name;
      words >> name;
      event = TNamedEvent::CreateOrOpen(name);
      if (!event.IsOpen()) answer = "error " + event.Error();
    } else if (command == "set") {
      event.Set();
    } else if (command == "reset") {
      event.Reset();
    } else if (command == "wait") {
      std::uint32_t milliseconds = 0;
      words >> milliseconds;
      answer = event.Wait(milliseconds) == TWaitResult::Signalled ? "signalled" : "timeout";
    } else if (command == "memory") {
      std::string name;
      std::size_t size = 0;
      words >> name >> size;
      memory = TNamedSharedMemory::CreateOrOpen(name, size);
      if (!memory.IsOpen()) answer = "error " + memory.Error();
    } else if (command == "store") {
      std::uint32_t value = 0;
      words >> value;
      FirstWord(memory).store(value);
    } else if (command == "load") {
      answer = std::to_string(FirstWord(memory).load());
    } else if (command == "token") {
      tokens.push_back(TConnectionToken::Acquire());
      answer = std::to_string(tokens.back().Value());
    } else if (command == "close") {
      event.Close();
      memory.Close();
    } else {
      answer = "error unknown command " + command;
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
