// A host written from the contract alone (include/tamsora/ and docs/hosting.md): no host
// framework, only the contract headers, the class library and the system's own calls. It
// publishes the two host-link objects, keeps the lock the contract asks for, loads the module,
// creates a provider from the class the module registered, writes and reads an encrypted
// database, unloads the module and checks that its objects were left as it made them.
//
//   minimal_host MODULE SQLITE_LIBRARY DATABASE [shared|exclusive|none] [KEY]
//
// The last-but-one argument is the lock the host keeps on its objects while the module is
// loaded (shared by default); "none" breaks the contract on purpose: the module must then
// leave the objects alone and load unlinked. The key comes from the environment variable
// MINIMAL_HOST_KEY (an encrypted database is opened only when it is set). Prints one line per
// step; exits 0 when every check held, 1 otherwise. Single-threaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tamsora/data_provider.h"
#include "tamsora/exceptions.h"
#include "tamsora/host_link.h"
#include "tamsora/object.h"

// Blocks crossing the boundary are tagged (tamsora/tagged_allocation.h); this host's operators
// use the C allocator.
#define TAMSORA_TAGGED_MAKER() nullptr
#define TAMSORA_DEFINE_TAGGED_OPERATORS
#include "tamsora/tagged_allocation.h"

namespace {

using namespace tamsora;

// The registry: records what the module registers; the slots the module never calls answer
// "nothing".
class TRegistry final : public IHostClassRegistry {
 public:
  struct TEntry {
    TClassRef Class;
    TObjectConstructor Constructor;
  };
  std::vector<TEntry> Classes;

  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (iid == IHostClassRegistry::IID || iid == IInterface::IID) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return ++Refs; }
  std::int32_t Release() override { return --Refs; }  // lives as long as the host
  std::int32_t GetClassCount() override { return static_cast<std::int32_t>(Classes.size()); }
  TClassRef GetClassByIndex(std::int32_t) override { return nullptr; }
  TClassRef FindClass(const std::string&) override { return nullptr; }
  TObjectConstructor FindConstructor(const std::string&) override { return nullptr; }
  bool IsClassRegistered(const std::string&) override { return false; }
  bool UnregisterClass(const std::string&) override { return false; }
  std::int32_t GetInterfaceNameCount() override { return 0; }
  std::string GetInterfaceNameByIndex(std::int32_t) override { return {}; }
  TClassRef FindClassForInterface(const std::string&) override { return nullptr; }
  bool UnregisterClassForInterface(const std::string&) override { return false; }
  bool CreateObject(const std::string&, const TGUID&, InterfacePtr<IInterface>& obj) override {
    obj.Reset();
    return false;
  }
  bool CreateObjectForInterface(const std::string&, const TGUID&,
                                InterfacePtr<IInterface>& obj) override {
    obj.Reset();
    return false;
  }
  std::int32_t GetObjectIDCount() override { return 0; }
  std::string GetObjectIDByIndex(std::int32_t) override { return {}; }
  bool HasObjectID(const std::string&) override { return false; }
  std::string GetClassNameOfID(const std::string&) override { return {}; }
  bool IsObjectCreated(const std::string&) override { return false; }
  bool ReleaseObject(const std::string&) override { return false; }
  void ReleaseAllObjects() override {}
  void LoadConfiguration(const std::string&) override {}
  void LoadConfigurationFile(const std::string&) override {}
  std::string GetConfigurationFileName() override { return {}; }
  void ClearConfiguration() override {}
  void GetObjectByID(const std::string&, const TGUID&, InterfacePtr<IInterface>& obj) override {
    obj.Reset();
  }
  InterfacePtr<IInterface> GetObjectByIDOrFail(const std::string& id, const TGUID&) override {
    throw XQException("no object " + id);
  }
  bool CreateConfiguredObject(const std::string&, const TGUID&,
                              InterfacePtr<IInterface>& obj) override {
    obj.Reset();
    return false;
  }
  void SetObject(const std::string&, InterfacePtr<IInterface>) override {}
  std::int32_t GetRegistrationCount() override { return GetClassCount(); }
  std::int32_t GetRegistrationKind(std::int32_t) override { return 0; }
  TClassRef GetRegistrationClass(std::int32_t) override { return nullptr; }
  std::string GetRegistrationInterfaceName(std::int32_t) override { return {}; }
  bool GetRegistrationFlag(std::int32_t) override { return false; }
  std::int32_t GetRegistrationValue(std::int32_t) override { return 0; }
  void RegisterClass(TClassRef classRef, TObjectConstructor constructor) override {
    Classes.push_back({classRef, constructor});
  }
  std::string GetLastError() override { return {}; }
  void UnregisterAll() override { Classes.clear(); }
  void RegisterClassForInterface(TClassRef classRef, TObjectConstructor constructor,
                                 const std::string&, bool, std::int32_t) override {
    Classes.push_back({classRef, constructor});
  }

  std::atomic<std::int32_t> Refs{1};
};

class TApplication final : public IHostApplication {
 public:
  explicit TApplication(TRegistry& registry) : Registry_(registry) {}
  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (iid == IHostApplication::IID || iid == IInterface::IID) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return ++Refs; }
  std::int32_t Release() override { return --Refs; }
  std::string GetAppName() override { return "minimal host"; }
  std::string GetExeName() override { return "minimal_host"; }
  std::uint32_t GetProcessID() override { return static_cast<std::uint32_t>(::getpid()); }
  std::string GetConfigFileName() override { return {}; }
  std::string GetAppPath() override { return "./"; }
  InterfacePtr<IHostClassRegistry> GetClassRegistry() override {
    return InterfacePtr<IHostClassRegistry>(&Registry_);
  }
  InterfacePtr<IInterface> GetAuxiliaryInterface() override { return nullptr; }

  std::atomic<std::int32_t> Refs{1};

 private:
  TRegistry& Registry_;
};

