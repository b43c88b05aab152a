// A registry stand-in for path resolution: keys under the seven predefined roots, holding named
// values. This platform has no system registry, so lookups go to a source that a host or a test
// installs with SetRegistrySource; none is installed by default, and then no key opens.
// Install the source before other threads resolve paths; the source itself must be safe for
// concurrent reads (TMemoryRegistry is, once filled).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tamsora/exceptions.h"

namespace tamsora::common {

// The predefined roots with their system values; None names no root.
enum class TRegistryRoot : std::uint32_t {
  None = 0,
  ClassesRoot = 0x80000000U,
  CurrentUser = 0x80000001U,
  LocalMachine = 0x80000002U,
  Users = 0x80000003U,
  PerformanceData = 0x80000004U,
  CurrentConfig = 0x80000005U,
  DynData = 0x80000006U,
};

inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003FU;
inline constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100U;

// A registry read that cannot be made (a value that is not a string).
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
  ~ERegistryException() override;
};

// Where registry lookups go.
class TRegistrySource {
 public:
  virtual ~TRegistrySource() = default;
  // Whether the existing key subKey under root opens with the access mask (keys are never
  // created). Root None opens nothing.
  virtual bool KeyOpens(TRegistryRoot root, const std::string& subKey,
                        std::uint32_t access) const = 0;
  // The string value valueName of the key ("" names its default value); nullopt when the key
  // or the value does not exist. Throws ERegistryException("Invalid data type for '<name>'")
  // for a value that is not a string.
  virtual std::optional<std::string> ReadString(TRegistryRoot root, const std::string& subKey,
                                                const std::string& valueName) const = 0;
};

// An in-memory registry: keys and value names compare ignoring ASCII case. Not synchronised
// while it is being filled.
class TMemoryRegistry final : public TRegistrySource {
 public:
  TMemoryRegistry() = default;
  TMemoryRegistry(const TMemoryRegistry&) = delete;
  TMemoryRegistry& operator=(const TMemoryRegistry&) = delete;

  // Sets a string value, creating the key. A key made with requiresWow64 opens only when the
  // access mask includes KEY_WOW64_64KEY (a key of the other registry view).
  void SetString(TRegistryRoot root, const std::string& subKey, const std::string& valueName,
                 std::string value, bool requiresWow64 = false);
  // Sets a value of a non-string type, creating the key.
  void SetInteger(TRegistryRoot root, const std::string& subKey, const std::string& valueName,
                  std::uint32_t value);

  bool KeyOpens(TRegistryRoot root, const std::string& subKey, std::uint32_t access) const override;
  std::optional<std::string> ReadString(TRegistryRoot root, const std::string& subKey,
                                        const std::string& valueName) const override;

 private:
  struct TValue {
    bool IsString = true;
    std::string Text;
  };
  struct TKey {
    bool RequiresWow64 = false;
    std::map<std::string, TValue> Values;  // by lower-cased name
  };
  TKey& KeyFor(TRegistryRoot root, const std::string& subKey);
  const TKey* FindKey(TRegistryRoot root, const std::string& subKey) const;

  std::map<std::pair<TRegistryRoot, std::string>, TKey> Keys_;  // by lower-cased subkey
};

// Installs the source of later lookups (nil: none, every key fails to open).
void SetRegistrySource(std::shared_ptr<const TRegistrySource> source);
// The installed source, or nil.
std::shared_ptr<const TRegistrySource> GetRegistrySource();

// One opened key of the installed source: the wrapper path resolution works with.
class TRegistryKey {
 public:
  TRegistryKey() = default;
  TRegistryKey(const TRegistryKey&) = delete;
  TRegistryKey& operator=(const TRegistryKey&) = delete;

  // Opens the existing key; false (and closed) when there is no source or it does not open.
  bool Open(TRegistryRoot root, const std::string& subKey, std::uint32_t access);
  // The string value name of the open key; "" when it is missing or no key is open. Throws
  // ERegistryException for a value of another type.
  std::string ReadString(const std::string& name) const;
  void Close();

 private:
  std::shared_ptr<const TRegistrySource> Source_;
  TRegistryRoot Root_ = TRegistryRoot::None;
  std::string SubKey_;
};

}  // namespace tamsora::common
