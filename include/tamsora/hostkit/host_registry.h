// The host's class registry: the classes the module registers, objects created by class or
// interface name, and objects configured under IDs (tamsora/hostkit/configuration.h), each made on
// its first lookup and then shared. Shared objects are held by the registry: interfaced objects by
// one reference, plain objects owned outright, until they are released or the registry dies.
//
// Thread-safe: one recursive lock serialises every method, so that a setter that looks another
// ID up while it is being configured (a connection asking for its provider) re-enters safely.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tamsora/host_link.h"
#include "tamsora/hostkit/configuration.h"
#include "tamsora/hostkit/recursive_mutex.h"
#include "tamsora/hostkit/ref_counted.h"

namespace tamsora::hostkit {

class THostRegistry final : public TRefCounted<IHostClassRegistry> {
 public:
  THostRegistry();

  // The shared object under id, made and configured on first use. Throws EConfigurationError
  // (or the class's own error, wrapped with the place) when it cannot be made; nothing is
  // kept then. The object is owned by the registry.
  TConfiguredTarget GetConfigured(const std::string& id);
  // Registers a class of the host itself (a TObject descendant with a descriptor) so that the
  // configuration can name it; queryObject nil: its objects have no interfaces and the registry
  // owns them outright.
  void RegisterHostClass(const TClassInfo& info,
                         HRESULT (*queryObject)(TObject*, const TGUID&, void**) = nullptr);
  // Puts a plain host object under id, owned by the registry from now on.
  void SetHostObject(const std::string& id, std::unique_ptr<TObject> object);
  // Drops the module's class registrations and their part of the registration record (the
  // module is going away and its class descriptors with it); the host's own classes stay.
  void ForgetModuleClasses();

  // IHostClassRegistry (documented there)
  std::int32_t GetClassCount() override;
  TClassRef GetClassByIndex(std::int32_t index) override;
  TClassRef FindClass(const std::string& className) override;
  TObjectConstructor FindConstructor(const std::string& className) override;
  bool IsClassRegistered(const std::string& className) override;
  bool UnregisterClass(const std::string& className) override;
  std::int32_t GetInterfaceNameCount() override;
  std::string GetInterfaceNameByIndex(std::int32_t index) override;
  TClassRef FindClassForInterface(const std::string& interfaceName) override;
  bool UnregisterClassForInterface(const std::string& interfaceName) override;
  bool CreateObject(const std::string& className, const TGUID& iid,
                    InterfacePtr<IInterface>& obj) override;
  bool CreateObjectForInterface(const std::string& interfaceName, const TGUID& iid,
                                InterfacePtr<IInterface>& obj) override;
  std::int32_t GetObjectIDCount() override;
  std::string GetObjectIDByIndex(std::int32_t index) override;
  bool HasObjectID(const std::string& id) override;
  std::string GetClassNameOfID(const std::string& id) override;
  bool IsObjectCreated(const std::string& id) override;
  bool ReleaseObject(const std::string& id) override;
  void ReleaseAllObjects() override;
  void LoadConfiguration(const std::string& jsonText) override;
  void LoadConfigurationFile(const std::string& fileName) override;
  std::string GetConfigurationFileName() override;
  void ClearConfiguration() override;
  void GetObjectByID(const std::string& id, const TGUID& iid,
                     InterfacePtr<IInterface>& obj) override;
  InterfacePtr<IInterface> GetObjectByIDOrFail(const std::string& id, const TGUID& iid) override;
  bool CreateConfiguredObject(const std::string& id, const TGUID& iid,
                              InterfacePtr<IInterface>& obj) override;
  void SetObject(const std::string& id, InterfacePtr<IInterface> obj) override;
  std::int32_t GetRegistrationCount() override;
  std::int32_t GetRegistrationKind(std::int32_t index) override;
  TClassRef GetRegistrationClass(std::int32_t index) override;
  std::string GetRegistrationInterfaceName(std::int32_t index) override;
  bool GetRegistrationFlag(std::int32_t index) override;
  std::int32_t GetRegistrationValue(std::int32_t index) override;
  void RegisterClass(TClassRef classRef, TObjectConstructor constructor) override;
  std::string GetLastError() override;
  void UnregisterAll() override;
  void RegisterClassForInterface(TClassRef classRef, TObjectConstructor constructor,
                                 const std::string& interfaceName, bool flag,
                                 std::int32_t value) override;

 private:
  ~THostRegistry() override;

  struct TClassEntry {
    std::string Name;  // the registered name (interface name for interface entries)
    TClassRef Class = nullptr;
    TObjectConstructor Constructor = nullptr;
  };
  struct TRegistration {
    std::int32_t Kind = 0;
    TClassRef Class = nullptr;
    std::string InterfaceName;
    bool Flag = false;
    std::int32_t Value = 0;
  };
  // A shared object: Unknown holds the reference of an interfaced one; Owned owns a plain one.
  struct TShared {
    TObject* Object = nullptr;
    InterfacePtr<IInterface> Unknown;
    std::unique_ptr<TObject> Owned;
    bool PutByHost = false;  // SetObject / SetHostObject, kept across configuration loads
  };

  static const TClassEntry* Find(const std::vector<TClassEntry>& list, const std::string& name);
  // A new object of the entry's class as a target (interfaced: one reference taken).
  static TConfiguredTarget Instantiate(const TClassEntry& entry, std::unique_ptr<TObject>& owned);
  // A new object configured as id; throws as GetConfigured.
  TShared Make(const std::string& id) TAMSORA_REQUIRES(Lock_);
  // Removes the shared object of id from the list (empty when there is none); the caller
  // destroys it after unlocking.
  std::vector<std::pair<std::string, TShared>> TakeShared(const std::string& id)
      TAMSORA_REQUIRES(Lock_);
  // Puts an object of the host under id (nothing when shared holds none).
  void PutByHost(const std::string& id, TShared shared);
  // Under the lock: a new object of the entry of list named name, as iid (the creation by class
  // or interface name): false and LastError_ (missing, or what and the reason) on failure.
  bool CreateFrom(const std::vector<TClassEntry>& list, const std::string& name,
                  const std::string& what, const std::string& missing, const TGUID& iid,
                  InterfacePtr<IInterface>& obj) TAMSORA_REQUIRES(Lock_);
  // The answer of a lookup that reports through obj: false and LastError_ on failure.
  bool Answer(const TConfiguredTarget& target, const TGUID& iid, const std::string& what,
              InterfacePtr<IInterface>& obj) TAMSORA_REQUIRES(Lock_);

  TRecursiveMutex Lock_;
  // The records of RegisterHostClass, never moved.
  std::deque<TModuleClass> HostClasses_ TAMSORA_GUARDED_BY(Lock_);
  std::vector<TClassEntry> Classes_ TAMSORA_GUARDED_BY(Lock_);
  std::vector<TClassEntry> InterfaceClasses_ TAMSORA_GUARDED_BY(Lock_);
  std::vector<TRegistration> Registrations_ TAMSORA_GUARDED_BY(Lock_);
  std::shared_ptr<const TConfiguration> Configuration_ TAMSORA_GUARDED_BY(Lock_);
  std::string ConfigurationFileName_ TAMSORA_GUARDED_BY(Lock_);
  std::vector<std::pair<std::string, TShared>> Shared_
      TAMSORA_GUARDED_BY(Lock_);  // in the order of making
  std::vector<std::string> Making_
      TAMSORA_GUARDED_BY(Lock_);  // IDs being made, to refuse circular references
  std::string LastError_ TAMSORA_GUARDED_BY(Lock_);
};

}  // namespace tamsora::hostkit
