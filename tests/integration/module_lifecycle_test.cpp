// The module's start-up and shut-down seen from real host processes: each scenario loads the
// real module library once in a child process of its own (ModuleScenario.*), and the parent
// test (ModuleLifecycle.*) checks that the child passed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/named_shared_memory.h"
#include "platform/process_info.h"
#include "scenario_support.h"
#include "support/test_support.h"
#include "tamsora/data_provider.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/object.h"
#include "tamsora/tagged_allocation.h"

namespace tamsora::test {
namespace {

using hostkit::GeneralMemoryManager;
using hostkit::MemoryCountsOf;
using hostkit::ModuleMemoryManager;
using hostkit::THost;
using hostkit::THostOptions;

// Only the address of this function matters to the scenarios, which compare it with
// std::get_terminate(). A terminate handler may not return, hence the abort.
void HostExceptionHandler() { std::abort(); }

// The managers' counts are read before and after an action and compared, so a scenario learns
// which manager served the module without knowing how many blocks it asks for.
std::uint64_t GeneralAllocations() { return MemoryCountsOf(GeneralMemoryManager()).Allocations; }
std::uint64_t ModuleAllocations() { return MemoryCountsOf(ModuleMemoryManager()).Allocations; }

// The system file behind a named shared-memory object.
std::string SharedMemoryFile(const std::string& name) {
  return platform::SharedMemoryObjectPath(name);
}

// Returns the program's exit result, or -1 if it did not start. Output is read until ReadLine has
// no more to give, and only then is the child waited for; with a null output the lines are still
// read but dropped.
int RunTool(const std::string& program, const std::vector<std::string>& arguments,
            std::string* output = nullptr) {
  platform::TChildProcess tool = platform::TChildProcess::Start(program, arguments);
  if (!tool.IsRunning()) return -1;
  while (auto line = tool.ReadLine(30000)) {
    // The newline is added per line read, so a program that prints nothing leaves the string
    // empty, which ExportsNoSymbolOfItsOwn relies on.
    if (output != nullptr) *output += *line + "\n";
  }
  return tool.Wait();
}

// ---- scenarios (children) --------------------------------------------------------------------

TAMSORA_SCENARIO(ModuleScenario, NoMapping) {
  THostOptions options;
  options.CreateMappings = false;
  THost host(options);
  // Taken after the host is built, so that the host's own allocations do not count as the
  // module's.
  const std::uint64_t before = GeneralAllocations();
  host.LoadModule(kModuleLibrary);
  EXPECT_EQ(host.Registry().GetRegistrationCount(), 0);
  EXPECT_EQ(GeneralAllocations(), before) << "the module adopted a manager without a host link";
  host.UnloadModule();
  // Without the host link there is no unload call either; compare HostWithoutApplication, where
  // the link exists and exactly one is expected.
  EXPECT_TRUE(host.UnloadCalls().empty());
}

// The host-link mapping made untrustworthy before the module loads: group- or other-writable,
// or owned by another user.
TAMSORA_SCENARIO(ModuleScenario, UntrustedMapping) {
  // The host has to exist first, because the file changed below belongs to the mapping it creates,
  // named after this process's ID.
  THost host;
  const std::string file = SharedMemoryFile(HostLinkMappingName(platform::CurrentProcessId()));
  const std::string variant = ScenarioArgument("variant");
  if (variant == "group-writable") {
    std::filesystem::permissions(file, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
  } else if (variant == "other-writable") {
    std::filesystem::permissions(file, std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
  } else {
    // Stops on an unknown or missing variant, which would otherwise be run as the ownership case.
    ASSERT_EQ(variant, "other-owner");
    // Giving a file to another user needs privileges. The assertion ends the scenario if chown
    // fails, since the mapping would then still be acceptable and the checks below would test
    // nothing.
    ASSERT_EQ(RunTool("/bin/chown", {"65534", file}), 0) << "chown needs root";
  }
  const std::uint64_t before = GeneralAllocations();
  host.LoadModule(kModuleLibrary);
  EXPECT_EQ(host.Registry().GetRegistrationCount(), 0);
  EXPECT_EQ(GeneralAllocations(), before);
  host.UnloadModule();
  EXPECT_TRUE(host.UnloadCalls().empty());
}

// Another user planted objects under this process's host-link names where POSIX objects live
// (/dev/shm/NAME, for a process identifier yet to come): the host makes its own objects in its
// user's directory, and the module links to them, never to the planted ones.
TAMSORA_SCENARIO(ModuleScenario, PlantedObjectsOfAnotherUser) {
  const std::uint32_t pid = platform::CurrentProcessId();
  std::vector<std::string> planted;
  for (const std::string& name : {HostLinkMappingName(pid), FastRoutineMappingName(pid)}) {
    planted.push_back("/dev/shm/" + name);
    std::ofstream(planted.back(), std::ios::binary) << std::string(kHostMappingSize, '\x7f');
    std::filesystem::permissions(planted.back(), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_write);
    ASSERT_EQ(RunTool("/bin/chown", {"65534", planted.back()}), 0) << "chown needs root";
  }
  {
    THost host;
    host.LoadModule(kModuleLibrary);
    EXPECT_EQ(host.Registry().GetRegistrationCount(), 5);
    host.UnloadModule();
    EXPECT_EQ(host.UnloadCalls().size(), 1U);
  }
  for (const std::string& file : planted) {
    std::ifstream content(file, std::ios::binary);
    std::stringstream bytes;
    bytes << content.rdbuf();
    EXPECT_EQ(bytes.str(), std::string(kHostMappingSize, '\x7f')) << file;
    std::filesystem::remove(file);
  }
}

// The link is present but offers no application. The module is expected to take the memory manager
// all the same, yet to install no terminate handler and register nothing, although the options
// name a handler.
TAMSORA_SCENARIO(ModuleScenario, HostWithoutApplication) {
  THostOptions options;
  options.PublishApplication = false;
  options.ExceptionHandler = &HostExceptionHandler;
  THost host(options);
  const std::uint64_t before = GeneralAllocations();
  host.LoadModule(kModuleLibrary);
  EXPECT_NE(std::get_terminate(), &HostExceptionHandler);
  EXPECT_EQ(host.Registry().GetRegistrationCount(), 0);
  EXPECT_EQ(host.ApplicationRefs(), 0);
  EXPECT_GT(GeneralAllocations(), before) << "the host link still gives the memory manager";
  host.UnloadModule();
  // The unload call depends on the link, not on registrations: it comes once even though nothing
  // was registered.
  ASSERT_EQ(host.UnloadCalls().size(), 1U);
}

// Run twice by the parent. With "own" the host's function answers with the module-specific
// manager, which must then serve the module alone; with "nil" it answers null and the general
// manager must take over. Checking both counters each time shows that the managers are not mixed.
TAMSORA_SCENARIO(ModuleScenario, ModuleMemoryFunction) {
  const bool answersNil = ScenarioArgument("module-manager") == "nil";
  THostOptions options;
  options.PublishModuleMemoryFunction = true;
  options.ModuleManager = answersNil ? nullptr : &ModuleMemoryManager();
  THost host(options);
  const std::uint64_t generalBefore = GeneralAllocations();
  const std::uint64_t moduleBefore = ModuleAllocations();
  host.LoadModule(kModuleLibrary);
  // An assertion rather than an expectation, because the next line indexes the first request. That
  // request carries the module's handle, by which a host can tell modules apart.
  ASSERT_EQ(host.MemoryManagerRequests().size(), 1U);
  EXPECT_EQ(host.MemoryManagerRequests()[0], host.ModuleHandle());
  if (answersNil) {
    EXPECT_GT(GeneralAllocations(), generalBefore);
    EXPECT_EQ(ModuleAllocations(), moduleBefore);
  } else {
    EXPECT_GT(ModuleAllocations(), moduleBefore);
    EXPECT_EQ(GeneralAllocations(), generalBefore);
  }
  host.UnloadModule();
}

TAMSORA_SCENARIO(ModuleScenario, FullHost) {
  THostOptions options;
  options.ExceptionHandler = &HostExceptionHandler;
  THost host(options);
  // Kept from before the load, so that the end of the scenario can check that unloading puts this
  // same handler back.
  const std::terminate_handler handlerBefore = std::get_terminate();
  host.LoadModule(kModuleLibrary);

  // Vectors are compared element by element, so this fixes the order of registration as well as
  // the set of names. A class added to the module or moved within it needs the same change here.
  EXPECT_EQ(RegisteredNames(host), (std::vector<std::string>{
                                       "RegisterClass TDBConnection",
                                       "RegisterClass TDataControl",
                                       "ForInterface TDataSetAdapter IDataSet False 0",
                                       "RegisterClass TDBInitializer",
                                       "RegisterClass TSQLiteDataProvider",
                                   }));
  EXPECT_EQ(std::get_terminate(), &HostExceptionHandler);
  // Application, the auxiliary interface and the registry are each held once by the module.
  EXPECT_EQ(host.ApplicationRefs(), 1);
  EXPECT_EQ(host.AuxiliaryRefs(), 1);
  EXPECT_EQ(host.RegistryRefs(), 1);

  {
    // The inner scope releases the provider before UnloadModule, while the code that destroys it
    // is still loaded.
    auto provider = host.CreateObject<IDataProvider>("TSQLiteDataProvider");
    // A string the module made after start-up sits in a block of the host's manager.
    const std::string& unitName = provider->GetObject()->ClassInfo().UnitName();
    // The standard library keeps short strings inside the string object itself. Such a string has
    // no block of its own, and so no maker for MakerOf to find.
    ASSERT_GT(unitName.size(), 15U) << "needs a heap block";
    const THostMemoryManager* maker = nullptr;
    ASSERT_TRUE(tagged::MakerOf(unitName.data(), maker));
    EXPECT_EQ(maker, &GeneralMemoryManager());
    // A module failure reaches the host as the contract's exception type.
    EXPECT_THROW(provider->OpenSQL("select 1"), XQException);
  }

  host.UnloadModule();
  ASSERT_EQ(host.UnloadCalls().size(), 1U);
  const hostkit::TUnloadCall& call = host.UnloadCalls()[0];
  EXPECT_NE(call.Module, nullptr);
  // The reference counts stored with the call show the order of shutdown: the module had already
  // given back the application, the auxiliary interface and the registry when the host's unload
  // function ran.
  EXPECT_EQ(call.ApplicationRefs, 0);
  EXPECT_EQ(call.AuxiliaryRefs, 0);
  EXPECT_EQ(call.RegistryRefs, 0);
  EXPECT_EQ(std::get_terminate(), handlerBefore);
  // Every block the module made through the host's manager went back to it, including those
  // its static objects released after the manager was handed back.
  const hostkit::TMemoryCounts counts = MemoryCountsOf(GeneralMemoryManager());
  // Without this, the equality below would also hold for a manager that was not used at all, as 0
  // equals 0.
  EXPECT_GT(counts.Allocations, 0U);
  EXPECT_EQ(counts.Releases, counts.Allocations);
}

// Needs the /debug switch on the child's command line, which the parent test passes. The trace is
// expected next to the module: for process 4711 its name is the library's path followed by
// "_4711.log".
TAMSORA_SCENARIO(ModuleScenario, DebugTrace) {
  const std::filesystem::path module(kModuleLibrary);
  const std::filesystem::path trace =
      module.string() + "_" + std::to_string(platform::CurrentProcessId()) + ".log";
  // Process IDs are reused, so a trace left by an earlier run could carry the same name and upset
  // the line count.
  std::filesystem::remove(trace);
  {
    THost host;
    host.LoadModule(kModuleLibrary);
    host.UnloadModule();
  }
  std::ifstream file(trace, std::ios::binary);
  ASSERT_TRUE(file) << trace;
  std::stringstream text;
  text << file.rdbuf();
  file.close();
  // Removed before the content is checked, so a failing assertion leaves no trace file behind.
  std::filesystem::remove(trace);
  std::vector<std::string> lines;
  std::string content = text.str();
  // Splits at CR LF. For "a\r\nb\r\n" the ends found are 1 and 4, the starts 0 and 3, and the
  // search from 6 ends the loop with "a" and "b". Text after the last CR LF is not collected, but
  // the failure message prints the whole content.
  for (std::size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(content.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 2U) << content;
  const std::string pid = std::to_string(platform::CurrentProcessId());
  // The same number is expected as handle and as UIThreadID, because on Linux the main thread's ID
  // equals the process ID.
  const std::regex first(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]  Process begin;Name: )"
                         R"(integration_tests; handle: )" +
                         pid + "; UIThreadID: " + pid + R"(; CommandLine: .*/debug.*;)");
  EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
  // Skips the time stamp: 23 characters of date and time, two brackets and two spaces make 27. A
  // shorter line would make substr throw.
  EXPECT_EQ(lines[1].substr(27), "<<" + std::string(48, '=') + ">>");
}

// A host that publishes only Move and StrLen: counting versions of them.
std::atomic<int> HostMoveCalls{0};
std::atomic<int> HostStrLenCalls{0};
// The source comes first here, the reverse of memmove. Overlapping ranges are allowed, and a count
// of zero returns without passing on pointers that may be null.
void CountingMove(const void* source, void* dest, std::size_t count) {
  ++HostMoveCalls;
  if (count != 0) std::memmove(dest, source, count);
}
std::size_t CountingStrLen(const char* text) {
  ++HostStrLenCalls;
  return std::strlen(text);
}

TAMSORA_SCENARIO(ModuleScenario, HostFastRoutines) {
  // The braces set every entry to null, so just the two routines assigned below are offered. The
  // table and the temporary directory are declared before the host and therefore outlive it.
  TFastRoutineTable table{};
  table.Move = &CountingMove;
  table.StrLen = &CountingStrLen;
  THostOptions options;
  options.FastRoutines = &table;
  TempDir temp;
  THost host(options);
  host.LoadModule(kModuleLibrary);
  {
    auto provider = host.CreateObject<IDataProvider>("TSQLiteDataProvider");
    TObject& object = *provider->GetObject();
    SetPropValue(object, "LibName", std::string(kSqlCipherLibrary));
    // A special-folder name whose first piece has the registry form (compared with the root
    // names through StrLen) and whose second piece is an environment variable.
    ::setenv("TAMSORA_FAST_DIR", temp.Path().c_str(), 1);
    // The pieces between the percent signs are tried in turn. The registry form yields nothing,
    // the variable yields the temporary directory, and the name becomes that directory plus
    // "/fast.db", which the exists check confirms.
    SetPropValue(object, "DataBaseFile",
                 "%HKEY_CURRENT_USER\\Nowhere@Dir|TAMSORA_FAST_DIR%/fast.db");
    provider->SetActive(true);
    auto data = provider->OpenSQL("select 1 as one, 'two' as two");
    EXPECT_EQ(data->FieldByName("two")->GetAsString(), "two");
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "fast.db"));
  }
  host.UnloadModule();
  // The module's copies and text lengths ran the host's code; the thirteen routines the host
  // left nil stayed the module's own (a nil entry taken over would have crashed the calls).
  EXPECT_GT(HostMoveCalls.load(), 0);
  EXPECT_GT(HostStrLenCalls.load(), 0);
}

// ---- parents ---------------------------------------------------------------------------------

TEST(ModuleLifecycle, LoadsWithoutHostLinkKeepingItsOwnAllocator) {
  EXPECT_TRUE(RunScenario("ModuleScenario.NoMapping"));
}

// Each variant gets a child of its own, since a scenario spoils its host's mapping before the
// module's single load.
TEST(ModuleLifecycle, IgnoresMappingThatOthersMayWriteOrOwn) {
  for (const char* variant : {"group-writable", "other-writable", "other-owner"}) {
    EXPECT_TRUE(
        RunScenario("ModuleScenario.UntrustedMapping", {std::string("--variant=") + variant}))
        << variant;
  }
}

TEST(ModuleLifecycle, ObjectsPlantedByAnotherUserNeitherStopTheHostNorAreUsed) {
  EXPECT_TRUE(RunScenario("ModuleScenario.PlantedObjectsOfAnotherUser"));
}

TEST(ModuleLifecycle, HostWithoutApplicationGetsNoHandlerAndNoRegistrations) {
  EXPECT_TRUE(RunScenario("ModuleScenario.HostWithoutApplication"));
}

TEST(ModuleLifecycle, ModuleSpecificManagerWinsAndNilFallsBackToGeneral) {
  EXPECT_TRUE(RunScenario("ModuleScenario.ModuleMemoryFunction", {"--module-manager=own"}));
  EXPECT_TRUE(RunScenario("ModuleScenario.ModuleMemoryFunction", {"--module-manager=nil"}));
}

TEST(ModuleLifecycle, RegistersInOrderAndCallsUnloadOnceAfterReleases) {
  EXPECT_TRUE(RunScenario("ModuleScenario.FullHost"));
}

TEST(ModuleLifecycle, DebugSwitchWritesStartAndSeparatorLines) {
  EXPECT_TRUE(RunScenario("ModuleScenario.DebugTrace", {"/debug"}));
}

TEST(ModuleLifecycle, PublishedFastRoutinesRunForTheModule) {
  EXPECT_TRUE(RunScenario("ModuleScenario.HostFastRoutines"));
}

// Lists the dynamic symbols the library defines; imported ones are left out. The exit code is
// asserted first, because a tool that failed could also leave the output empty.
TEST(ModuleLibrary, ExportsNoSymbolOfItsOwn) {
  std::string output;
  ASSERT_EQ(RunTool("/usr/bin/nm", {"-D", "--defined-only", kModuleLibrary}, &output), 0);
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace tamsora::test
