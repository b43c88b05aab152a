/*
 * Keeps the classes that can be made by class or interface name, a record of their registrations,
 * and the shared objects that a configuration or the host puts under IDs. Creation by name makes a
 * new object each time, while a lookup by ID makes and configures the object once, pulling in the
 * IDs it refers to by recursion, and then hands out the same one. One recursive Lock_ guards this
 * state, since methods call each other while holding it. Objects leaving the shared list are moved
 * out under the lock and destroyed after it is released.
 */
#include "tamsora/hostkit/host_registry.h"

#include <algorithm>
#include <utility>

#include "runtime/ascii_case.h"
#include "runtime/message_text.h"
#include "tamsora/object.h"

namespace tamsora::hostkit {

namespace {

// How a message names the object under id (a long id cut).
std::string ObjectUnderID(const std::string& id) {
  return "the object under ID \"" + runtime::TextForMessage(id) + "\"";
}

// Removes every entry of list named name (letter case ignored); returns how many went.
template <class Entry>
std::size_t EraseNamed(std::vector<Entry>& list, const std::string& name) {
  return std::erase_if(
      list, [&](const Entry& entry) { return runtime::SameTextAscii(entry.Name, name); });
}

// The getters by index test here and answer out-of-range values with a neutral result instead of
// failing. With three entries, 0 to 2 pass, while -1 and 3 do not.
template <class T>
bool InRange(const std::vector<T>& list, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// The object behind an interface of the host's choosing (nil when it does not say).
TObject* ObjectOf(IInterface* unknown) {
  if (unknown == nullptr) return nullptr;
  void* raw = nullptr;
  if (unknown->QueryInterface(IXQInterface::IID, &raw) != S_OK) return nullptr;
  auto* xq = static_cast<IXQInterface*>(raw);
  TObject* object = xq->GetObject();
  // Gives back the reference that QueryInterface added. The returned pointer is therefore
  // borrowed, and good only while the caller holds its own interface.
  xq->Release();
  return object;
}

}  // namespace

THostRegistry::THostRegistry() = default;
// Goes through ReleaseAllObjects to get its last-first order, which destroying the vector would
// not promise.
THostRegistry::~THostRegistry() { ReleaseAllObjects(); }

// Ignores ASCII letter case, as EraseNamed does. The result points into list, so it must not be
// used after the list changes.
const THostRegistry::TClassEntry* THostRegistry::Find(const std::vector<TClassEntry>& list,
                                                      const std::string& name) {
  for (const TClassEntry& entry : list) {
    if (runtime::SameTextAscii(entry.Name, name)) return &entry;
  }
  return nullptr;
}

// Makes an instance with the entry's constructor, or with the class's own factory if none was
// registered. Ownership ends in one of two places: an object that answers for IInterface is owned
// by the reference in target.Unknown, and any other by owned. In the second case the caller must
// keep owned alive for as long as it uses target.Object.
TConfiguredTarget THostRegistry::Instantiate(const TClassEntry& entry,
                                             std::unique_ptr<TObject>& owned) {
  TObject* object =
      entry.Constructor != nullptr ? entry.Constructor() : entry.Class->Info->Create();
  TConfiguredTarget target;
  target.Object = object;
  void* unknown = nullptr;
  if (entry.Class->QueryObject != nullptr &&
      entry.Class->QueryObject(object, IInterface::IID, &unknown) == S_OK) {
    // The first reference owns an interfaced object.
    target.Unknown = InterfacePtr<IInterface>::Adopt(static_cast<IInterface*>(unknown));
  } else {
    owned.reset(object);
  }
  return target;
}

// ---- classes -------------------------------------------------------------------------------

std::int32_t THostRegistry::GetClassCount() {
  const TRecursiveMutexGuard guard(Lock_);
  return static_cast<std::int32_t>(Classes_.size());
}

TClassRef THostRegistry::GetClassByIndex(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  return InRange(Classes_, index) ? Classes_[static_cast<std::size_t>(index)].Class : nullptr;
}

TClassRef THostRegistry::FindClass(const std::string& className) {
  const TRecursiveMutexGuard guard(Lock_);
  const TClassEntry* entry = Find(Classes_, className);
  return entry != nullptr ? entry->Class : nullptr;
}

// A nullptr means either an unknown class or one registered without a constructor, for which
// Instantiate uses the factory. IsClassRegistered tells the two apart.
TObjectConstructor THostRegistry::FindConstructor(const std::string& className) {
  const TRecursiveMutexGuard guard(Lock_);
  const TClassEntry* entry = Find(Classes_, className);
  return entry != nullptr ? entry->Constructor : nullptr;
}

bool THostRegistry::IsClassRegistered(const std::string& className) {
  return FindClass(className) != nullptr;
}

// Ends lookup by this name only: the entry in Registrations_ stays, and so do objects already
// made.
bool THostRegistry::UnregisterClass(const std::string& className) {
  const TRecursiveMutexGuard guard(Lock_);
  return EraseNamed(Classes_, className) != 0;
}

std::int32_t THostRegistry::GetInterfaceNameCount() {
  const TRecursiveMutexGuard guard(Lock_);
  return static_cast<std::int32_t>(InterfaceClasses_.size());
}

std::string THostRegistry::GetInterfaceNameByIndex(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  return InRange(InterfaceClasses_, index) ? InterfaceClasses_[static_cast<std::size_t>(index)].Name
                                           : std::string();
}

TClassRef THostRegistry::FindClassForInterface(const std::string& interfaceName) {
  const TRecursiveMutexGuard guard(Lock_);
  const TClassEntry* entry = Find(InterfaceClasses_, interfaceName);
  return entry != nullptr ? entry->Class : nullptr;
}

bool THostRegistry::UnregisterClassForInterface(const std::string& interfaceName) {
  const TRecursiveMutexGuard guard(Lock_);
  return EraseNamed(InterfaceClasses_, interfaceName) != 0;
}

// The latest registration of a name replaces the earlier one and goes to the end of Classes_, so
// class indexes can shift. Registrations_ keeps both: "Foo" followed by "foo" leaves one class and
// two records. A null class or one without Info is ignored and leaves no record.
void THostRegistry::RegisterClass(TClassRef classRef, TObjectConstructor constructor) {
  if (classRef == nullptr || classRef->Info == nullptr) return;
  const TRecursiveMutexGuard guard(Lock_);
  // Kind 0 is a registration by class name; RegisterClassForInterface records kind 1.
  Registrations_.push_back({0, classRef, "", false, 0});
  const std::string& name = classRef->Info->Name();
  EraseNamed(Classes_, name);
  Classes_.push_back({name, classRef, constructor});
}

void THostRegistry::RegisterHostClass(const TClassInfo& info,
                                      HRESULT (*queryObject)(TObject*, const TGUID&, void**)) {
  const TRecursiveMutexGuard guard(Lock_);
  // The address of this element serves as the class reference from here on, and
  // ForgetModuleClasses compares by it, so elements of HostClasses_ must not move when the
  // container grows.
  HostClasses_.push_back(TModuleClass{&info, queryObject});
  RegisterClass(&HostClasses_.back(), info.Factory());
}

// The interface name is the key, so one class may serve several interfaces, and the last
// registration for a name wins. The flag and value go into Registrations_ alone and play no part
// in creation.
void THostRegistry::RegisterClassForInterface(TClassRef classRef, TObjectConstructor constructor,
                                              const std::string& interfaceName, bool flag,
                                              std::int32_t value) {
  if (classRef == nullptr || classRef->Info == nullptr) return;
  const TRecursiveMutexGuard guard(Lock_);
  Registrations_.push_back({1, classRef, interfaceName, flag, value});
  EraseNamed(InterfaceClasses_, interfaceName);
  InterfaceClasses_.push_back({interfaceName, classRef, constructor});
}

// Registrations_, HostClasses_ and the shared objects are left as they are.
void THostRegistry::UnregisterAll() {
  const TRecursiveMutexGuard guard(Lock_);
  Classes_.clear();
  InterfaceClasses_.clear();
}

// Drops the entries whose class references and constructors may point into a module's code, so it
// must run before the libraries are unloaded. THost calls it right after ReleaseAllObjects.
void THostRegistry::ForgetModuleClasses() {
  const TRecursiveMutexGuard guard(Lock_);
  // Called below, under the guard; the analysis does not follow a lambda.
  const auto isHostClass = [this](TClassRef classRef) TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
    // Compares addresses, not names, so a module class registered under a host class's name still
    // counts as the module's. Removing it does not bring back the host entry it replaced.
    return std::any_of(HostClasses_.begin(), HostClasses_.end(),
                       [classRef](const TModuleClass& own) { return &own == classRef; });
  };
  std::erase_if(Classes_, [&](const TClassEntry& entry) { return !isHostClass(entry.Class); });
  std::erase_if(InterfaceClasses_,
                [&](const TClassEntry& entry) { return !isHostClass(entry.Class); });
  std::erase_if(Registrations_,
                [&](const TRegistration& entry) { return !isHostClass(entry.Class); });
}

// ---- the registration record ------------------------------------------------------------------

std::int32_t THostRegistry::GetRegistrationCount() {
  const TRecursiveMutexGuard guard(Lock_);
  return static_cast<std::int32_t>(Registrations_.size());
}

std::int32_t THostRegistry::GetRegistrationKind(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  // Out of range gives -1, because 0 and 1 are both real kinds.
  return InRange(Registrations_, index) ? Registrations_[static_cast<std::size_t>(index)].Kind : -1;
}

TClassRef THostRegistry::GetRegistrationClass(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  return InRange(Registrations_, index) ? Registrations_[static_cast<std::size_t>(index)].Class
                                        : nullptr;
}

std::string THostRegistry::GetRegistrationInterfaceName(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  return InRange(Registrations_, index)
             ? Registrations_[static_cast<std::size_t>(index)].InterfaceName
             : std::string();
}

bool THostRegistry::GetRegistrationFlag(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  return InRange(Registrations_, index) && Registrations_[static_cast<std::size_t>(index)].Flag;
}

std::int32_t THostRegistry::GetRegistrationValue(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  return InRange(Registrations_, index) ? Registrations_[static_cast<std::size_t>(index)].Value : 0;
}

// ---- creation --------------------------------------------------------------------------------

bool THostRegistry::Answer(const TConfiguredTarget& target, const TGUID& iid,
                           const std::string& what, InterfacePtr<IInterface>& obj) {
  // Cleared first, so that a refusal never leaves the caller with an earlier object.
  obj = nullptr;
  if (target.Unknown == nullptr) {
    LastError_ = what + " is not an interfaced object";
    return false;
  }
  void* raw = nullptr;
  if (target.Unknown->QueryInterface(iid, &raw) != S_OK) {
    LastError_ = what + " does not support the interface " + iid.ToString();
    return false;
  }
  // QueryInterface has already counted this reference, so it is adopted; adding another would keep
  // the object alive for good.
  obj = InterfacePtr<IInterface>::Adopt(static_cast<IInterface*>(raw));
  return true;
}

bool THostRegistry::CreateFrom(const std::vector<TClassEntry>& list, const std::string& name,
                               const std::string& what, const std::string& missing,
                               const TGUID& iid, InterfacePtr<IInterface>& obj) {
  obj = nullptr;
  const TClassEntry* entry = Find(list, name);
  if (entry == nullptr) {
    LastError_ = missing;
    return false;
  }
  // Holds an object without interfaces, which Answer refuses, so that it is destroyed on return.
  // An interfaced object lives on through the reference placed in obj.
  std::unique_ptr<TObject> owned;
  try {
    return Answer(Instantiate(*entry, owned), iid, what, obj);
  } catch (const std::exception& error) {
    // A constructor that throws "no memory" for class TFoo is reported as "class TFoo: no memory".
    LastError_ = what + ": " + error.what();
    return false;
  }
}

bool THostRegistry::CreateObject(const std::string& className, const TGUID& iid,
                                 InterfacePtr<IInterface>& obj) {
  const TRecursiveMutexGuard guard(Lock_);
  return CreateFrom(Classes_, className, "class " + className,
                    "unknown class \"" + className + "\"", iid, obj);
}

bool THostRegistry::CreateObjectForInterface(const std::string& interfaceName, const TGUID& iid,
                                             InterfacePtr<IInterface>& obj) {
  const TRecursiveMutexGuard guard(Lock_);
  return CreateFrom(InterfaceClasses_, interfaceName, "interface " + interfaceName,
                    "no class for interface \"" + interfaceName + "\"", iid, obj);
}

// ---- configured objects ----------------------------------------------------------------------

THostRegistry::TShared THostRegistry::Make(const std::string& id) {
  // Make neither looks in Shared_ nor stores there, so each call builds a new object; sharing is
  // the work of GetConfigured. The caller holds Lock_.
  const std::string place = ObjectPlace(id);
  // Asked for again while it is being configured (by a setter of its own chain).
  if (std::find(Making_.begin(), Making_.end(), id) != Making_.end()) {
    throw EConfigurationError(place + ": circular reference to ID \"" +
                              runtime::TextForMessage(id) + "\"");
  }
  // This copy of the pointer keeps the configuration alive to the end of the call, even if code
  // run by a setter loads or clears another: the recursive lock does not stop the same thread.
  const std::shared_ptr<const TConfiguration> configuration = Configuration_;
  if (configuration == nullptr || !configuration->Has(id)) {
    throw EConfigurationError(place + ": no object is configured under this ID");
  }
  const std::string className = configuration->ClassNameOf(id);
  const TClassEntry* entry = Find(Classes_, className);
  if (entry == nullptr) {
    throw EConfigurationError(place + ".class: unknown class \"" + className + "\"");
  }
  TShared shared;
  try {
    const TConfiguredTarget target = Instantiate(*entry, shared.Owned);
    shared.Object = target.Object;
    shared.Unknown = target.Unknown;
  } catch (const std::exception& error) {
    // Failures to construct are reported against the class of this ID; errors from ConfigureObject
    // below pass through unchanged.
    throw EConfigurationError(place + ".class: " + error.what());
  }
  // Making_ is the stack of IDs being configured. If A refers to B and B back to A, it holds A and
  // B when A is asked for again, and that request throws instead of recursing without end.
  Making_.push_back(id);
  try {
    configuration->ConfigureObject(
        id, *shared.Object,
        // Called back inside ConfigureObject, under the lock; the analysis does not follow it.
        [this](const std::string& ref, const std::string& refPlace)
            TAMSORA_NO_THREAD_SAFETY_ANALYSIS {
              // Tested here as well as at the top of Make, so that the message names the place of
              // the reference. It also refuses an ID in the making that Shared_ already holds, as
              // can happen under CreateConfiguredObject.
              if (std::find(Making_.begin(), Making_.end(), ref) != Making_.end()) {
                throw EConfigurationError(refPlace + ": circular reference to ID \"" +
                                          runtime::TextForMessage(ref) + "\"");
              }
              return GetConfigured(ref);
            });
  } catch (...) {
    // The ID must go on the failure path too, or the next request for it would be reported as
    // circular.
    Making_.pop_back();
    throw;
  }
  Making_.pop_back();
  return shared;
}

// An object put by the host is already in Shared_ and so wins over a configured one with the same
// ID. If Make throws, nothing is stored under id and the next request tries again, though objects
// it referred to may already have been made and stay shared.
TConfiguredTarget THostRegistry::GetConfigured(const std::string& id) {
  const TRecursiveMutexGuard guard(Lock_);
  auto found = std::find_if(Shared_.begin(), Shared_.end(),
                            [&](const auto& item) { return item.first == id; });
  if (found == Shared_.end()) {
    // Make finishes before the entry is added, so what the object refers to comes earlier in the
    // list: if A uses a B not made yet, the order is B, A. ReleaseAllObjects relies on this.
    TShared made = Make(id);
    // A setter may have made other IDs meanwhile; the list only grows while this runs.
    Shared_.emplace_back(id, std::move(made));
    // The old iterator is from before the list grew and cannot be used.
    found = std::prev(Shared_.end());
  }
  return {found->second.Object, found->second.Unknown};
}

std::vector<std::pair<std::string, THostRegistry::TShared>> THostRegistry::TakeShared(
    const std::string& id) {
  // Moves the entry out rather than destroying it, so that the caller chooses when the destructor
  // runs. The result has one entry, or none if id is not in Shared_. The caller holds Lock_.
  std::vector<std::pair<std::string, TShared>> taken;
  const auto found = std::find_if(Shared_.begin(), Shared_.end(),
                                  [&](const auto& item) { return item.first == id; });
  if (found != Shared_.end()) {
    taken.push_back(std::move(*found));
    Shared_.erase(found);
  }
  return taken;
}

void THostRegistry::PutByHost(const std::string& id, TShared shared) {
  // Declared before the guard and so destroyed after it, which keeps the replaced object's
  // destructor outside this method's lock.
  std::vector<std::pair<std::string, TShared>> dropped;
  const TRecursiveMutexGuard guard(Lock_);
  dropped = TakeShared(id);
  // Putting nothing removes the entry; a configured ID is then made afresh on the next request.
  if (shared.Object == nullptr && shared.Unknown == nullptr) return;
  shared.PutByHost = true;
  Shared_.emplace_back(id, std::move(shared));
}

void THostRegistry::SetHostObject(const std::string& id, std::unique_ptr<TObject> object) {
  TShared shared;
  // No interface is recorded here, so configured objects can refer to this object through
  // GetConfigured, but GetObjectByID answers that it is not an interfaced object.
  shared.Object = object.get();
  shared.Owned = std::move(object);
  PutByHost(id, std::move(shared));
}

void THostRegistry::SetObject(const std::string& id, InterfacePtr<IInterface> obj) {
  TShared shared;
  // Must be read before obj is moved from. It stays null for an object without IXQInterface, which
  // can still be reached through Unknown.
  shared.Object = ObjectOf(obj.Get());
  shared.Unknown = std::move(obj);
  PutByHost(id, std::move(shared));
}

// An ID that is both configured and put by the host counts once. With A and B configured and B and
// C put by the host, the result is 3.
std::int32_t THostRegistry::GetObjectIDCount() {
  const TRecursiveMutexGuard guard(Lock_);
  std::int32_t count =
      Configuration_ != nullptr ? static_cast<std::int32_t>(Configuration_->IDs().size()) : 0;
  for (const auto& item : Shared_) {
    if (item.second.PutByHost && (Configuration_ == nullptr || !Configuration_->Has(item.first))) {
      ++count;
    }
  }
  return count;
}

std::string THostRegistry::GetObjectIDByIndex(std::int32_t index) {
  const TRecursiveMutexGuard guard(Lock_);
  if (index < 0) return {};
  // Follows the order GetObjectIDCount counts in: configured IDs, then those of the host alone. In
  // the example there, index 2 passes the two configured IDs, becomes position 0, skips B and
  // gives C.
  auto position = static_cast<std::size_t>(index);
  if (Configuration_ != nullptr) {
    if (position < Configuration_->IDs().size()) return Configuration_->IDs()[position];
    position -= Configuration_->IDs().size();
  }
  for (const auto& item : Shared_) {
    if (item.second.PutByHost && (Configuration_ == nullptr || !Configuration_->Has(item.first))) {
      if (position == 0) return item.first;
      --position;
    }
  }
  return {};
}

bool THostRegistry::HasObjectID(const std::string& id) {
  const TRecursiveMutexGuard guard(Lock_);
  if (Configuration_ != nullptr && Configuration_->Has(id)) return true;
  return std::any_of(Shared_.begin(), Shared_.end(),
                     [&](const auto& item) { return item.first == id; });
}

std::string THostRegistry::GetClassNameOfID(const std::string& id) {
  const TRecursiveMutexGuard guard(Lock_);
  // The live object is asked first, since the host may have put one of another class under a
  // configured ID. Without a TObject to ask, the configured name is the answer.
  for (const auto& item : Shared_) {
    if (item.first == id && item.second.Object != nullptr) return item.second.Object->ClassName();
  }
  return Configuration_ != nullptr ? Configuration_->ClassNameOf(id) : std::string();
}

// Unlike HasObjectID, this is false for a configured ID that has not been asked for yet.
bool THostRegistry::IsObjectCreated(const std::string& id) {
  const TRecursiveMutexGuard guard(Lock_);
  return std::any_of(Shared_.begin(), Shared_.end(),
                     [&](const auto& item) { return item.first == id; });
}

// A true result means that the registry let go of its hold; an interfaced object lives on while
// others keep references to it.
bool THostRegistry::ReleaseObject(const std::string& id) {
  std::vector<std::pair<std::string, TShared>> dropped;
  {
    const TRecursiveMutexGuard guard(Lock_);
    dropped = TakeShared(id);
  }
  return !dropped.empty();
}

// Takes the host's objects as well as the configured ones. After the swap Shared_ is already
// empty, so a destructor that calls back in does not meet entries on their way out.
void THostRegistry::ReleaseAllObjects() {
  std::vector<std::pair<std::string, TShared>> dropped;
  {
    const TRecursiveMutexGuard guard(Lock_);
    dropped.swap(Shared_);
  }
  // Later objects may hold earlier ones: release in the reverse order of making.
  while (!dropped.empty()) dropped.pop_back();
}

void THostRegistry::LoadConfiguration(const std::string& jsonText) {
  std::vector<std::pair<std::string, TShared>> dropped;
  {
    const TRecursiveMutexGuard guard(Lock_);
    std::vector<std::string> hostIDs;
    for (const auto& item : Shared_) {
      if (item.second.PutByHost) hostIDs.push_back(item.first);
    }
    // If Parse throws, nothing has been changed yet, and the earlier configuration stays in force
    // with its objects. Parse is given the IDs the host has put so far, so objects put later are
    // not among them.
    Configuration_ = TConfiguration::Parse(jsonText, "configuration", hostIDs);
    ConfigurationFileName_.clear();
    std::vector<std::pair<std::string, TShared>> kept;
    // The host's objects stay, in their order. Those made from the old configuration go, even if
    // the new text has the same IDs.
    for (auto& item : Shared_) (item.second.PutByHost ? kept : dropped).push_back(std::move(item));
    Shared_ = std::move(kept);
  }
  while (!dropped.empty()) dropped.pop_back();
}

void THostRegistry::LoadConfigurationFile(const std::string& fileName) {
  const std::string text = ReadConfigurationFile(fileName);
  try {
    LoadConfiguration(text);
  } catch (const EConfigurationError& error) {
    // Name the file instead of the anonymous text.
    std::string message = error.what();
    // The word "configuration" has 13 letters, so the colon is kept: "configuration: bad value"
    // becomes "app.json: bad value".
    if (message.starts_with("configuration:")) message = fileName + message.substr(13);
    throw EConfigurationError(message);
  }
  const TRecursiveMutexGuard guard(Lock_);
  // Set last, because LoadConfiguration clears the name.
  ConfigurationFileName_ = fileName;
}

std::string THostRegistry::GetConfigurationFileName() {
  const TRecursiveMutexGuard guard(Lock_);
  return ConfigurationFileName_;
}

void THostRegistry::ClearConfiguration() {
  {
    const TRecursiveMutexGuard guard(Lock_);
    Configuration_.reset();
    ConfigurationFileName_.clear();
  }
  // Unlike a new load, this drops the host's objects too. The configuration is already gone, so a
  // destructor that asks for a configured ID cannot have it made again.
  ReleaseAllObjects();
}

// Failure shows only as a null obj, with the reason in LastError_. Success does not clear that
// text, so it means something only after a failure.
void THostRegistry::GetObjectByID(const std::string& id, const TGUID& iid,
                                  InterfacePtr<IInterface>& obj) {
  const TRecursiveMutexGuard guard(Lock_);
  obj = nullptr;
  try {
    Answer(GetConfigured(id), iid, ObjectUnderID(id), obj);
  } catch (const std::exception& error) {
    LastError_ = error.what();
  }
}

// Errors from GetConfigured pass through as they are and do not touch LastError_; a refusal by
// Answer sets it and is thrown with the object's place in front.
InterfacePtr<IInterface> THostRegistry::GetObjectByIDOrFail(const std::string& id,
                                                            const TGUID& iid) {
  const TRecursiveMutexGuard guard(Lock_);
  InterfacePtr<IInterface> obj;
  if (!Answer(GetConfigured(id), iid, ObjectUnderID(id), obj)) {
    throw EConfigurationError(ObjectPlace(id) + ": " + LastError_);
  }
  return obj;
}

// Makes a separate object that is not entered in Shared_, though the objects it refers to are the
// shared ones. An ID that only the host has put fails, since there is no configuration to build it
// from.
bool THostRegistry::CreateConfiguredObject(const std::string& id, const TGUID& iid,
                                           InterfacePtr<IInterface>& obj) {
  const TRecursiveMutexGuard guard(Lock_);
  obj = nullptr;
  try {
    // Gone on return, so the object lives on only through the reference in obj.
    TShared made = Make(id);
    return Answer({made.Object, made.Unknown}, iid, ObjectUnderID(id), obj);
  } catch (const std::exception& error) {
    LastError_ = error.what();
    return false;
  }
}

std::string THostRegistry::GetLastError() {
  const TRecursiveMutexGuard guard(Lock_);
  return LastError_;
}

}  // namespace tamsora::hostkit