TRegistry Registry;
TApplication Application(Registry);
THostEnvironmentRecord Environment{};
THostLinkRecord LinkRecord{};
int UnloadCalls = 0;

void* HostEntry(std::int32_t code) {
  return code == kHostEnvironmentRecordCode ? &Environment : nullptr;  // no memory record
}

// One host-link object: a file in this user's directory of named objects, created for this
// user only, one address in its first word, kept open (and locked) until the module is gone.
struct TPublished {
  std::string Name;
  int Descriptor = -1;
  std::string File() const { return NamedObjectDirectory(::geteuid()) + "/" + Name; }
};

// This user's directory of named objects, made 0700 when missing; false unless it is, opened
// without following a symlink, a directory of this user that nobody else may write.
bool ObjectDirectoryIsPrivate() {
  const std::string directory = NamedObjectDirectory(::geteuid());
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info {};
  const bool isPrivate = ::fstat(descriptor, &info) == 0 && info.st_uid == ::geteuid() &&
                         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  ::close(descriptor);
  return isPrivate;
}

bool Publish(TPublished& object, const void* address, int lock) {
  const std::string file = object.File();
  ::unlink(file.c_str());  // a leftover of an earlier process with this identifier
  object.Descriptor =
      ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (object.Descriptor < 0 || ::ftruncate(object.Descriptor, kHostMappingSize) != 0) return false;
  void* view =
      ::mmap(nullptr, kHostMappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, object.Descriptor, 0);
  if (view == MAP_FAILED) return false;
  std::memcpy(view, &address, sizeof address);
  ::munmap(view, kHostMappingSize);
  return lock == 0 || ::flock(object.Descriptor, lock) == 0;
}

// Still under its name, with its size and its address unchanged.
bool Intact(const TPublished& object, const void* address) {
  struct stat info {};
  if (::fstat(object.Descriptor, &info) != 0 || info.st_nlink == 0) return false;
  if (static_cast<std::size_t>(info.st_size) != kHostMappingSize) return false;
  const void* stored = nullptr;
  return ::pread(object.Descriptor, &stored, sizeof stored, 0) == sizeof stored &&
         stored == address;
}

bool UseProvider(const TRegistry::TEntry& entry, const std::string& library,
                 const std::string& database) {
  TObject* object = entry.Constructor();
  void* raw = nullptr;
  if (entry.Class->QueryObject(object, IDataProvider::IID, &raw) != S_OK) return false;
  auto provider = InterfacePtr<IDataProvider>::Adopt(static_cast<IDataProvider*>(raw));
  SetPropValue(*object, "LibName", Variant(library));
  SetPropValue(*object, "DataBaseFile", Variant(database));
  if (const char* key = std::getenv("MINIMAL_HOST_KEY")) {
    SetPropValue(*object, "Password", Variant(std::string(key)));
  }
  provider->SetActive(true);
  provider->ExecSQL("create table if not exists note (id integer primary key, body text)");
  provider->ExecSQL("insert into note (body) values ('written by a minimal host')");
  auto rows = provider->OpenSQL("select count(*) as notes from note");
  std::cout << "notes: " << rows->FieldByName("notes")->GetAsString() << "\n";
  provider->SetActive(false);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: minimal_host MODULE SQLITE_LIBRARY DATABASE [shared|exclusive|none]\n";
    return 2;
  }
  const std::string mode = argc > 4 ? argv[4] : "shared";
  const int lock = mode == "exclusive" ? LOCK_EX : mode == "none" ? 0 : LOCK_SH;
  // A load that waits for ever is a failure of the module: end the process instead.
  ::alarm(30);

  Environment.UnloadCallback = [](TModuleHandle) { ++UnloadCalls; };
  Environment.Application = &Application;
  LinkRecord.HostEntry = &HostEntry;
  const auto pid = static_cast<std::uint32_t>(::getpid());
  TPublished link{HostLinkMappingName(pid)};
  TPublished fast{FastRoutineMappingName(pid)};
  const TFastRoutineTable* noTable = nullptr;
  if (!ObjectDirectoryIsPrivate() || !Publish(link, &LinkRecord, lock) ||
      !Publish(fast, noTable, lock)) {
    std::cerr << "cannot publish the host link: " << std::strerror(errno) << "\n";
    return 1;
  }

  bool ok = true;
  void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::cerr << "cannot load the module: " << ::dlerror() << "\n";
    return 1;
  }
  std::cout << "loaded; classes registered: " << Registry.Classes.size() << "\n";
  const bool intact = Intact(link, &LinkRecord) && Intact(fast, noTable);
  std::cout << "host-link objects " << (intact ? "intact" : "CHANGED") << "\n";
  ok = ok && intact;
  try {
    for (const auto& entry : Registry.Classes) {
      if (entry.Class->Info->Name() == "TSQLiteDataProvider")
        ok = UseProvider(entry, argv[2], argv[3]) && ok;
    }
  } catch (const Exception& error) {
    std::cout << "module error: " << error.what() << "\n";
    ok = false;
  }
  ::dlclose(module);
  std::cout << "unloaded; unload callbacks: " << UnloadCalls << "\n";
  ok = ok && Intact(link, &LinkRecord) && Intact(fast, noTable);
  for (const TPublished* object : {&link, &fast}) {
    ::unlink(object->File().c_str());
    ::close(object->Descriptor);
  }
  return ok ? 0 : 1;
}
