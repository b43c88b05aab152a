// The host framework's configuration of objects under IDs, through published properties only,
// with host classes declared by the descriptor API (no module needed).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tamsora/collection.h"
#include "tamsora/hostkit/configuration.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host_registry.h"
#include "tamsora/object.h"

namespace tamsora::test {

// The configuration gives these values as text, matched without regard to case: "shblue" sets
// shBlue. The strings in TAMSORA_ENUM follow the order of the enumerators, so a new value has to
// be added at the same position in both.
enum class TShade : std::uint8_t { shRed, shGreen, shBlue };
TAMSORA_ENUM(TShade, "shRed", "shGreen", "shBlue")

class TSetting : public TCollectionItem {
  TAMSORA_CLASS(TSetting, TCollectionItem)
  explicit TSetting(TCollection* owner) : TCollectionItem(owner) {}
  std::string Key;
  std::int32_t Level = 0;
  TShade Shade = TShade::shRed;
};

// Passing the class of TSetting to the base tells the collection what its items are; an array in
// the configuration then becomes one TSetting per element.
class TSettings : public TCollection {
  TAMSORA_CLASS(TSettings, TCollection)
  TSettings() : TCollection(TCollectionItemClass::Of<TSetting>()) {}
};

// The object under configuration, with one property for each kind of value the tests set: text,
// characters, numbers, enumerations, sets, lists, references and a nested collection. The defaults
// matter, since a property left out of the JSON keeps its value from here.
class TGadget : public TObject {
  TAMSORA_CLASS(TGadget, TObject)
  TGadget() { ++Made; }
  // Counts constructions across the whole process and is never set back, so a test has to compare
  // two readings instead of expecting an absolute number.
  static inline int Made = 0;

  std::string Name;
  std::u16string Wide;
  TShortString Short;
  char Initial = ' ';
  char16_t WideInitial = u' ';
  Currency Price;
  std::int32_t Count = 0;
  std::uint8_t Small = 0;
  std::int64_t Big = 0;
  std::uint64_t Huge = 0;
  double Ratio = 0;
  bool Enabled = false;
  TShade Shade = TShade::shRed;
  TSet<TShade> Shades;
  Variant Any;
  std::vector<std::int32_t> Numbers;
  // Filled from a "ref" to another ID. The pointer is not owned: this class never deletes it.
  TGadget* Partner = nullptr;
  InterfacePtr<IDBLog> Log;
  std::string Strict;
  // Hands out the collection itself, so the configuration can add items to it although the
  // property has no setter.
  TSettings* GetSettings() { return &Settings_; }
  // Throws before assigning, so a refused value leaves the old one in place. The tests use it to
  // see how a setter's own exception is reported.
  void SetStrict(const std::string& value) {
    if (value == "bad") throw XQException("Strict refuses \"bad\"");
    Strict = value;
  }

 private:
  TSettings Settings_;
};

TAMSORA_REGISTER_CLASS(TSetting, "Tamsora_Test_Gadget", [](auto& c) {
  c.Property("Key", &TSetting::Key)
      .Property("Level", &TSetting::Level)
      .Property("Shade", &TSetting::Shade);
})
TAMSORA_REGISTER_CLASS(TSettings, "Tamsora_Test_Gadget")
TAMSORA_REGISTER_CLASS(TGadget, "Tamsora_Test_Gadget", [](auto& c) {
  // Only names listed here can be set from a configuration. Strict is read from its field but
  // written through SetStrict, so the check there also applies to configured values.
  c.Property("Name", &TGadget::Name)
      .Property("Wide", &TGadget::Wide)
      .Property("Short", &TGadget::Short)
      .Property("Initial", &TGadget::Initial)
      .Property("WideInitial", &TGadget::WideInitial)
      .Property("Price", &TGadget::Price)
      .Property("Count", &TGadget::Count)
      .Property("Small", &TGadget::Small)
      .Property("Big", &TGadget::Big)
      .Property("Huge", &TGadget::Huge)
      .Property("Ratio", &TGadget::Ratio)
      .Property("Enabled", &TGadget::Enabled)
      .Property("Shade", &TGadget::Shade)
      .Property("Shades", &TGadget::Shades)
      .Property("Any", &TGadget::Any)
      .Property("Numbers", &TGadget::Numbers)
      .Property("Partner", &TGadget::Partner)
      .Property("Log", &TGadget::Log)
      .Property("Strict", &TGadget::Strict, &TGadget::SetStrict)
      .ReadOnly("Settings", &TGadget::GetSettings);
})

namespace {

using hostkit::EConfigurationError;
using hostkit::THostRegistry;

// Gives each test a fresh registry that knows one class, TGadget, and holds one object placed by
// the host under "log". TSetting needs no registration with the registry, because its items come
// into being inside a gadget's collection.
class HostConfiguration : public TempDirTest {
 protected:
  HostConfiguration() : Registry(new THostRegistry()) {
    Registry->RegisterHostClass(TGadget::StaticClassInfo());
    Log = InterfacePtr<IDBLog>(hostkit::TRecordingDBLog::Create());
    Registry->SetObject("log", InterfacePtr<IInterface>(Log));
  }

