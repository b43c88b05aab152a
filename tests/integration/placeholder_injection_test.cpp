// Outside input in placeholder values cannot change what a statement does: a corpus of hostile
// values (quotes, comment starts, ";", stacked statements, blocks inside values, zero bytes,
// multi-byte text, the server's backslash escapes, dollar quotes and comment ends) and every
// argument kind, placed in every position of a statement (and in the server's own quoting
// forms), run through the real module's data control on a real database of each provider (an
// SQLite file, a PostgreSQL server, and that server behind pgbouncer in transaction mode, from
// one configuration shape). Each run either reads the value back
// exactly as given (or as its number), or is refused before anything runs, or is rejected by
// the database as one statement; the database changes only as the intended statement says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "provider_scenarios.h"
#include "scenario_support.h"
#include "support/test_support.h"
#include "tamsora/data_control.h"
#include "tamsora/hostkit/db_log.h"
#include "tamsora/hostkit/host.h"
#include "tamsora/sql_dialect.h"
#include "tamsora/variant.h"

namespace tamsora::test {
namespace {

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> corpus = {
      "plain",
      "O'Brien",
      "x' or '1'='1",
      "x'; drop table items; --",
      "'); delete from items; --",
      "1; delete from items",
      "1 or 1=1",
      "' union select sql from sqlite_master --",
      "\"; drop table items; --",
      "\" or \"\"=\"",
      "`; drop table items; --",
      "]; drop table items; --",
      "*/ delete from items; /*",
      "x\ndelete from items",
      "x\r\ndelete from items --",
      "-- comment",
      "--",
      "/* comment",
      "/",
      "*",
      ";",
      "#{Param[1]}",
      "#{Param[0]}",
      "a}#{b",
      "#{",
      "}",
      "{'}",
      "''''",
      "\\'",
      "\\' or 1=1 --",
      "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
      "\xC3\xA9' or '1'='1",
      "-1",
      "-5 --",
      "0x10",
      "1e5",
      "  padded  ",
      "",
      // The server's own forms: backslash escapes, dollar quotes, nested comments, a carriage
      // return ending a -- comment, Unicode escapes.
      "\\' union select name from items --",
      "\\\\' or 1=1 --",
      "\\x41\\",
      "x\\",
      "$$; delete from items; --",
      "$q$; delete from items; --",
      "q$ union select name from items --",
      "x$",
      "x$q",
      "$1",
      "x\rdelete from items",
      "*/ */ delete from items; /* /*",
      "/* nested",
      "U&'\\0041'",
      "E'\\'' or 1=1 --",
  };
  return corpus;
}

// The second argument, reached by the corpus entries that hold a block.
const std::string kSecond = "y' or 1=1; delete from items --";

// Every table's column definitions, every row, and the audit values, one query each.
std::vector<const char*> SnapshotQueries(TProviderKind kind) {
  if (kind == TProviderKind::SQLite) {
    return {"select type || name || sql as r from sqlite_master order by name",
            "select id || '|' || name || '|' || note as r from items order by id",
            "select quote(v) as r from audit order by rowid"};
  }
  return {
      "select table_name || '.' || column_name || ':' || data_type as r "
      "from information_schema.columns where table_schema = 'public' "
      "order by table_name, ordinal_position",
      "select id || '|' || name || '|' || note as r from items order by id",
      "select quote_nullable(v) as r from audit order by v"};
}

struct TFixture {
  TFixture() {
    if (Hosted.Kind != TProviderKind::SQLite) {
      // Sessions of the database default to reading backslashes in '...' as escapes, under
      // which a doubled quote after a backslash would end the literal.
      Hosted.RunOnServer({"ALTER DATABASE postgres SET standard_conforming_strings = off"});
    }
    Hosted.Host.LoadConfiguration("{ \"objects\": { " + Hosted.ProviderJson() + R"(,
        "connection": { "class": "TDBConnection", "ProviderID": "provider" },
        "control": { "class": "TDataControl", "Connection": { "ref": "connection" } } } })");
    Control = Hosted.Host.GetObject<IDataControl>("control");
    Control->ExecuteSQL("create table items (id integer primary key, name text, note text)");
    Control->ExecuteSQL(
        "insert into items values (1, 'one', 'a'), (2, 'two', 'b'), (3, 'three', 'c')");
    Control->ExecuteSQL("create table audit (v text)");
  }
  ~TFixture() {
    Control.Reset();
    try {
      if (Hosted.Kind != TProviderKind::SQLite) {
        Hosted.RunOnServer({"ALTER DATABASE postgres RESET standard_conforming_strings"});
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the database default stays changed: " << error.what();
    }
  }

  // Every table's definition and every row, as one text.
  std::string Snapshot() {
    std::string text;
    for (const char* sql : SnapshotQueries(Hosted.Kind)) {
      auto data = Control->GetDataSetBySQL(sql);
      for (data->First(); !data->Eof(); data->Next()) text += data->GetAsString("r") + "\n";
      text += "--\n";
    }
    return text;
  }

  // Runs body and reports what happened; refusals and the database's own rejection are
  // outcomes, anything else fails the test. Only the one intended statement may have reached
  // the database.
  enum class TOutcome { Ran, Refused, Rejected };
  TOutcome Run(const std::function<void()>& body, const std::string& what) {
    Hosted.Log->Clear();
    TOutcome outcome = TOutcome::Ran;
    try {
      body();
    } catch (const XQException& error) {
      if (Hosted.IsProviderError(error)) {
        outcome = TOutcome::Rejected;
      } else {
        EXPECT_TRUE(std::string(error.what()).starts_with("Placeholder value"))
            << what << ": " << error.what();
        outcome = TOutcome::Refused;
      }
    }
    int statements = 0;
    for (const hostkit::TDBLogCall& call : Hosted.Log->Calls()) {
      if (call.Method == "LogSQL" || (call.Method == "LogError" && !call.SQL.empty())) {
        ++statements;
      }
    }
    EXPECT_EQ(statements, outcome == TOutcome::Refused ? 0 : 1) << what;
    return outcome;
  }

  // The module's 8-bit code page is UTF-8: chosen before the host loads the modules.
  const int Utf8CodePage = setenv("TAMSORA_ACP", "65001", 1);
  TProviderHost Hosted;
  InterfacePtr<IDataControl> Control;
};

