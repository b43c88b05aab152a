/*
 * Turns JSON text into a checked list of object entries, then applies an entry's members to a live
 * object through its published type information. Parse comes first: it checks the overall
 * structure and that references name known IDs, while property names and value types are checked
 * only when ConfigureObject applies them. Applying recurses from an object into its sub-objects
 * and collection elements, and a caller-supplied resolver turns IDs into objects. A place string
 * such as objects.provider.Items[2] grows along the way, so that an error names the exact spot in
 * the document. A failure raises EConfigurationError, and properties set before it stay set.
 */
#include "tamsora/hostkit/configuration.h"

#include <nlohmann/json.hpp>

#include "platform/bounded_read.h"
#include "runtime/message_text.h"
#include "tamsora/object.h"
#include "tamsora/variant.h"

namespace tamsora::hostkit {

using json = nlohmann::ordered_json;

EConfigurationError::~EConfigurationError() = default;

// One configured object. The ordered JSON type keeps the members as the document lists them, so
// properties are set in that order, which matters when one setter depends on another.
struct TConfiguration::TEntry {
  std::string ID;
  std::string ClassName;
  json Properties;  // every member but "class", in file order
};

namespace {

// Being noreturn, it lets callers end a branch or a non-void function with it and go on as if the
// check had held.
[[noreturn]] void Fail(const std::string& place, const std::string& reason) {
  throw EConfigurationError(place + ": " + reason);
}

// The text comes from the document, so it goes through TextForMessage before it enters an error
// message.
std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  quoted.append(runtime::TextForMessage(text)).append(1, '"');
  return quoted;
}

// The kinds carry their article because WrongType puts them straight after "got", as in
// "objects.log: expected an object, got an array".
std::string JsonKind(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a Boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

[[noreturn]] void WrongType(const std::string& place, const char* expected, const json& value) {
  Fail(place, std::string("expected ") + expected + ", got " + JsonKind(value));
}

// The size test matters: { "ref": "a", "x": 1 } is an ordinary object whose members are
// properties, not a reference.
bool IsReference(const json& value) {
  return value.is_object() && value.size() == 1 && value.contains("ref");
}

// The ID of a { "ref": id } value.
std::string ReferencedID(const json& value, const std::string& place) {
  // Callers have tested IsReference, so the member exists; only its type is still open, since {
  // "ref": 5 } also counts as a reference.
  const json& id = value.at("ref");
  if (!id.is_string()) WrongType(place + ".ref", "a string", id);
  return id.get<std::string>();
}

// Every reference inside value must name a configured ID.
void CheckReferences(const json& value, const std::string& place,
                     const std::vector<std::string>& ids) {
  // Tested before the general object case, which would otherwise walk into "ref" as if it were a
  // property and never compare the ID.
  if (IsReference(value)) {
    const std::string id = ReferencedID(value, place);
    for (const std::string& known : ids) {
      if (known == id) return;
    }
    Fail(place, "reference to missing ID " + Quoted(id));
  }
  if (value.is_array()) {
    // The index joins the place, so a bad reference in the second element is reported under a name
    // ending in [1].
    for (std::size_t i = 0; i < value.size(); ++i) {
      CheckReferences(value[i], place + "[" + std::to_string(i) + "]", ids);
    }
  } else if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      CheckReferences(member, place + "." + name, ids);
    }
  }
}