  // The lookup makes the object if it does not exist yet, so calling this is enough to trigger
  // creation and any configuration error. Don't keep the reference across ReleaseObject or a new
  // load, since the ID may then stand for another object.
  TGadget& Gadget(const std::string& id) {
    return dynamic_cast<TGadget&>(*Registry->GetConfigured(id).Object);
  }

  InterfacePtr<THostRegistry> Registry;
  // Kept beside the registry so that tests can check that a reference to "log" leads to this very
  // object.
  InterfacePtr<IDBLog> Log;
};

TEST_F(HostConfiguration, FileSetsEveryPropertyKindByName) {
  const std::string file = Temp.File("host.json");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // registry reads the file.
  std::ofstream(file) << R"({ "objects": {
    "main": { "class": "TGadget", "Name": "  Main  ", "Wide": "wide", "Short": "short", "Initial": "Q",
              "WideInitial": "W", "Price": 12.3456,
              "Count": -7, "Small": 255, "Big": 9007199254740993, "Huge": 9223372036854775807, "Ratio": 0.25,
              "Enabled": true, "Shade": "shblue", "Shades": ["shRed", "shBlue"],
              "Any": "text", "Numbers": [3, 1, 2], "Partner": { "ref": "other" },
              "Log": { "ref": "log" }, "Strict": "fine",
              "Settings": [ { "Key": "a", "Level": 1 }, { "Key": "b", "Shade": "shGreen" } ] },
    "other": { "class": "TGadget", "Name": "Other" } } })";
  Registry->LoadConfigurationFile(file);
  EXPECT_EQ(Registry->GetConfigurationFileName(), file);

  TGadget& main = Gadget("main");
  EXPECT_EQ(main.Name, "  Main  ");
  EXPECT_EQ(main.Wide, u"wide");
  EXPECT_EQ(main.Short.Text(), "short");
  EXPECT_EQ(main.Initial, 'Q');
  EXPECT_EQ(main.WideInitial, u'W');
  // Currency is compared by its scaled integer: 12.3456 with four decimals is 123456.
  EXPECT_EQ(main.Price, Currency::FromScaled(123456));
  EXPECT_EQ(main.Count, -7);
  EXPECT_EQ(main.Small, 255);
  // This is 2 to the power 53 plus 1, which a double cannot hold; a reader that passed integers
  // through floating point would give 9007199254740992.
  EXPECT_EQ(main.Big, 9007199254740993);
  EXPECT_EQ(main.Huge, 9223372036854775807U);
  EXPECT_EQ(main.Ratio, 0.25);
  EXPECT_TRUE(main.Enabled);
  EXPECT_EQ(main.Shade, TShade::shBlue);
  EXPECT_EQ(main.Shades, (TSet<TShade>{TShade::shRed, TShade::shBlue}));
  EXPECT_EQ(main.Any.AsString(), "text");
  EXPECT_EQ(main.Numbers, (std::vector<std::int32_t>{3, 1, 2}));
  // "main" refers to "other", which comes later in the file, so the order of the entries does not
  // restrict references.
  EXPECT_EQ(main.Partner, &Gadget("other"));
  EXPECT_EQ(main.Log.Get(), Log.Get());
  EXPECT_EQ(main.Strict, "fine");
  ASSERT_EQ(main.GetSettings()->Count(), 2);
  auto* second = dynamic_cast<TSetting*>(main.GetSettings()->Items(1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Key, "b");
  EXPECT_EQ(second->Shade, TShade::shGreen);
}

