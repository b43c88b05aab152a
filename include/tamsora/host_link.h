// The host link: the records a host publishes behind its shared-memory objects, the fast-routine
// table, and the two host interfaces the module calls (IHostApplication, IHostClassRegistry).
//
// A host creates, for its own process, the shared-memory object HostLinkMappingName(pid) whose
// first pointer-sized word holds the address of its THostLinkRecord, and optionally
// FastRoutineMappingName(pid) whose first word holds the address of its TFastRoutineTable. Host
// and module live in one address space, so the addresses are used directly. Every record field
// is pointer-sized and in the documented order; the static_asserts pin sizes and offsets.
// Records are written by the host before the module loads and only read afterwards, so they
// need no lock; the interfaces are called on the host's threads.
//
// Where the objects live: every named object of the module (these two, and the objects that
// coordinate the processes using one database, docs/multi-process.md) is a file in the
// directory NamedObjectDirectory(effective user id), "/dev/shm/tamsora-<uid>", so that each user
// has a namespace of their own. The first process of the user that needs it makes it (mkdir,
// mode 0700); every process uses it only when, opened without following a symlink, it is a
// directory owned by the user that neither group nor others may write, and refuses it otherwise
// with an error naming it, its owner and its mode (a directory that another user made first
// under the name stops only that one user's processes, visibly, until it is removed). A file in
// it is opened with O_NOFOLLOW | O_CLOEXEC and created with O_EXCL. Another user can therefore
// neither plant an object that a host or the module would meet, nor take a name away (the files in
// /dev/shm itself are never looked at).
//
// What a host must do with each of the two objects (docs/hosting.md shows it step by step):
//   1. Before loading the module: create the object, the file NamedObjectDirectory(euid) + "/"
//      + name (the directory made and checked as above), with mode 0600, owned by the process's
//      user, at least kHostMappingSize bytes, the record's address in its first word (a leftover
//      under the same name from a dead process is removed first).
//   2. From before the load until after the unload: keep a descriptor of the object open in the
//      host's process with an advisory flock on it, shared or exclusive (the module looks for it
//      among its own process's descriptors, which is exact however many processes start at
//      once). An object no process holds a lock on is taken for a leftover of a dead process
//      with the same identifier: the module then loads unlinked.
//   3. Keep the records valid and unchanged for as long; remove the object after the unload.
// The module opens the objects read-only, reads each address once, takes no lock and never
// waits; it never writes, resizes, re-modes or removes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tamsora/guid.h"
#include "tamsora/interface.h"

namespace tamsora {

struct TClassInfo;

// ---------------------------------------------------------------------------------------------
// Names of the shared-memory objects.

// The directory of the named objects of the user userID: "/dev/shm/tamsora-" + userID in
// decimal (user 1000: "/dev/shm/tamsora-1000").
inline std::string NamedObjectDirectory(std::uint32_t userID) {
  return "/dev/shm/tamsora-" + std::to_string(userID);
}

// prefix + the process identifier as eight upper-case hex digits, zero-padded (255 gives
// prefix + "000000FF").
inline std::string ProcessMappingName(const char* prefix, std::uint32_t processID) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name(prefix);
  for (int shift = 28; shift >= 0; shift -= 4) name += kDigits[(processID >> shift) & 0xFU];
  return name;
}
inline std::string HostLinkMappingName(std::uint32_t processID) {
  return ProcessMappingName("_TamsoraApplicationShared.", processID);
}
inline std::string FastRoutineMappingName(std::uint32_t processID) {
  return ProcessMappingName("_TamsoraFastCodeShared.", processID);
}
// Bytes a host gives each of the two mappings: one address.
inline constexpr std::size_t kHostMappingSize = sizeof(void*);

// ---------------------------------------------------------------------------------------------
// Records.

// The module's own library handle as hosts see it: the value dlopen returned for the module.
using TModuleHandle = void*;

// A memory manager: three routines, in this order. Allocate returns a block of at least size
// bytes aligned to 16 (nil when out of memory); Release frees a block of Allocate or Resize;
// Resize returns a block holding the old contents up to the smaller size (nil leaves the old
// block valid). The routines must be callable from any thread.
struct THostMemoryManager {
  void* (*Allocate)(std::size_t size);             // offset 0
  void (*Release)(void* block);                    // offset 8
  void* (*Resize)(void* block, std::size_t size);  // offset 16
};
static_assert(sizeof(THostMemoryManager) == 3 * sizeof(void*));
static_assert(offsetof(THostMemoryManager, Release) == sizeof(void*));
static_assert(offsetof(THostMemoryManager, Resize) == 2 * sizeof(void*));