// A JSON scalar as a Variant (strings, numbers, Booleans, null).
Variant ScalarVariant(const json& value, const std::string& place) {
  // The parser stores an integer without a minus sign as unsigned, so 5 becomes a 64-bit unsigned
  // Variant and -5 a signed one. Arrays and objects are refused, and so is a reference, even one
  // whose ID CheckReferences has accepted.
  switch (value.type()) {
    case json::value_t::null:
      return Variant::Null();
    case json::value_t::boolean:
      return Variant(value.get<bool>());
    case json::value_t::number_integer:
      return Variant(value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return Variant(value.get<std::uint64_t>());
    case json::value_t::number_float:
      return Variant(value.get<double>());
    case json::value_t::string:
      return Variant(value.get<std::string>());
    default:
      WrongType(place, "a string, a number or a Boolean", value);
  }
}

// The member of a collection's object form that lists its elements.
constexpr const char* kItems = "items";

// Walks the JSON and the object side by side: Configure hands each member to Apply, which sets a
// plain value or passes a class-kind property to ApplyObject; that one returns to Configure for
// sub-objects and, through FillCollection, for elements. It keeps only a reference to the
// resolver, which must outlive it.
class TConfigurer {
 public:
  explicit TConfigurer(const TReferenceResolver& resolve) : Resolve_(resolve) {}

  // Applies the members of properties (a JSON object) to object.
  void Configure(TObject& object, const json& properties, const std::string& place) const {
    if (!properties.is_object()) WrongType(place, "an object", properties);
    for (const auto& [name, value] : properties.items()) {
      const std::string memberPlace = place + "." + name;
      const TPropInfo* prop = object.ClassInfo().FindProperty(name);
      if (prop == nullptr) {
        Fail(memberPlace, "unknown property " + Quoted(name) + " of class " + object.ClassName());
      }
      try {
        // This error already names its place, often a deeper one. The general handler below would
        // put the outer place in front of it again.
        Apply(object, *prop, value, memberPlace);
      } catch (const EConfigurationError&) {
        throw;
      } catch (const std::exception& error) {
        // Errors from the setter or the resolver know nothing of the document, so the member's
        // place is added here.
        Fail(memberPlace, error.what());
      }
    }
  }

 private:
  void Apply(TObject& object, const TPropInfo& prop, const json& value,
             const std::string& place) const {
    const TTypeInfo& type = prop.PropType();
    // Comes before the writability check because a read-only object property can still be
    // configured in place; ApplyObject asks for write access only where it replaces the object.
    if (type.Kind() == TTypeKind::Class) {
      ApplyObject(object, prop, value, place);
      return;
    }
    if (!prop.IsWritable()) Fail(place, "read-only property " + Quoted(prop.Name()));
    prop.SetValue(object, ValueFor(type, value, place));
  }

  // Checks the JSON kind strictly against the property's type, with no conversion from text: "5"
  // is refused for an integer, and so is 5.0, which the parser stores as a floating-point number.
  [[nodiscard]] Variant ValueFor(const TTypeInfo& type, const json& value,
                                 const std::string& place) const {
    switch (type.Kind()) {
      case TTypeKind::Integer:
      case TTypeKind::Int64: {
        if (!value.is_number_integer()) WrongType(place, "an integer", value);
        // Returned unconverted, since values above INT64_MAX are valid for this type and would not
        // fit the signed path below.
        if (value.is_number_unsigned() && type.IsUnsigned64()) {
          return Variant(value.get<std::uint64_t>());
        }
        // Must precede the signed read: 9223372036854775808 is one above INT64_MAX and would turn
        // negative there, so it could slip past a lower bound it never broke.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) {
          Fail(place, "value out of range");
        }
        // An unsigned 64-bit property takes every value from 0 up; the rest have both bounds.
        const auto number = value.get<std::int64_t>();
        // For an unsigned 64-bit type only numbers written with a minus sign get this far, so the
        // lower bound is enough; comparing with MaxValue is left to the other types.
        if (number < type.MinValue() || (!type.IsUnsigned64() && number > type.MaxValue())) {
          Fail(place, "value " + std::to_string(number) + " out of range for " + type.Name());
        }
        return Variant(number);
      }
      case TTypeKind::Float:
        // Integers pass too, so a price may be written as 3 instead of 3.0.
        if (!value.is_number()) WrongType(place, "a number", value);
        return Variant(value.get<double>());
      case TTypeKind::Enumeration:
        // Boolean is an enumeration in the type information, but the document must use true or
        // false, not the names as strings.
        if (type.IsBoolean()) {
          if (!value.is_boolean()) WrongType(place, "a Boolean", value);
          return Variant(value.get<bool>());
        }
        if (!value.is_string()) WrongType(place, "an enumeration name", value);
        // A negative result means the name is unknown. Checking here gives a precise message; the
        // name itself, not its ordinal, goes on to the setter.
        if (type.GetEnumValue(value.get<std::string>()) < 0) {
          Fail(place, "unknown enumeration name " + Quoted(value.get<std::string>()));
        }
        return Variant(value.get<std::string>());
      case TTypeKind::Set: {
        if (!value.is_array()) WrongType(place, "an array of enumeration names", value);
        std::string names;
        for (std::size_t i = 0; i < value.size(); ++i) {
          const std::string itemPlace = place + "[" + std::to_string(i) + "]";
          if (!value[i].is_string()) WrongType(itemPlace, "an enumeration name", value[i]);
          const std::string name = value[i].get<std::string>();
          if (type.ElementType()->GetEnumValue(name) < 0) {
            Fail(itemPlace, "unknown enumeration name " + Quoted(name));
          }
          // Builds the comma-separated text form of a set: ["a", "b"] becomes "a,b", and an empty
          // array gives an empty string, the empty set.
          names += (names.empty() ? "" : ",") + name;
        }
        return Variant(names);
      }
      case TTypeKind::Char:
      case TTypeKind::WChar:
      case TTypeKind::ShortString:
      case TTypeKind::LString:
      case TTypeKind::WString:
        if (!value.is_string()) WrongType(place, "a string", value);
        return Variant(value.get<std::string>());
      case TTypeKind::Variant:
        return ScalarVariant(value, place);
      case TTypeKind::DynArray: {
        if (!value.is_array()) WrongType(place, "an array", value);
        std::vector<Variant> elements;
        for (std::size_t i = 0; i < value.size(); ++i) {
          // Elements must be scalars; a nested array or object fails with the element's index in
          // its place.
          elements.push_back(ScalarVariant(value[i], place + "[" + std::to_string(i) + "]"));
        }
        return Variant::Array(std::move(elements));
      }
      case TTypeKind::Interface: {
        // null clears the property by assigning an empty interface pointer, without asking the
        // resolver.
        if (value.is_null()) return Variant(InterfacePtr<IInterface>());
        if (!IsReference(value)) WrongType(place, "a reference { \"ref\": ID }", value);
        TConfiguredTarget target = Resolve_(ReferencedID(value, place), place);
        if (target.Unknown == nullptr) Fail(place, "the referenced object has no interfaces");
        return Variant(std::move(target.Unknown));
      }
      default:
        Fail(place, "a property of type " + type.Name() + " cannot be configured");
    }
  }

  // A class-kind property: a reference, a collection to fill or a sub-object to configure.
  void ApplyObject(TObject& object, const TPropInfo& prop, const json& value,
                   const std::string& place) const {
    // Both forms replace the object the property points to and so need write access. The forms
    // further down change the object already held, which works for read-only properties too.
    if (value.is_null() || IsReference(value)) {
      if (!prop.IsWritable()) Fail(place, "read-only property " + Quoted(prop.Name()));
      TObject* target = nullptr;
      if (!value.is_null()) {
        target = Resolve_(ReferencedID(value, place), place).Object;
        if (target == nullptr) Fail(place, "the referenced object is not an object of a class");
      }
      prop.SetObject(object, target);
      return;
    }
    TObject* owned = prop.GetObject(object);
    // An object or array in the document never creates the sub-object; the owner must already hold
    // one.
    if (owned == nullptr) Fail(place, "property " + Quoted(prop.Name()) + " holds no object");
    if (value.is_object()) {
      // A collection with properties of its own: the properties, then "items" as its elements.
      const auto items = value.find(kItems);
      // Without "items", or when the class publishes a property of that very name, the value is
      // plain properties and "items" gets no special meaning.
      if (items == value.end() || owned->ClassInfo().FindProperty(kItems) != nullptr) {
        Configure(*owned, value, place);
        return;
      }
      // Works on a copy without "items", which Configure would reject as an unknown property. The
      // collection's own properties are set before the first Add, so new elements are created
      // under them.
      json properties = value;
      properties.erase(kItems);
      Configure(*owned, properties, place);
      if (!items->is_array()) WrongType(place + "." + kItems, "an array", *items);
      FillCollection(*owned, *items, place + "." + kItems);
      return;
    }
    if (!value.is_array()) WrongType(place, "a reference, an object or an array", value);
    FillCollection(*owned, value, place);
  }

  // One published Add per element of value (an array of objects), then the element's properties.
  void FillCollection(TObject& owned, const json& value, const std::string& place) const {
    // Having a published Add method is what makes an object a collection here. Elements are
    // appended to those already present, so configuring the same object twice adds them twice.
    if (owned.ClassInfo().FindMethod("Add") == nullptr) {
      Fail(place, "class " + owned.ClassName() + " is not a collection (no method Add)");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string itemPlace = place + "[" + std::to_string(i) + "]";
      if (!value[i].is_object()) WrongType(itemPlace, "an object", value[i]);
      TObject* item = nullptr;
      // Covers Add alone; Configure below stays outside because its errors already carry their own
      // place.
      try {
        item = InvokeObjectMethod(owned, "Add", {});
      } catch (const std::exception& error) {
        Fail(itemPlace, error.what());
      }
      if (item == nullptr) Fail(itemPlace, "Add gave no item");
      Configure(*item, value[i], itemPlace);
    }
  }

  const TReferenceResolver& Resolve_;
};

}  // namespace