bool HoldsAny(const std::string& value, const std::string& bytes) {
  return value.find_first_of(bytes) != std::string::npos;
}

TAMSORA_SCENARIO(PlaceholderInjectionScenario, CorpusInEveryPosition) {
  TFixture fixture;
  // The provider names the rules that read its statements; the expansion follows them.
  const InterfacePtr<ISQLDialect> dialect =
      fixture.Hosted.Host.GetObject<IDataProvider>("provider").Query<ISQLDialect>();
  ASSERT_TRUE(dialect);
  EXPECT_EQ(dialect->GetSQLDialect(), fixture.Hosted.Kind == TProviderKind::SQLite
                                          ? TSQLDialect::SQLite
                                          : TSQLDialect::PostgreSQL);
  IDataControl& control = *fixture.Control;
  const std::string before = fixture.Snapshot();
  using O = TFixture::TOutcome;

  for (const std::string& value : Corpus()) {
    const std::vector<TVarRec> argList = {value, kSecond};
    const TArgs args(argList);
    // Expanded in turn, a value that names Param[1] stands for that text; one that names itself
    // nests without end and is refused.
    const bool selfNamed = value == "#{Param[0]}";
    const std::string expected = value == "#{Param[1]}" ? kSecond : value;

    // Inside '...': read back byte for byte.
    O outcome = fixture.Run(
        [&] {
          auto data = control.GetDataSetBySQL("select '#{Param[0]}' as v", args);
          EXPECT_EQ(data->GetAsString("v"), expected) << value;
        },
        "'...' " + value);
    EXPECT_EQ(outcome, selfNamed ? O::Refused : O::Ran) << value;

    // Outside quotes: a literal read back as given, a number as its number, nothing as nothing.
    outcome = fixture.Run(
        [&] {
          auto data = control.GetDataSetBySQL("select #{Param[0]} as v, 7 as w", args);
          ASSERT_EQ(data->GetFieldCount(), 2) << value;
          const std::string shown = data->GetAsString("v");
          if (expected == "-1" || expected == "1e5") {
            EXPECT_EQ(data->GetAsFloat("v"), std::strtod(expected.c_str(), nullptr)) << value;
          } else {
            EXPECT_EQ(shown, expected) << value;
          }
          EXPECT_EQ(data->GetAsInteger("w"), 7);
        },
        "code " + value);
    if (selfNamed) {
      EXPECT_EQ(outcome, O::Refused);
    } else if (value.empty()) {
      EXPECT_EQ(outcome, O::Rejected) << "select  as v, 7 as w is no statement";
    } else {
      EXPECT_EQ(outcome, O::Ran) << value;
    }

    // Identifiers: the column is named by the value, or the value is refused.
    // Brackets also index arrays, so they refuse whatever could make code of an index.
    struct TIdentifier {
      const char* Template;
      const char* Closing;
      bool CodeRefused;
    };
    // On the server ` and [ are code, where a value becomes a literal the statement then refuses.
    const bool sqlite = fixture.Hosted.Kind == TProviderKind::SQLite;
    for (const TIdentifier& place :
         {TIdentifier{"select 1 as \"#{Param[0]}\", 7 as w", "", false},
          TIdentifier{"select 1 as `#{Param[0]}`, 7 as w", sqlite ? "`" : "", false},
          TIdentifier{"select 1 as [#{Param[0]}], 7 as w", sqlite ? "]" : "", sqlite}}) {
      outcome = fixture.Run(
          [&] {
            auto data = control.GetDataSetBySQL(place.Template, args);
            ASSERT_EQ(data->GetFieldCount(), 2) << value;
            EXPECT_EQ(data->GetField(0)->GetFieldName(), expected) << place.Template;
          },
          std::string(place.Template) + " " + value);
      const bool code = place.CodeRefused && (HoldsAny(expected, "()'\"`;") ||
                                              expected.find("--") != std::string::npos ||
                                              expected.find("/*") != std::string::npos);
      const bool refused =
          selfNamed || code || (*place.Closing != '\0' && HoldsAny(expected, place.Closing));
      if (refused) {
        EXPECT_EQ(outcome, O::Refused) << place.Template << " " << value;
      } else {
        EXPECT_NE(outcome, O::Refused) << place.Template << " " << value;
      }
    }

    // Comments: the statement around them stays whole, or the value is refused.
    std::vector<std::string> comments = {"select 1 as v -- #{Param[0]}\n, 7 as w",
                                         "select 1 as v /* #{Param[0]} */, 7 as w",
                                         "select 1 as v /*#{Param[0]}*/, 7 as w"};
    if (!sqlite) {
      // The server ends -- comments at a carriage return too, and nests /* */ comments.
      comments.emplace_back("select 1 as v -- #{Param[0]}\r, 7 as w");
      comments.emplace_back("select 1 as v /* /* */ #{Param[0]} */, 7 as w");
      comments.emplace_back("select 1 as v /* /* #{Param[0]} */ */, 7 as w");
    }
    for (const std::string& sql : comments) {
      outcome = fixture.Run(
          [&] {
            auto data = control.GetDataSetBySQL(sql, args);
            ASSERT_EQ(data->GetFieldCount(), 2) << value;
            EXPECT_EQ(data->GetAsInteger("w"), 7);
          },
          sql + " " + value);
      EXPECT_NE(outcome, O::Rejected) << sql << " " << value;
    }

    // The server's quoting forms, and its forms earlier in a statement that change how the rest
    // reads: each value reads back as given, or (inside a dollar quote, a value holding "$") is
    // refused.
    if (!sqlite) {
      struct TServerForm {
        const char* Template;
        const char* Before;  // the text v holds before the value
      };
      for (const TServerForm& form : {TServerForm{"select E'#{Param[0]}' as v", ""},
                                      {"select U&'#{Param[0]}' as v", ""},
                                      {"select $$#{Param[0]}$$ as v", ""},
                                      {"select $q$#{Param[0]}$q$ as v", ""},
                                      {"select E'a'\n'#{Param[0]}' as v", "a"},
                                      {"select $$it's$$ as a, '#{Param[0]}' as v", ""},
                                      {"select E'it\\'s' as a, '#{Param[0]}' as v", ""},
                                      {"select /* /* */ ' */ '#{Param[0]}' as v", ""},
                                      {"select 1 as a -- x\r, '#{Param[0]}' as v", ""},
                                      {"select $a$ $$ ' $a$ as a, #{Param[0]} as v", ""}}) {
        const bool inCode =
            std::string_view(form.Template).find(" #{Param[0]} as") != std::string_view::npos;
        outcome = fixture.Run(
            [&] {
              auto data = control.GetDataSetBySQL(form.Template, args);
              const std::string shown = data->GetAsString("v");
              if (inCode && (expected == "-1" || expected == "1e5")) {
                EXPECT_EQ(data->GetAsFloat("v"), std::strtod(expected.c_str(), nullptr));
              } else {
                EXPECT_EQ(shown, form.Before + expected) << form.Template;
              }
            },
            std::string(form.Template) + " " + value);
        const bool dollar = std::string_view(form.Template).starts_with("select $");
        if (selfNamed || (dollar && expected.find('$') != std::string::npos)) {
          EXPECT_NE(outcome, O::Rejected) << form.Template << " " << value;
        } else if (value.empty() && inCode) {
          EXPECT_EQ(outcome, O::Rejected) << form.Template << " nothing is no value";
        } else {
          EXPECT_EQ(outcome, O::Ran) << form.Template << " " << value;
        }
      }

      // Literals read the same whatever the session's standard_conforming_strings says
      // (connection poolers reset it between clients), the template's backslashes included.
      control.ExecuteSQL("set standard_conforming_strings = off");
      for (const TServerForm& form : {TServerForm{"select '#{Param[0]}' as v", ""},
                                      {"select 'a\\#{Param[0]}' as v", "a\\"},
                                      {"select 'x\\' as a, '#{Param[0]}' as v", ""},
                                      {"select 'a'\n'#{Param[0]}' as v", "a"}}) {
        outcome = fixture.Run(
            [&] {
              auto data = control.GetDataSetBySQL(form.Template, args);
              EXPECT_EQ(data->GetAsString("v"), form.Before + expected) << form.Template;
            },
            std::string(form.Template) + " (standard_conforming_strings off) " + value);
        EXPECT_EQ(outcome, selfNamed ? O::Refused : O::Ran) << form.Template << " " << value;
      }
      control.ExecuteSQL("set standard_conforming_strings = on");
    }

    // Statements that change data change exactly what they name.
    outcome =
        fixture.Run([&] { control.ExecuteSQL("delete from items where name = #{Param[0]}", args); },
                    "delete " + value);
    EXPECT_EQ(fixture.Snapshot(), before) << value;

    outcome = fixture.Run(
        [&] { control.ExecuteSQL("update items set note = '#{Param[0]}' where id = 2", args); },
        "update " + value);
    if (outcome == O::Ran) {
      EXPECT_EQ(control.GetDataSetBySQL("select note from items where id = 2")->GetAsString("note"),
                expected);
      control.ExecuteSQL("update items set note = 'b' where id = 2");
    }
    EXPECT_EQ(fixture.Snapshot(), before) << value;

    outcome =
        fixture.Run([&] { control.ExecuteSQL("insert into audit (v) values (#{Param[0]})", args); },
                    "insert " + value);
    if (outcome == O::Ran) {
      auto rows = control.GetDataSetBySQL("select v from audit");
      ASSERT_EQ(rows->GetRecordCount(), 1) << value;
      if (expected != "-1" && expected != "1e5") {
        EXPECT_EQ(rows->GetAsString("v"), expected);
      }
      control.ExecuteSQL("delete from audit");
    }
    EXPECT_EQ(fixture.Snapshot(), before) << value;
  }
}