// Request code 0 of HostEntry.
inline constexpr std::int32_t kHostMemoryRecordCode = 0;
struct THostMemoryRecord {
  // offset 0: the general memory manager, or nil.
  const THostMemoryManager* MemoryManager;
  // offset 8: nil, or a function returning the manager meant for the module whose library
  // handle it receives (nil: use MemoryManager).
  const THostMemoryManager* (*GetModuleMemoryManager)(TModuleHandle module);
};
static_assert(sizeof(THostMemoryRecord) == 2 * sizeof(void*));
static_assert(offsetof(THostMemoryRecord, GetModuleMemoryManager) == sizeof(void*));

struct IHostApplication;

// Request code 2 of HostEntry.
inline constexpr std::int32_t kHostEnvironmentRecordCode = 2;
struct THostEnvironmentRecord {
  // offset 0: nil, or the handler for exceptions that nothing catches: it is installed with
  // std::set_terminate while the module is loaded and may inspect std::current_exception().
  void (*ExceptionHandler)();
  // offset 8: nil, or called once with the module's library handle when the module unloads,
  // after the module has released Application, the auxiliary interface and the registry.
  void (*UnloadCallback)(TModuleHandle module);
  // offset 16: the host's main thread identifier (the module does not use it).
  std::uint64_t MainThreadID;
  // offset 24: not read.
  std::uint64_t Reserved;
  // offset 32: the host's application interface (no reference is held by the record), or nil.
  IHostApplication* Application;
};
static_assert(sizeof(THostEnvironmentRecord) == 5 * sizeof(void*));
static_assert(offsetof(THostEnvironmentRecord, UnloadCallback) == 8);
static_assert(offsetof(THostEnvironmentRecord, MainThreadID) == 16);
static_assert(offsetof(THostEnvironmentRecord, Reserved) == 24);
static_assert(offsetof(THostEnvironmentRecord, Application) == 32);

// The entry function: the record for a request code (0 or 2), nil for any other.
using THostEntry = void* (*)(std::int32_t code);

// What the host-link mapping's first word points to.
struct THostLinkRecord {
  THostEntry HostEntry;  // offset 0
};
static_assert(sizeof(THostLinkRecord) == sizeof(void*));

// ---------------------------------------------------------------------------------------------
// Fast routines: a host may publish its own versions of fifteen routines. Each must behave
// exactly as the module's own (described at each entry); positions are 1-based, 0 means none.