// Both are defined here because Entries_ owns its TEntry objects through std::unique_ptr, whose
// deletion needs the complete type.
TConfiguration::TConfiguration() = default;
TConfiguration::~TConfiguration() = default;

// Builds the whole result or throws; a half-read configuration is never returned. Top-level
// members other than "objects" are ignored, and a document without "objects" gives an empty
// configuration.
std::shared_ptr<const TConfiguration> TConfiguration::Parse(
    const std::string& text, const std::string& source, const std::vector<std::string>& knownIDs) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    Fail(source, std::string("malformed JSON: ") + error.what());
  }
  if (!document.is_object()) WrongType(source, "an object", document);
  std::shared_ptr<TConfiguration> result(new TConfiguration());
  const auto objects = document.find("objects");
  if (objects == document.end()) return result;
  if (!objects->is_object()) WrongType("objects", "an object", *objects);
  for (const auto& [id, body] : objects->items()) {
    const std::string place = ObjectPlace(id);
    if (!body.is_object()) WrongType(place, "an object", body);
    const auto className = body.find("class");
    if (className == body.end()) Fail(place, "no \"class\"");
    if (!className->is_string()) WrongType(place + ".class", "a string", *className);
    auto entry = std::make_unique<TEntry>();
    entry->ID = id;
    entry->ClassName = className->get<std::string>();
    entry->Properties = body;
    // "class" describes the entry and is not a property; left in, Configure would look it up on
    // the object.
    entry->Properties.erase("class");
    result->IDs_.push_back(id);
    result->Entries_.push_back(std::move(entry));
  }
  // References are checked only after every entry is collected, so an object may refer to one
  // defined later in the document. knownIDs adds targets that the document itself does not define.
  std::vector<std::string> referable = result->IDs_;
  referable.insert(referable.end(), knownIDs.begin(), knownIDs.end());
  for (const auto& entry : result->Entries_) {
    CheckReferences(entry->Properties, ObjectPlace(entry->ID), referable);
  }
  return result;
}