TEST_F(HostConfiguration, ObjectIsMadeOnFirstLookupAndShared) {
  Registry->LoadConfiguration(R"({"objects": {"a": {"class": "TGadget"},
                                              "b": {"class": "TGadget", "Partner": {"ref": "a"}}}})");
  // Read after the load, so the difference counts only what the lookups make: "b" and the "a" it
  // refers to, 2 in all, although both are looked up again below.
  const int before = TGadget::Made;
  EXPECT_FALSE(Registry->IsObjectCreated("a"));
  TGadget& b = Gadget("b");
  EXPECT_EQ(b.Partner, &Gadget("a"));
  EXPECT_EQ(&Gadget("b"), &b);
  EXPECT_EQ(TGadget::Made - before, 2);
}

TEST_F(HostConfiguration, RegistryListsFindsAndReleasesWhatItHolds) {
  Registry->LoadConfiguration(R"({"objects": {"a": {"class": "TGadget", "Count": 1},
                                              "b": {"class": "tgadget"}}})");
  // Classes: found ignoring case, unregistered by name.
  EXPECT_EQ(Registry->GetClassCount(), 1);
  EXPECT_EQ(Registry->FindClass("TGADGET")->Info, &TGadget::StaticClassInfo());
  // With one class registered, index 1 is just past the end and yields null instead of an error;
  // the ID list below answers index 3 of 3 with an empty string.
  EXPECT_EQ(Registry->GetClassByIndex(1), nullptr);
  // IDs: the configured ones in file order, then those the host put in place.
  ASSERT_EQ(Registry->GetObjectIDCount(), 3);
  EXPECT_EQ(Registry->GetObjectIDByIndex(0), "a");
  EXPECT_EQ(Registry->GetObjectIDByIndex(2), "log");
  EXPECT_EQ(Registry->GetObjectIDByIndex(3), "");
  // The class name comes back as the configuration spells it, not as the class was registered.
  EXPECT_EQ(Registry->GetClassNameOfID("b"), "tgadget");
  EXPECT_EQ(Registry->GetClassNameOfID("log"), "");

  // Changes the live object only. The configuration still says 1, which is how the lookup after
  // the release can be told from one that found the old object.
  Gadget("a").Count = 5;
  EXPECT_TRUE(Registry->IsObjectCreated("a"));
  EXPECT_TRUE(Registry->ReleaseObject("a"));
  EXPECT_FALSE(Registry->ReleaseObject("a"));
  EXPECT_EQ(Gadget("a").Count, 1) << "a released ID is made again from its configuration";

  // The host's own objects survive a new configuration; configured ones do not.
  Registry->LoadConfiguration(R"({"objects": {}})");
  // The lookup above had made "a" again, so the load really dropped an existing object here.
  EXPECT_FALSE(Registry->IsObjectCreated("a"));
  EXPECT_TRUE(Registry->IsObjectCreated("log"));
  InterfacePtr<IInterface> obj;
  Registry->GetObjectByID("log", IDBLog::IID, obj);
  EXPECT_EQ(obj.Get(), static_cast<IInterface*>(Log.Get()));

  EXPECT_TRUE(Registry->UnregisterClass("tGadget"));
  EXPECT_FALSE(Registry->IsClassRegistered("TGadget"));
  InterfacePtr<IInterface> none;
  // CreateObject reports failure by returning false and leaves the reason in GetLastError, unlike
  // GetConfigured, which throws.
  EXPECT_FALSE(Registry->CreateObject("TGadget", IInterface::IID, none));
  EXPECT_EQ(Registry->GetLastError(), "unknown class \"TGadget\"");
}

// Objects is pasted between the braces of "objects", so it may hold several entries; Message is
// the complete expected text, including the path.
struct TBadCase {
  const char* Objects;  // the members of "objects"
  const char* Message;
};