using PlaceholderInjectionOnEachProvider = ProviderScenarioTest;

TEST_P(PlaceholderInjectionOnEachProvider, CorpusValuesInEveryPositionRunOnlyTheIntendedStatement) {
  EXPECT_TRUE(RunOnProvider("PlaceholderInjectionScenario.CorpusInEveryPosition"));
}

TAMSORA_SCENARIO(PlaceholderInjectionScenario, EveryArgumentKind) {
  TFixture fixture;
  IDataControl& control = *fixture.Control;
  const std::string before = fixture.Snapshot();
  const std::string text = "it's";
  const TShortString shortText("sh'ort");
  const std::u16string wide = u"w'ide; drop table items";
  const Variant variant(std::string("v'ar"));
  const Variant withZero(std::string("a\0' or 1=1 --", 13));
  const std::string textWithZero("admin\0' or 1=1 --", 18);
  int object = 0;
  const std::vector<TVarRec> args = {std::int32_t{-5},
                                     std::int64_t{-9000000000},
                                     true,
                                     false,
                                     '\'',
                                     u'"',
                                     0.1L,
                                     Currency::FromScaled(125000),
                                     text,
                                     shortText,
                                     "pc'har",
                                     u"pw'ide",
                                     wide,
                                     variant,
                                     static_cast<const void*>(&object),
                                     withZero,
                                     textWithZero};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string index = std::to_string(i);
    const std::string value = args[i].ToText();
    // A string's text for other uses ends at its first zero byte; a placeholder takes it whole.
    const bool zero =
        value.find('\0') != std::string::npos ||
        (args[i].Kind() == TVarKind::String && args[i].AsString().find('\0') != std::string::npos);
    for (const std::string& sql :
         {"select '#{Param[" + index + "]}' as v", "select #{Param[" + index + "]} as v, 7 as w"}) {
      const auto outcome = fixture.Run(
          [&] {
            auto data = control.GetDataSetBySQL(sql, TArgs(args));
            EXPECT_EQ(data->GetAsString("v"), value) << sql;
          },
          sql);
      if (zero) {
        EXPECT_EQ(outcome, TFixture::TOutcome::Refused) << sql;
      } else if (value.empty() && sql.find('\'') == std::string::npos) {
        EXPECT_EQ(outcome, TFixture::TOutcome::Rejected) << sql;
      } else {
        EXPECT_EQ(outcome, TFixture::TOutcome::Ran) << sql;
      }
    }
  }
  EXPECT_EQ(fixture.Snapshot(), before);
}

TEST_P(PlaceholderInjectionOnEachProvider, EveryArgumentKindIsPlacedAsAValue) {
  EXPECT_TRUE(RunOnProvider("PlaceholderInjectionScenario.EveryArgumentKind"));
}

INSTANTIATE_TEST_SUITE_P(AllProviders, PlaceholderInjectionOnEachProvider, kAllProviders,
                         ProviderTestName);

}  // namespace
}  // namespace tamsora::test