// An unknown ID gives an empty string, as does an entry whose class is written as ""; Has tells
// the two apart.
std::string TConfiguration::ClassNameOf(const std::string& id) const {
  for (const auto& entry : Entries_) {
    if (entry->ID == id) return entry->ClassName;
  }
  return {};
}

bool TConfiguration::Has(const std::string& id) const {
  for (const auto& entry : Entries_) {
    if (entry->ID == id) return true;
  }
  return false;
}

// The object's class is not compared with the entry's ClassName; a mismatch shows only as an
// unknown property or a wrong type. The resolver is used during this call and not kept.
void TConfiguration::ConfigureObject(const std::string& id, TObject& object,
                                     const TReferenceResolver& resolve) const {
  for (const auto& entry : Entries_) {
    if (entry->ID == id) {
      TConfigurer(resolve).Configure(object, entry->Properties, ObjectPlace(id));
      return;
    }
  }
  Fail(ObjectPlace(id), "not configured");
}

// The common root of error places, so that Parse and ConfigureObject report the same object in the
// same words.
std::string ObjectPlace(std::string_view id) { return "objects." + runtime::TextForMessage(id); }

std::string ReadConfigurationFile(const std::string& fileName) {
  // The read itself is bounded, so an oversized file is refused rather than loaded whole and
  // measured afterwards.
  platform::TBoundedRead read = platform::ReadFileUpTo(fileName, kMaxConfigurationBytes);
  switch (read.Outcome) {
    case platform::TBoundedRead::TOutcome::Read:
      // The explicit move is needed: a member of a local variable is not moved implicitly on
      // return and would be copied.
      return std::move(read.Bytes);
    case platform::TBoundedRead::TOutcome::TooLarge:
      throw EConfigurationError(fileName + ": more than " + std::to_string(kMaxConfigurationBytes) +
                                " bytes, over the limit of a configuration file");
    case platform::TBoundedRead::TOutcome::Failed:
      break;
  }
  throw EConfigurationError(fileName + ": cannot be read (" + read.Error + ")");
}

}  // namespace tamsora::hostkit