// Options of StringReplace.
enum TReplaceFlag : std::uint8_t { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = std::uint8_t;

struct TFastRoutineTable {
  // 0: copy count bytes from source to dest; the ranges may overlap.
  void (*Move)(const void* source, void* dest, std::size_t count);
  // 1: text with the first (rfReplaceAll: every) occurrence of oldPattern replaced by
  // newPattern, compared ignoring ASCII case with rfIgnoreCase; an empty oldPattern replaces
  // nothing.
  std::string (*StringReplace)(const std::string& text, const std::string& oldPattern,
                               const std::string& newPattern, TReplaceFlags flags);
  // 2: whether the two ranges of length bytes are equal.
  bool (*CompareMem)(const void* first, const void* second, std::size_t length);
  // 3: <0, 0 or >0 as first sorts before, with or after second, by unsigned bytes.
  std::int32_t (*CompareStr)(const std::string& first, const std::string& second);
  // 4: as CompareStr with ASCII letters folded to upper case.
  std::int32_t (*CompareText)(const std::string& first, const std::string& second);
  // 5: set count bytes at dest to value.
  void (*FillChar)(void* dest, std::size_t count, std::uint8_t value);
  // 6, 7: ASCII letters lower- / upper-cased, other bytes unchanged.
  std::string (*LowerCase)(const std::string& text);
  std::string (*UpperCase)(const std::string& text);
  // 8: position of the first occurrence of sub in text, 0 when none or sub is empty.
  std::int32_t (*Pos)(const std::string& sub, const std::string& text);
  // 9: as Pos, searching from position offset (1-based); 0 when offset < 1 or beyond the text.
  std::int32_t (*PosEx)(const std::string& sub, const std::string& text, std::int32_t offset);
  // 10: <0, 0 or >0 comparing two zero-terminated texts by unsigned bytes.
  std::int32_t (*StrComp)(const char* first, const char* second);
  // 11: copies the zero-terminated source (with its terminator) to dest; returns dest.
  char* (*StrCopy)(char* dest, const char* source);
  // 12: as StrComp with ASCII letters folded to upper case.
  std::int32_t (*StrIComp)(const char* first, const char* second);
  // 13: length of a zero-terminated text.
  std::size_t (*StrLen)(const char* text);
  // 14: the decimal (or "$"/"0x" hexadecimal) integer in text, leading blanks allowed;
  // throws EConvertError("'<text>' is not a valid integer value") otherwise.
  std::int32_t (*StrToInt)(const std::string& text);
};
inline constexpr std::size_t kFastRoutineCount = 15;
static_assert(sizeof(TFastRoutineTable) == kFastRoutineCount * sizeof(void*));
static_assert(offsetof(TFastRoutineTable, StringReplace) == 1 * sizeof(void*));
static_assert(offsetof(TFastRoutineTable, FillChar) == 5 * sizeof(void*));
static_assert(offsetof(TFastRoutineTable, PosEx) == 9 * sizeof(void*));
static_assert(offsetof(TFastRoutineTable, StrLen) == 13 * sizeof(void*));
static_assert(offsetof(TFastRoutineTable, StrToInt) == 14 * sizeof(void*));

// ---------------------------------------------------------------------------------------------
// Host interfaces.

// A class as the module hands it to the registry (alongside its parameterless constructor):
// its descriptor and the way into the interfaces of its objects. Objects that implement several
// interfaces hold several IInterface parts, so a host cannot find "the" IInterface of a TObject
// by a C++ cast; the module answers for its own classes. The record lives as long as the module
// is loaded.
struct TModuleClass {
  // Class name, parent chain, unit name, published properties and methods.
  const TClassInfo* Info;
  // For an object of this class: S_OK and a new reference in *out when it supports iid, else
  // E_NOINTERFACE and nil (always so for a class without interfaces). Never throws.
  HRESULT (*QueryObject)(TObject* object, const TGUID& iid, void** out);
};
using TClassRef = const TModuleClass*;
// A new object of the class, owned by the caller (an interfaced one is unreferenced: the first
// reference taken owns it).
using TObjectConstructor = TObject* (*)();

struct IHostClassRegistry;

// The host application. The module calls slots 7 to 9; slots 3 to 6 are the host's own.
struct IHostApplication : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{48B058DD-26A9-4DF8-BDDB-5637759ED61B}");
  virtual std::string GetAppName() = 0;         // 3: the host's display name
  virtual std::string GetExeName() = 0;         // 4: the host executable's file name
  virtual std::uint32_t GetProcessID() = 0;     // 5: the host's process identifier
  virtual std::string GetConfigFileName() = 0;  // 6: the configuration last loaded ("" none)
  virtual std::string GetAppPath() = 0;         // 7: the application directory
  virtual InterfacePtr<IHostClassRegistry> GetClassRegistry() = 0;  // 8: the registry (or nil)
  virtual InterfacePtr<IInterface> GetAuxiliaryInterface() = 0;     // 9: host-defined (or nil)

 protected:
  ~IHostApplication() = default;
};