TEST_F(HostConfiguration, FaultNamesItsPlaceAndNothingIsHandedOut) {
  // Messages start with the path to the fault, with array positions counted from 0: Settings[2] is
  // the third item. In the circular case, making "g" requires "h", whose Partner asks for the
  // unfinished "g", so the fault is placed at objects.h.
  const TBadCase cases[] = {
      {R"("g": {"class": "TNope"})", "objects.g.class: unknown class \"TNope\""},
      {R"("g": {"class": "TGadget", "Colour": 1})",
       "objects.g.Colour: unknown property \"Colour\" of class TGadget"},
      {R"("g": {"class": "TGadget", "Count": "three"})",
       "objects.g.Count: expected an integer, got a string"},
      {R"("g": {"class": "TGadget", "Enabled": 1})",
       "objects.g.Enabled: expected a Boolean, got an integer"},
      {R"("g": {"class": "TGadget", "Huge": -1})",
       "objects.g.Huge: value -1 out of range for UInt64"},
      {R"("g": {"class": "TGadget", "Small": 256})",
       "objects.g.Small: value 256 out of range for Byte"},
      {R"("g": {"class": "TGadget", "Settings": [{}, {}, {"Shade": "shPink"}]})",
       "objects.g.Settings[2].Shade: unknown enumeration name \"shPink\""},
      {R"("g": {"class": "TGadget", "Shades": ["shRed", "shPink"]})",
       "objects.g.Shades[1]: unknown enumeration name \"shPink\""},
      {R"("g": {"class": "TGadget", "Settings": "all"})",
       "objects.g.Settings: expected a reference, an object or an array, got a string"},
      {R"("g": {"class": "TGadget", "Strict": "bad"})", "objects.g.Strict: Strict refuses \"bad\""},
      {R"("g": {"class": "TGadget", "Partner": {"ref": "h"}},
          "h": {"class": "TGadget", "Partner": {"ref": "g"}})",
       "objects.h.Partner: circular reference to ID \"g\""},
      {R"("g": {"class": "TGadget", "Partner": {"ref": "log"}})",
       "objects.g.Partner: the referenced object is not an object of a class"},
  };
  for (const TBadCase& c : cases) {
    // These configurations load without complaint, because their faults show only when the object
    // is made.
    Registry->LoadConfiguration(std::string(R"({"objects": {)") + c.Objects + "}}");
    EXPECT_TRUE(
        ThrowsWithMessage<EConfigurationError>([&] { Registry->GetConfigured("g"); }, c.Message))
        << c.Objects;
    EXPECT_FALSE(Registry->IsObjectCreated("g")) << c.Objects;
    InterfacePtr<IInterface> obj;
    // The same failure through the other lookup: nothing is thrown, the pointer stays null and the
    // message is left in GetLastError.
    Registry->GetObjectByID("g", IInterface::IID, obj);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Registry->GetLastError(), c.Message);
  }
}

// Unlike the faults above, these stop the load itself, before any object is looked up. Missing IDs
// are found even inside nested items, as with Settings[0].Key.
TEST_F(HostConfiguration, LoadRefusesMalformedTextAndReferencesToMissingIDs) {
  const TBadCase cases[] = {
      {R"("g": {"class": "TGadget", "Partner": {"ref": "nobody"}})",
       "objects.g.Partner: reference to missing ID \"nobody\""},
      {R"("g": {"class": "TGadget", "Settings": [{"Key": {"ref": "x"}}]})",
       "objects.g.Settings[0].Key: reference to missing ID \"x\""},
      {R"("g": {"Name": "no class"})", "objects.g: no \"class\""},
      {R"("g": ["TGadget"])", "objects.g: expected an object, got an array"},
  };
  // Loaded first so that the end of the test can tell whether a refused load disturbed it.
  Registry->LoadConfiguration(R"({"objects": {"kept": {"class": "TGadget"}}})");
  for (const TBadCase& c : cases) {
    EXPECT_TRUE(ThrowsWithMessage<EConfigurationError>(
        [&] { Registry->LoadConfiguration(std::string(R"({"objects": {)") + c.Objects + "}}"); },
        c.Message));
  }
  // The text breaks off after the key. Only the start of the message is compared, as the rest
  // describes the parsing error itself.
  EXPECT_TRUE(ThrowsWithPrefix<EConfigurationError>(
      [&] { Registry->LoadConfiguration(R"({"objects": {"g": )"); },
      "configuration: malformed JSON: "));
  const std::string file = Temp.File("broken.json");
  std::ofstream(file) << "{ nope";
  // For a file, its name takes the place of "configuration" at the start of the message.
  EXPECT_TRUE(ThrowsWithPrefix<EConfigurationError>([&] { Registry->LoadConfigurationFile(file); },
                                                    file + ": malformed JSON: "));
  // A refused load leaves the previous configuration in force.
  EXPECT_TRUE(Registry->HasObjectID("kept"));
  // Goes beyond the ID check: the entry can still be turned into an object, with Name at its
  // default.
  EXPECT_EQ(Gadget("kept").Name, "");
}

}  // namespace
}  // namespace tamsora::test
