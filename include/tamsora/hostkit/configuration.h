// Host configuration: which object lives under which ID, of which class, with which published
// property values, read from JSON (format in docs/hosting.md):
//
//   { "objects": {
//       "provider": { "class": "TSQLiteDataProvider", "DataBaseFile": "data.db",
//                     "ReadOnly": false,
//                     "DataTypes": [ { "TypeName": "MONEY", "FieldType": "ftCurrency" } ] },
//       "connection": { "class": "TDBConnection", "ProviderID": "provider" },
//       "control": { "class": "TDataControl", "Connection": { "ref": "connection" } } } }
//
// ConfigureObject applies one object's values through the published properties and methods of
// its class only. Every fault raises EConfigurationError naming the place, e.g.
// "objects.provider.DataTypes[2].FieldType: unknown enumeration name \"ftFoo\"".
// A TConfiguration is immutable after parsing; configuring is single-threaded per object.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tamsora/exceptions.h"
#include "tamsora/interface.h"

namespace tamsora::hostkit {

// A configuration fault: the message starts with the place ("objects.<id>.<property>..." or
// the file name) followed by ": " and the reason.
class EConfigurationError : public XQException {
 public:
  explicit EConfigurationError(std::string message) : XQException(std::move(message)) {}
  ~EConfigurationError() override;
};

// "objects." + id, the place at the start of a message about the object configured (or asked
// for) under id; a long id is cut as runtime::TextForMessage cuts outside texts.
[[nodiscard]] std::string ObjectPlace(std::string_view id);

// The largest configuration file that is read, in bytes (a configuration is a few kilobytes; the
// bound keeps a device or an endless pipe named as the file from exhausting memory).
inline constexpr std::size_t kMaxConfigurationBytes = std::size_t{16} << 20;

// The text of the configuration file fileName, read up to kMaxConfigurationBytes. Throws
// EConfigurationError starting with fileName when it cannot be read or holds more.
[[nodiscard]] std::string ReadConfigurationFile(const std::string& fileName);

// What a reference to an ID stands for: the object and, for interfaced objects, a reference.
struct TConfiguredTarget {
  TObject* Object = nullptr;
  InterfacePtr<IInterface> Unknown;
};
// Resolves { "ref": id } met at place; throws EConfigurationError when it cannot.
using TReferenceResolver =
    std::function<TConfiguredTarget(const std::string& id, const std::string& place)>;

class TConfiguration {
 public:
  struct TEntry;

  // Parses JSON text; source names it in messages ("configuration" or a file name). Throws
  // EConfigurationError for malformed JSON, a wrong shape, a missing "class" or a reference
  // to an ID that is neither configured nor among knownIDs (objects the host put in place).
  static std::shared_ptr<const TConfiguration> Parse(const std::string& text,
                                                     const std::string& source,
                                                     const std::vector<std::string>& knownIDs);
  ~TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  // The IDs in file order.
  [[nodiscard]] const std::vector<std::string>& IDs() const { return IDs_; }
  // The class name configured for id ("" when id is not configured).
  [[nodiscard]] std::string ClassNameOf(const std::string& id) const;
  [[nodiscard]] bool Has(const std::string& id) const;

  // Sets the configured values of id on object (whose class the caller made from ClassNameOf).
  // Throws EConfigurationError naming the place of the first fault; the object may then be
  // partly configured and must be discarded.
  void ConfigureObject(const std::string& id, TObject& object,
                       const TReferenceResolver& resolve) const;

 private:
  TConfiguration();
  std::vector<std::string> IDs_;
  std::vector<std::unique_ptr<TEntry>> Entries_;
};

}  // namespace tamsora::hostkit
