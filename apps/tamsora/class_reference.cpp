/*
 * Walks class descriptors depth first and writes a Markdown section for each class name it meets.
 * WriteClassReference makes a sample object for each listed class and passes it to one shared
 * writer, whose set of names ends cycles and drops repeats. For a property that holds an object or
 * a collection, the writer notes the class behind it together with the live object found in the
 * sample, so that nested defaults are also read from real values. Those nested objects are
 * borrowed from the sample, which must outlive the Describe call that reaches them.
 */
#include "class_reference.h"

#include <set>
#include <string>

#include "tamsora/collection.h"
#include "tamsora/exceptions.h"
#include "tamsora/guid.h"
#include "tamsora/object.h"

namespace tamsora::tool {

namespace {

// The contract's interfaces by name; others by identifier.
std::string InterfaceName(const TGUID& guid) {
  // The table keeps pointers to the identifiers, and the loop compares the identifiers themselves,
  // not their addresses.
  static const struct {
    const TGUID* Guid;
    const char* Name;
  } kKnown[] = {{&iid::IInterface, "IInterface"},
                {&iid::IXQInterface, "IXQInterface"},
                {&iid::IDataSet, "IDataSet"},
                {&iid::IDataProvider, "IDataProvider"},
                {&iid::IDBLog, "IDBLog"},
                {&iid::IDBConnection, "IDBConnection"},
                {&iid::IDataControl, "IDataControl"},
                {&iid::IDBInitializer, "IDBInitializer"}};
  for (const auto& known : kKnown) {
    if (*known.Guid == guid) return known.Name;
  }
  return "interface " + guid.ToString();
}

// The type as a configuration writer sees it.
std::string TypeText(const TTypeInfo& type) {
  switch (type.Kind()) {
    case TTypeKind::Interface:
      return InterfaceName(type.Guid());
    case TTypeKind::LString:
    case TTypeKind::WString:
    case TTypeKind::ShortString:
      return "string";
    case TTypeKind::Enumeration:
      return type.IsBoolean() ? "Boolean" : type.Name();
    default:
      return type.Name();
  }
}

// Empty for a type without named values. A set takes its names from its element type: for elements
// a and b the result is "array of: `a`, `b`", while the plain enumeration gives "`a`, `b`".
std::string ValuesText(const TTypeInfo& type) {
  const TTypeInfo* names = type.Kind() == TTypeKind::Set ? type.ElementType() : &type;
  if (names == nullptr || names->Kind() != TTypeKind::Enumeration) return "";
  if (names->IsBoolean()) return "`true`, `false`";
  std::string text = type.Kind() == TTypeKind::Set ? "array of: " : "";
  for (std::size_t i = 0; i < names->EnumNames().size(); ++i) {
    text += (i > 0 ? ", `" : "`") + names->EnumNames()[i] + "`";
  }
  return text;
}

// What a collection property holds: its item class and, when a sample owner shows the
// collection, a sample item added through the collection's published Add (so that the item's
// own class shows, not the class Add declares; the collection owns the item, and the owner's
// sample the collection). Class nil for a property that is no collection.
struct TCollectionItems {
  // Neither pointer is owned here.
  const TClassInfo* Class = nullptr;
  TObject* Sample = nullptr;
};

// Tries three sources, the most exact first: the class of an item really added, the item class
// that the live collection states, and the result class that Add declares.
TCollectionItems CollectionItems(const TClassInfo& info, TObject* sample,
                                 const TPropInfo& property) {
  const TMethodInfo* add = info.FindMethod("Add");
  // An Add without an object result does not count, so a class that merely has a method of that
  // name is not taken for a collection on that ground.
  const bool addsItems =
      add != nullptr && add->ResultType() != nullptr && add->ResultType()->ClassType() != nullptr;
  TObject* collection = sample != nullptr ? property.GetObject(*sample) : nullptr;
  if (collection != nullptr && addsItems) {
    try {
      if (TObject* item = InvokeObjectMethod(*collection, "Add", {})) {
        return {&item->ClassInfo(), item};
      }
    } catch (const Exception&) {
      // Described by the declared class below.
    }
  }
  // Reached when no sample item came about. The cast of a null collection gives null, so a missing
  // sample falls through to the declared class.
  if (const auto* items = dynamic_cast<const TCollection*>(collection)) {
    return {&items->ItemClass(), nullptr};
  }
  if (!addsItems) return {};
  return {add->ResultType()->ClassType(), nullptr};
}

// The default is whatever a freshly made sample returns for the property. A blank cell means that
// there is none to show, whereas an empty text is written as a pair of quotes to tell the two
// apart.
std::string DefaultText(TObject* sample, const TPropInfo& property) {
  if (sample == nullptr) return "";
  const TTypeKind kind = property.Kind();
  if (kind == TTypeKind::Class || kind == TTypeKind::Interface || kind == TTypeKind::Method) {
    return "";
  }
  try {
    const Variant value = property.GetValue(*sample);
    if (value.IsEmpty() || value.IsNull()) return "";
    const std::string text = value.AsString();
    if (text.empty()) return "\"\"";
    // A Boolean's text may be "True" or "-1" for true; other texts are shown as false.
    if (property.PropType().IsBoolean())
      return text == "True" || text == "-1" ? "`true`" : "`false`";
    return "`" + text + "`";
  } catch (const Exception&) {
    // A getter that throws costs only its own cell, not the whole reference.
    return "";
  }
}

class TReferenceWriter {
 public:
  explicit TReferenceWriter(std::ostream& out) : Out_(out) {}