// The host's class registry. The module calls slots 26, 36 and 39; the others are the host's
// own. Class and interface names compare ignoring ASCII case; indexes are 0-based and an index
// out of range gives nil / "" / false. Methods that report a result through obj set it to nil
// first.
struct IHostClassRegistry : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{FEAAA4B3-0433-4A51-8FD0-38C25244A987}");
  // Registered classes (RegisterClass), in registration order.
  virtual std::int32_t GetClassCount() = 0;                                      // 3
  virtual TClassRef GetClassByIndex(std::int32_t index) = 0;                     // 4
  virtual TClassRef FindClass(const std::string& className) = 0;                 // 5
  virtual TObjectConstructor FindConstructor(const std::string& className) = 0;  // 6
  virtual bool IsClassRegistered(const std::string& className) = 0;              // 7
  // Removes a class; true when it was registered.
  virtual bool UnregisterClass(const std::string& className) = 0;  // 8
  // Interface names with a class (RegisterClassForInterface), in registration order.
  virtual std::int32_t GetInterfaceNameCount() = 0;                                // 9
  virtual std::string GetInterfaceNameByIndex(std::int32_t index) = 0;             // 10
  virtual TClassRef FindClassForInterface(const std::string& interfaceName) = 0;   // 11
  virtual bool UnregisterClassForInterface(const std::string& interfaceName) = 0;  // 12
  // A new, unconfigured object of the class, asked for by iid; false (obj nil) when the class
  // is unknown or does not support iid.
  virtual bool CreateObject(const std::string& className, const TGUID& iid,
                            InterfacePtr<IInterface>& obj) = 0;  // 13
  // As CreateObject with the class registered for interfaceName.
  virtual bool CreateObjectForInterface(const std::string& interfaceName, const TGUID& iid,
                                        InterfacePtr<IInterface>& obj) = 0;  // 14
  // Configured object IDs, in configuration order.
  virtual std::int32_t GetObjectIDCount() = 0;                      // 15
  virtual std::string GetObjectIDByIndex(std::int32_t index) = 0;   // 16
  virtual bool HasObjectID(const std::string& id) = 0;              // 17
  virtual std::string GetClassNameOfID(const std::string& id) = 0;  // 18
  // Whether the shared object of id has been made.
  virtual bool IsObjectCreated(const std::string& id) = 0;  // 19
  // Drops the registry's reference to the shared object of id (the next lookup makes a new
  // one); true when there was one.
  virtual bool ReleaseObject(const std::string& id) = 0;  // 20
  virtual void ReleaseAllObjects() = 0;                   // 21
  // Replaces the configuration by the JSON text / file (docs/hosting.md); releases the shared
  // objects. Throws XQException naming the place of the first fault; the old configuration
  // then stays.
  virtual void LoadConfiguration(const std::string& jsonText) = 0;      // 22
  virtual void LoadConfigurationFile(const std::string& fileName) = 0;  // 23
  virtual std::string GetConfigurationFileName() = 0;                   // 24
  // Drops the configuration and the shared objects.
  virtual void ClearConfiguration() = 0;  // 25
  // The shared object configured under id, asked for by iid; obj nil when there is none, when
  // it cannot be made or does not support iid (the reason is kept for GetLastError).
  virtual void GetObjectByID(const std::string& id, const TGUID& iid,
                             InterfacePtr<IInterface>& obj) = 0;  // 26
  // As GetObjectByID, but throws the reason instead of giving nil.
  virtual InterfacePtr<IInterface> GetObjectByIDOrFail(const std::string& id,
                                                       const TGUID& iid) = 0;  // 27
  // A new object configured as id (not shared); false (obj nil) as with GetObjectByID.
  virtual bool CreateConfiguredObject(const std::string& id, const TGUID& iid,
                                      InterfacePtr<IInterface>& obj) = 0;  // 28
  // Puts an existing object under id (replacing any configuration of id); nil removes id.
  virtual void SetObject(const std::string& id, InterfacePtr<IInterface> obj) = 0;  // 29
  // Every RegisterClass / RegisterClassForInterface call received, in order.
  virtual std::int32_t GetRegistrationCount() = 0;  // 30
  // 0 for RegisterClass, 1 for RegisterClassForInterface, -1 out of range.
  virtual std::int32_t GetRegistrationKind(std::int32_t index) = 0;          // 31
  virtual TClassRef GetRegistrationClass(std::int32_t index) = 0;            // 32
  virtual std::string GetRegistrationInterfaceName(std::int32_t index) = 0;  // 33
  virtual bool GetRegistrationFlag(std::int32_t index) = 0;                  // 34
  virtual std::int32_t GetRegistrationValue(std::int32_t index) = 0;         // 35
  // Makes the class creatable by its name (a second registration of a name replaces it).
  virtual void RegisterClass(TClassRef classRef, TObjectConstructor constructor) = 0;  // 36
  // The message of the last lookup or creation that failed ("" when none).
  virtual std::string GetLastError() = 0;  // 37
  // Drops every class and interface registration (not the registration record of slot 30).
  virtual void UnregisterAll() = 0;  // 38
  // Makes the class creatable when an object of interfaceName is asked for; the module passes
  // false and 0 for flag and value, which the host records without further meaning.
  virtual void RegisterClassForInterface(TClassRef classRef, TObjectConstructor constructor,
                                         const std::string& interfaceName, bool flag,
                                         std::int32_t value) = 0;  // 39

 protected:
  ~IHostClassRegistry() = default;
};

}  // namespace tamsora
