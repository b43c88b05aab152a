/*
 * Checks how a Variant converts, compares, copies and names its types, mostly through tables of
 * cases that a loop runs and labels with the type or case name. The conversion tests separate
 * three outcomes: a value, a type cast error for a pair of types that cannot convert, and a plain
 * variant error for a value out of range. Later tests build on the same rules, sending values
 * through text and back, and watch an interface's reference count while variants are copied, moved
 * and overwritten.
 */
#include "tamsora/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tamsora/exceptions.h"

namespace tamsora {
namespace {

using test::ThrowsWithMessage;

// An interface whose reference count the tests watch.
struct CountedInterface final : IInterface {
  // Offers no other interface: the out pointer is cleared before the call reports failure, as COM
  // callers expect.
  HRESULT QueryInterface(const TGUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return ++Count; }
  // Unlike a usual Release, reaching zero deletes nothing, so the tests can keep the object on the
  // stack and still read Count afterwards.
  std::int32_t Release() override { return --Count; }
  // Starts at 0 rather than 1, so the count equals the number of references held by variants and
  // pointers.
  std::int32_t Count = 0;
};

// Takes the amount in ten-thousandths, the unit Currency stores: Cur(25000) is 2.5 and Cur(1) is
// 0.0001.
Variant Cur(std::int64_t scaled) { return Variant(Currency::FromScaled(scaled)); }

// Covers the source types that reach Integer, with fractions rounded to the nearest whole number
// and exact halves going to the even neighbour.
TEST(VariantConversion, ToInteger) {
  struct Case {
    Variant Value;
    std::int32_t Expected;
  };
  // True becomes -1, not 1. The Currency rows show that a tie is judged on the scaled value: 25000
  // is exactly 2.5 and gives 2, while 25001 is 2.5001, just past the tie, and gives 3. The "$"
  // prefix marks hexadecimal text, so "$10" is 16.
  const Case cases[] = {
      {Variant(), 0},
      {Variant(true), -1},
      {Variant(false), 0},
      {Variant(std::int8_t{-5}), -5},
      {Variant(std::uint8_t{200}), 200},
      {Variant(std::int16_t{-300}), -300},
      {Variant(std::uint16_t{65535}), 65535},
      {Variant(std::uint32_t{7}), 7},
      {Variant(std::int64_t{-2147483648}), std::numeric_limits<std::int32_t>::min()},
      {Variant(std::uint64_t{9}), 9},
      {Variant(2.5), 2},  // half to even
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(2.6), 3},
      {Variant(1.5F), 2},
      {Cur(25000), 2},
      {Cur(35000), 4},
      {Cur(-25000), -2},
      {Cur(25001), 3},
      {Variant(TDateTime(1.5)), 2},
      {Variant("42"), 42},
      {Variant("$10"), 16},
      {Variant(" 2.5 "), 2},  // not an integer text: parsed as a float and rounded
      {Variant(u"17"), 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Value.AsInteger(), c.Expected) << Variant::TypeName(c.Value.VarType());
  }
  // The largest Int64 has no exact Double, where it would become 2^63; getting it back unchanged
  // shows that the conversion does not pass through floating point.
  EXPECT_EQ(Variant(std::numeric_limits<std::int64_t>::max()).AsInt64(),
            std::numeric_limits<std::int64_t>::max());
  // The digits alone are one more than the largest Int64, so this text is only in range when its
  // sign is taken into account.
  EXPECT_EQ(Variant("-9223372036854775808").AsInt64(), std::numeric_limits<std::int64_t>::min());
}

// The comparisons are exact on purpose: each expected number is the very Double, scaled integer or
// day count the conversion has to give.
TEST(VariantConversion, ToDoubleCurrencyAndDate) {
  EXPECT_EQ(Variant().AsDouble(), 0.0);
  EXPECT_EQ(Variant(true).AsDouble(), -1.0);
  // 12345 ten-thousandths divided by 10000 must give the Double nearest to 1.2345.
  EXPECT_EQ(Cur(12345).AsDouble(), 1.2345);
  EXPECT_EQ(Variant("1.5e3").AsDouble(), 1500.0);
  EXPECT_EQ(Variant("$10").AsDouble(), 16.0);
  // 2^64 - 1 needs 64 significant bits and a Double has 53, so it rounds up to 2^64.
  EXPECT_EQ(Variant(std::numeric_limits<std::uint64_t>::max()).AsDouble(), 18446744073709551616.0);

  // 1.23456 is 12345.6 ten-thousandths, which rounds to 12346.
  EXPECT_EQ(Variant(1.23456).AsCurrency().Scaled, 12346);
  EXPECT_EQ(Variant(3).AsCurrency().Scaled, 30000);
  // Follows the integer rule for True: -1, which is -10000 when scaled.
  EXPECT_EQ(Variant(true).AsCurrency().Scaled, -10000);
  EXPECT_EQ(Variant("1.5").AsCurrency().Scaled, 15000);
  EXPECT_EQ(Variant().AsCurrency().Scaled, 0);

  // Dates count days, with the time as the fraction: 2023-03-15 is day 45000 and noon adds 0.5.
  EXPECT_EQ(Variant("2023-03-15 12:00").AsDateTime().Days, 45000.5);
  // Text that is a plain number is accepted as the day count itself, so 45000.25 is six in the
  // morning of that same day.
  EXPECT_EQ(Variant("45000.25").AsDateTime().Days, 45000.25);
  EXPECT_EQ(Variant(2).AsDateTime().Days, 2.0);
  EXPECT_EQ(Variant().AsDateTime().Days, 0.0);
}

TEST(VariantConversion, ToString) {
  struct Case {
    Variant Value;
    std::string Expected;
  };
  // The UInt64 maximum would print as -1 if it went through a signed type. A date at midnight
  // prints without a time, one at noon with it. The text with a zero byte in the middle is built
  // with an explicit length, since a plain literal would stop at "a"; all three characters must
  // survive.
  const Case cases[] = {
      {Variant(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(-5), "-5"},
      {Variant(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Variant(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Variant(0.1), "0.1"},
      {Variant(1e20), "1E20"},
      {Variant(0.1F), "0.1"},  // Single: 7 significant digits
      {Cur(12345), "1.2345"},
      {Variant(TDateTime(45000.5)), "2023-03-15 12:00:00"},
      {Variant(TDateTime(45000)), "2023-03-15"},
      {Variant(u"abc"), "abc"},
      {Variant(std::string("a\0b", 3)), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Value.AsString(), c.Expected) << Variant::TypeName(c.Value.VarType());
  }
  // A writable array decays to char* rather than const char*; this pins that such an argument is
  // still taken as text and not as a Boolean, to which a pointer also converts.
  char mutableText[] = "m";
  EXPECT_EQ(Variant(mutableText).VarType(), TVarType::String);
  // A null wide pointer makes empty text instead of being read.
  EXPECT_EQ(Variant(static_cast<const char16_t*>(nullptr)).AsWideString(), u"");
  EXPECT_EQ(Variant("abc").AsWideString(), u"abc");
  // A number becomes wide text with the same digits as AsString gives.
  EXPECT_EQ(Variant(42).AsWideString(), u"42");
}

// True means different from zero, whatever the size of the value; text may hold either the words,
// in any of the letter cases tried here, or a number.
TEST(VariantConversion, ToBoolean) {
  struct Case {
    Variant Value;
    bool Expected;
  };
  // Several rows catch shortcuts: 256 has a zero low byte, so cutting it to a byte would give
  // false; 0.5 would become 0 if it were rounded to an integer first; Cur(1) is only 0.0001 and
  // still counts as true.
  const Case cases[] = {
      {Variant(), false},        {Variant(256), true},
      {Variant(0), false},       {Variant(0.0), false},
      {Variant(0.5), true},      {Variant("True"), true},
      {Variant("false"), false}, {Variant("0"), false},
      {Variant("-1"), true},     {Cur(1), true},
      {Variant(u"TRUE"), true},  {Variant(std::uint64_t{0}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Value.AsBoolean(), c.Expected) << Variant::TypeName(c.Value.VarType());
  }
}

// Body runs the failing conversion, Message is the complete expected text, and Name identifies the
// row when a check fails.
struct ErrorCase {
  const char* Name;
  std::function<void()> Body;
  const char* Message;
};

// Null refuses the conversions to a value listed here, whereas an Empty variant gives 0, false or
// empty text in the tests above. The message names the source type first and the requested type
// second.
TEST(VariantConversion, ImpossibleConversionsNameBothTypes) {
  // Declared before the variant that refers to it, so it is destroyed after that variant has
  // released its reference.
  CountedInterface object;
  const Variant null = Variant::Null();
  const Variant text("abc");
  const Variant wide(u"abc");
  // The braces matter: with parentheses the line would declare a function taking a parameter named
  // object, not a variant.
  const Variant unknown{InterfacePtr<IInterface>(&object)};
  const Variant array = Variant::Array({Variant(1)});
  const Variant bytes = Variant::ByteArray({1, 2});
  // The lambdas capture the variants above by reference and run while these are in scope; the
  // casts to void discard results, as only the exception counts. For an array of text turned into
  // bytes the message names the element's types, String and Byte, because the element is what
  // fails. A type code without a name appears as "$" and four hexadecimal digits.
  const ErrorCase cases[] = {
      {"Null AsInteger", [&] { static_cast<void>(null.AsInteger()); },
       "Could not convert variant of type (Null) into type (Integer)"},
      {"Null AsInt64", [&] { static_cast<void>(null.AsInt64()); },
       "Could not convert variant of type (Null) into type (Int64)"},
      {"Null AsDouble", [&] { static_cast<void>(null.AsDouble()); },
       "Could not convert variant of type (Null) into type (Double)"},
      {"Null AsBoolean", [&] { static_cast<void>(null.AsBoolean()); },
       "Could not convert variant of type (Null) into type (Boolean)"},
      {"Null AsCurrency", [&] { static_cast<void>(null.AsCurrency()); },
       "Could not convert variant of type (Null) into type (Currency)"},
      {"Null AsDateTime", [&] { static_cast<void>(null.AsDateTime()); },
       "Could not convert variant of type (Null) into type (Date)"},
      {"Null AsString", [&] { static_cast<void>(null.AsString()); },
       "Could not convert variant of type (Null) into type (String)"},
      {"Null AsWideString", [&] { static_cast<void>(null.AsWideString()); },
       "Could not convert variant of type (Null) into type (OleStr)"},
      {"Null AsInterface", [&] { static_cast<void>(null.AsInterface()); },
       "Could not convert variant of type (Null) into type (Unknown)"},
      {"Null AsType Smallint", [&] { static_cast<void>(null.AsType(TVarType::Smallint)); },
       "Could not convert variant of type (Null) into type (Smallint)"},
      {"text AsInteger", [&] { static_cast<void>(text.AsInteger()); },
       "Could not convert variant of type (String) into type (Integer)"},
      {"text AsDouble", [&] { static_cast<void>(text.AsDouble()); },
       "Could not convert variant of type (String) into type (Double)"},
      {"text AsBoolean", [&] { static_cast<void>(text.AsBoolean()); },
       "Could not convert variant of type (String) into type (Boolean)"},
      {"text AsCurrency", [&] { static_cast<void>(text.AsCurrency()); },
       "Could not convert variant of type (String) into type (Currency)"},
      {"text AsDateTime", [&] { static_cast<void>(text.AsDateTime()); },
       "Could not convert variant of type (String) into type (Date)"},
      {"wide AsInt64", [&] { static_cast<void>(wide.AsInt64()); },
       "Could not convert variant of type (OleStr) into type (Int64)"},
      {"unknown AsInteger", [&] { static_cast<void>(unknown.AsInteger()); },
       "Could not convert variant of type (Unknown) into type (Integer)"},
      {"unknown AsString", [&] { static_cast<void>(unknown.AsString()); },
       "Could not convert variant of type (Unknown) into type (String)"},
      {"unknown AsBoolean", [&] { static_cast<void>(unknown.AsBoolean()); },
       "Could not convert variant of type (Unknown) into type (Boolean)"},
      {"array AsInteger", [&] { static_cast<void>(array.AsInteger()); },
       "Could not convert variant of type (Array Variant) into type (Integer)"},
      {"array AsString", [&] { static_cast<void>(array.AsString()); },
       "Could not convert variant of type (Array Variant) into type (String)"},
      {"bytes AsDouble", [&] { static_cast<void>(bytes.AsDouble()); },
       "Could not convert variant of type (Array Byte) into type (Double)"},
      {"array AsBytes", [&] { static_cast<void>(array.AsBytes()); },
       "Could not convert variant of type (Array Variant) into type (Array Byte)"},
      {"integer AsInterface", [] { static_cast<void>(Variant(5).AsInterface()); },
       "Could not convert variant of type (Integer) into type (Unknown)"},
      {"integer AsArray", [] { static_cast<void>(Variant(5).AsArray()); },
       "Could not convert variant of type (Integer) into type (Array Variant)"},
      {"Empty AsBytes", [] { static_cast<void>(Variant().AsBytes()); },
       "Could not convert variant of type (Empty) into type (Array Byte)"},
      {"integer AsType ByteArray",
       [] { static_cast<void>(Variant(5).AsType(TVarType::ByteArray)); },
       "Could not convert variant of type (Integer) into type (Array Byte)"},
      {"array of text AsType ByteArray",
       [] { static_cast<void>(Variant::Array({Variant("x")}).AsType(TVarType::ByteArray)); },
       "Could not convert variant of type (String) into type (Byte)"},
      {"integer AsType unknown code",
       [] { static_cast<void>(Variant(5).AsType(static_cast<TVarType>(0x000C))); },
       "Could not convert variant of type (Integer) into type ($000C)"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_TRUE(ThrowsWithMessage<EVariantTypeCastError>(c.Body, c.Message)) << c.Name;
  }
}

// Here the types do convert and only the value does not fit. The range is checked against the
// requested type, so -1 fails for LongWord and UInt64 alike.
TEST(VariantConversion, OutOfRangeValuesOverflow) {
  // The values sit at or well past a limit: 2147483648 is one more than the largest Integer, 256
  // one more than a Byte holds, and -129 one below the smallest ShortInt. 2^60 fits an Int64 but
  // not once multiplied by 10000 for Currency. NaN has no integer value and is reported as an
  // overflow too. For "1e30" the message names String, the type the variant had, not a number type
  // used on the way.
  const ErrorCase cases[] = {
      {"Int64 AsInteger", [] { static_cast<void>(Variant(std::int64_t{2147483648}).AsInteger()); },
       "Overflow while converting variant of type (Int64) into type (Integer)"},
      {"LongWord AsInteger",
       [] { static_cast<void>(Variant(std::uint32_t{4000000000U}).AsInteger()); },
       "Overflow while converting variant of type (LongWord) into type (Integer)"},
      {"Double AsInt64", [] { static_cast<void>(Variant(1e30).AsInt64()); },
       "Overflow while converting variant of type (Double) into type (Int64)"},
      {"NaN AsInteger", [] { static_cast<void>(Variant(std::nan("")).AsInteger()); },
       "Overflow while converting variant of type (Double) into type (Integer)"},
      {"UInt64 AsInt64",
       [] { static_cast<void>(Variant(std::numeric_limits<std::uint64_t>::max()).AsInt64()); },
       "Overflow while converting variant of type (UInt64) into type (Int64)"},
      {"text AsInteger", [] { static_cast<void>(Variant("1e30").AsInteger()); },
       "Overflow while converting variant of type (String) into type (Integer)"},
      {"Double AsCurrency", [] { static_cast<void>(Variant(1e300).AsCurrency()); },
       "Overflow while converting variant of type (Double) into type (Currency)"},
      {"Int64 AsCurrency", [] { static_cast<void>(Variant(std::int64_t{1} << 60).AsCurrency()); },
       "Overflow while converting variant of type (Int64) into type (Currency)"},
      {"AsType Byte", [] { static_cast<void>(Variant(256).AsType(TVarType::Byte)); },
       "Overflow while converting variant of type (Integer) into type (Byte)"},
      {"AsType ShortInt", [] { static_cast<void>(Variant(-129).AsType(TVarType::ShortInt)); },
       "Overflow while converting variant of type (Integer) into type (ShortInt)"},
      {"AsType LongWord", [] { static_cast<void>(Variant(-1).AsType(TVarType::LongWord)); },
       "Overflow while converting variant of type (Integer) into type (LongWord)"},
      {"AsType UInt64", [] { static_cast<void>(Variant(-1).AsType(TVarType::UInt64)); },
       "Overflow while converting variant of type (Integer) into type (UInt64)"},
      {"AsType Single", [] { static_cast<void>(Variant(1e300).AsType(TVarType::Single)); },
       "Overflow while converting variant of type (Double) into type (Single)"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_TRUE(ThrowsWithMessage<EVariantError>(c.Body, c.Message)) << c.Name;
    // The check above asks for EVariantError, so the body is run a second time to tell the classes
    // apart. The type cast handler has to come first, as the wider handler below could otherwise
    // take that exception as well.
    try {
      c.Body();
    } catch (const EVariantTypeCastError&) {
      ADD_FAILURE() << c.Name << ": an overflow is not a type cast error";
    } catch (const EVariantError&) {
    }
  }
}

// Checks AsType for both the value and the exact type of its result.
TEST(VariantConversion, AsTypeMakesTheRequestedType) {
  struct Case {
    Variant Value;
    TVarType Type;
    Variant Expected;
  };
  // Null and Empty as targets discard the value, so 5 becomes Null and "x" becomes Empty without
  // an error. Arrays convert element by element: bytes 1 and 2 become two Byte variants, and in
  // the other direction the Integer 1 and the text "2" both turn into bytes.
  const Case cases[] = {
      {Variant(42), TVarType::String, Variant("42")},
      {Variant("42"), TVarType::Integer, Variant(42)},
      {Variant("42"), TVarType::Smallint, Variant(std::int16_t{42})},
      {Variant("255"), TVarType::Byte, Variant(std::uint8_t{255})},
      {Variant(1.5), TVarType::Currency, Cur(15000)},
      {Variant(7), TVarType::UInt64, Variant(std::uint64_t{7})},
      {Variant(u"x"), TVarType::String, Variant("x")},
      {Variant("x"), TVarType::OleStr, Variant(u"x")},
      {Variant(1), TVarType::Boolean, Variant(true)},
      {Variant(true), TVarType::Double, Variant(-1.0)},
      {Variant(0.5), TVarType::Single, Variant(0.5F)},
      {Variant(2.0), TVarType::Date, Variant(TDateTime(2.0))},
      {Variant(5), TVarType::Null, Variant::Null()},
      {Variant("x"), TVarType::Empty, Variant()},
      {Variant(5), TVarType::Integer, Variant(5)},
      {Variant::ByteArray({1, 2}), TVarType::VariantArray,
       Variant::Array({Variant(std::uint8_t{1}), Variant(std::uint8_t{2})})},
      {Variant::Array({Variant(1), Variant("2")}), TVarType::ByteArray, Variant::ByteArray({1, 2})},
  };
  for (const Case& c : cases) {
    const Variant converted = c.Value.AsType(c.Type);
    // Checked apart from the value, so that a result of the wrong type is reported as such and not
    // just as unequal.
    EXPECT_EQ(converted.VarType(), c.Type);
    EXPECT_TRUE(converted == c.Expected)
        << Variant::TypeName(c.Value.VarType()) << " to " << Variant::TypeName(c.Type);
  }
}

// AsString has to write enough for AsType to rebuild an equal value of the same type.
TEST(VariantConversion, TextRoundTrips) {
  // The values are ones whose text could lose something: 0.1 has no exact binary form, 1e20 and
  // -1.5e-7 need an exponent, and a date at midnight is written without its time and must still
  // come back as day 45000.
  const Variant values[] = {
      Variant(true),
      Variant(false),
      Variant(-42),
      Variant(std::int64_t{-9223372036854775807}),
      Variant(0.1),
      Variant(-1.5e-7),
      Variant(1e20),
      Cur(-12345),
      Variant(TDateTime(45000.5)),
      Variant(TDateTime(45000)),
      Variant(std::uint8_t{255}),
      Variant(std::int16_t{-32768}),
  };
  for (const Variant& value : values) {
    // Only the text and the type code are carried over; back is built from nothing else of the
    // original.
    const Variant back = Variant(value.AsString()).AsType(value.VarType());
    EXPECT_TRUE(back == value) << value.AsString() << " as " << Variant::TypeName(value.VarType());
  }
}

TEST(VariantValue, CopiesAreIndependentAndMovesLeaveEmpty) {
  Variant original("text");
  Variant copy = original;
  // Overwriting the copy must leave the source's text alone.
  copy = Variant("other");
  EXPECT_EQ(original.AsString(), "text");
  Variant moved = std::move(original);
  EXPECT_EQ(moved.AsString(), "text");
  // The standard leaves most moved-from objects unspecified, but Variant is held to a firmer rule:
  // it becomes Empty.
  EXPECT_TRUE(original.IsEmpty());  // NOLINT(bugprone-use-after-move)
  // Assigning through a reference makes this a self-assignment at run time; the text would be lost
  // if the target released its value before copying the source.
  Variant& self = moved;
  moved = self;
  EXPECT_EQ(moved.AsString(), "text");

  Variant array = Variant::Array({Variant("a"), Variant::Array({Variant(1)})});
  // The copy must keep its elements, including the nested array, after the source is overwritten
  // with Empty.
  Variant arrayCopy = array;
  array = Variant();
  // An ASSERT, because the next check indexes element 1 and must not run on a shorter array.
  ASSERT_EQ(arrayCopy.AsArray().size(), 2U);
  EXPECT_EQ(arrayCopy.AsArray()[1].AsArray()[0].AsInteger(), 1);
  EXPECT_TRUE(arrayCopy.IsArray());
  EXPECT_EQ(Variant::ByteArray({9}).AsBytes(), std::vector<std::uint8_t>{9});
}

TEST(VariantValue, InterfaceReferencesAreCounted) {
  CountedInterface object;
  {
    // Braces again keep this from being read as a function declaration. The temporary pointer is
    // gone after this line, which leaves one reference, the variant's.
    Variant held{InterfacePtr<IInterface>(&object)};
    EXPECT_EQ(object.Count, 1);
    Variant copy = held;
    EXPECT_EQ(object.Count, 2);
    // A move hands over the reference instead of adding one: copy is now Empty, and held and moved
    // account for the 2.
    Variant moved = std::move(copy);
    EXPECT_EQ(object.Count, 2);
    EXPECT_EQ(moved.AsInterface().Get(), &object);
    EXPECT_EQ(object.Count, 2);  // the returned reference is already dropped
    // Assigning another value releases the interface the variant held, so only held still counts.
    moved = Variant(1);
    EXPECT_EQ(object.Count, 1);
    EXPECT_TRUE(held.AsType(TVarType::Unknown) == held);
  }
  // The inner scope has destroyed held, and with it the last reference, while the object itself is
  // still there to be read.
  EXPECT_EQ(object.Count, 0);
  // Empty gives a null pointer, where Null and an Integer raise a type cast error.
  EXPECT_EQ(Variant().AsInterface().Get(), nullptr);
}

// Equality makes no conversion: the Integer 1 differs from the Int64 1, and "a" differs from its
// wide form. Null equals Null, unlike in SQL, but not Empty, and NaN keeps the floating-point rule
// of being unequal even to itself.
TEST(VariantValue, EqualityComparesTypeAndValue) {
  EXPECT_TRUE(Variant(1) == Variant(1));
  EXPECT_FALSE(Variant(1) == Variant(std::int64_t{1}));
  EXPECT_FALSE(Variant(1) == Variant(2));
  // A literal and a string_view both become a String variant, so the way the text was passed does
  // not count.
  EXPECT_TRUE(Variant("a") == Variant(std::string_view("a")));
  EXPECT_FALSE(Variant("a") == Variant(u"a"));
  EXPECT_TRUE(Variant::Null() == Variant::Null());
  EXPECT_FALSE(Variant::Null() == Variant());
  EXPECT_FALSE(Variant(std::nan("")) == Variant(std::nan("")));
  // Arrays are compared by their elements, not by identity.
  EXPECT_TRUE(Variant::Array({Variant(1)}) == Variant::Array({Variant(1)}));
  EXPECT_FALSE(Variant::Array({Variant(1)}) == Variant::Array({Variant(2)}));
}

// These names are part of the conversion error messages, so changing one changes the text that
// callers and the tests above see.
TEST(VariantValue, TypeNames) {
  const std::pair<TVarType, const char*> names[] = {
      {TVarType::Empty, "Empty"},
      {TVarType::Null, "Null"},
      {TVarType::Smallint, "Smallint"},
      {TVarType::Integer, "Integer"},
      {TVarType::Single, "Single"},
      {TVarType::Double, "Double"},
      {TVarType::Currency, "Currency"},
      {TVarType::Date, "Date"},
      {TVarType::OleStr, "OleStr"},
      {TVarType::Boolean, "Boolean"},
      {TVarType::Unknown, "Unknown"},
      {TVarType::ShortInt, "ShortInt"},
      {TVarType::Byte, "Byte"},
      {TVarType::Word, "Word"},
      {TVarType::LongWord, "LongWord"},
      {TVarType::Int64, "Int64"},
      {TVarType::UInt64, "UInt64"},
      {TVarType::String, "String"},
      {TVarType::ByteArray, "Array Byte"},
      {TVarType::VariantArray, "Array Variant"},
  };
  for (const auto& [type, name] : names) EXPECT_EQ(Variant::TypeName(type), name);
}

}  // namespace
}  // namespace tamsora