  void Describe(const TClassInfo& info, TObject* sample) {
    // The name goes into the set before the classes below are visited, so a class that leads back
    // to itself ends here. The first visit also decides which sample supplies the defaults.
    if (!Described_.insert(info.Name()).second) return;
    Out_ << "### " << info.Name() << "\n\n";
    Out_ << "Unit `" << info.UnitName() << "`";
    if (info.Parent() != nullptr) {
      Out_ << "; descends from ";
      for (const TClassInfo* parent = info.Parent(); parent != nullptr; parent = parent->Parent()) {
        // For a class with parent B, whose own parent is A, this writes "`B` → `A`", the nearest
        // first.
        Out_ << (parent == info.Parent() ? "`" : " → `") << parent->Name() << "`";
      }
    }
    Out_ << ".\n\n";
    // Gathered first and described after the methods, because a section written now would land in
    // the middle of this table.
    std::vector<TCollectionItems> reached;  // the classes to describe next, with samples
    const auto properties = info.Properties();
    if (!properties.empty()) {
      Out_ << "| Property | Type | Access | Values | Default |\n|---|---|---|---|---|\n";
      for (const TPropInfo* property : properties) {
        std::string type = TypeText(property->PropType());
        std::string values = ValuesText(property->PropType());
        if (const TClassInfo* target = property->PropType().ClassType()) {
          const TCollectionItems items = CollectionItems(*target, sample, *property);
          // Null without a sample or when the property holds no object; the section of that class
          // then has blank defaults.
          TObject* owned = sample != nullptr ? property->GetObject(*sample) : nullptr;
          // Both classes need a section here: the collection's for its own properties, then the
          // item's. A collection without properties is shown as a plain array, and only its item
          // class is followed.
          if (items.Class != nullptr && !target->Properties().empty()) {
            // A collection with properties of its own: an object whose "items" are the items.
            type = "collection of " + items.Class->Name();
            values = "object with `items`, see " + target->Name();
            reached.push_back({target, owned});
            reached.push_back(items);
          } else if (items.Class != nullptr) {
            type = "collection of " + items.Class->Name();
            values = "array of objects, see " + items.Class->Name();
            reached.push_back(items);
          } else {
            values = "object, see " + target->Name();
            reached.push_back({target, owned});
          }
        } else if (property->Kind() == TTypeKind::Interface) {
          values = "`{ \"ref\": \"id\" }`";
        }
        Out_ << "| " << property->Name() << " | " << type << " | "
             << (property->IsWritable() ? "read/write" : "read-only") << " | " << values << " | "
             << DefaultText(sample, *property) << " |\n";
      }
      Out_ << "\n";
    }
    const auto methods = info.Methods();
    if (!methods.empty()) {
      Out_ << "Methods: ";
      for (std::size_t i = 0; i < methods.size(); ++i) {
        const TMethodInfo& method = *methods[i];
        Out_ << (i > 0 ? ", `" : "`") << method.Name() << "(";
        for (std::size_t p = 0; p < method.Params().size(); ++p) {
          Out_ << (p > 0 ? ", " : "") << method.Params()[p].Name << ": "
               << TypeText(*method.Params()[p].ParamType);
        }
        Out_ << ")";
        if (method.ResultType() != nullptr) Out_ << ": " << TypeText(*method.ResultType());
        Out_ << "`";
      }
      Out_ << ".\n\n";
    }
    // The recursion runs while the caller's sample is still alive, which keeps the borrowed nested
    // objects valid.
    for (const TCollectionItems& next : reached) Describe(*next.Class, next.Sample);
  }

 private:
  std::ostream& Out_;
  std::set<std::string> Described_;
};

// A default-constructed object of the class, released at the end of the scope.
class TSample {
 public:
  // Without a constructor the object stays null and no defaults are shown. A successful query
  // hands out a counted reference, and from then on the object's life hangs on that reference, not
  // on delete.
  explicit TSample(const TReferenceClass& entry) {
    if (entry.Constructor == nullptr) return;
    Object_ = entry.Constructor();
    void* raw = nullptr;
    if (entry.Class->QueryObject(Object_, IInterface::IID, &raw) == S_OK) {
      Reference_ = static_cast<IInterface*>(raw);
    }
  }
  ~TSample() {
    if (Reference_ != nullptr) {
      Reference_->Release();  // the only reference: the object goes with it
    } else {
      // For a class that does not give out IInterface, or for no object at all, where deleting
      // null does nothing.
      delete Object_;
    }
  }
  // A copy would release or delete the same object a second time.
  TSample(const TSample&) = delete;
  TSample& operator=(const TSample&) = delete;
  [[nodiscard]] TObject* Object() const { return Object_; }

 private:
  TObject* Object_ = nullptr;
  IInterface* Reference_ = nullptr;
};

}  // namespace

void WriteClassReference(const std::vector<TReferenceClass>& classes, std::ostream& out) {
  TReferenceWriter writer(out);
  for (const TReferenceClass& entry : classes) {
    // Lives for one turn of the loop, long enough for everything that Describe reaches through it.
    // A listed class that an earlier one already reached is skipped by its name.
    TSample sample(entry);
    writer.Describe(*entry.Class->Info, sample.Object());
  }
}

}  // namespace tamsora::tool
