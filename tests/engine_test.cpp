#include "platform/engine/engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

#include "files.h"
#ifdef ANAGPARC_SERVER
#include "platform/postgresql/postgresql.h"
#endif
#include "platform/text/text.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

sqlite3* g_db = nullptr;  // the connection opened last
long g_steps = 0;         // that SQLite's machine has made, in tens

int Watch(sqlite3* db, const char**, const sqlite3_api_routines*) {
  g_db = db;
  sqlite3_progress_handler(
      db, 10, [](void*) { return ++g_steps, 0; }, nullptr);
  return 0;
}

std::string Id(Recordset& recordset) { return text::ToUtf8(recordset.Fields(u"id").Text()); }

// The columns set, in an edit of their own.
void Change(Recordset& recordset, std::vector<std::pair<const char16_t*, Value>> columns) {
  recordset.Edit();
  for (const auto& [name, value] : columns) {
    recordset.Fields(name).Set(value);
  }
  recordset.Update();
}

// Number and text of the failure; 0 when there is none.
std::pair<int, std::string> Failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), text::ToUtf8(error.Text()));
    return {error.Number(), error.what()};
  }
  return {0, ""};
}
int Number(const std::function<void()>& action) { return Failure(action).first; }

// On a file. The table of the tests, with what may be called an index and isn't one.
class Engine : public testing::Test {
 protected:
  Engine() {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Watch));
    Sql(file_,
        "CREATE TABLE T (ID TEXT, CFP TEXT COLLATE RTRIM, NOME TEXT DEFAULT 'x', SIGLA TEXT);"
        "CREATE INDEX \"T.CHIAVE\" ON T (CFP); CREATE UNIQUE INDEX \"T.CHIAVE1\" ON T (ID);"
        "CREATE INDEX \"T.CHIAVE4\" ON T (NOME, ID); CREATE INDEX \"T.CHIAVE2\" ON T (ID || CFP);"
        "CREATE INDEX \"T.CHIAVE3\" ON T (CFP) WHERE ID > 'a'; CREATE VIEW V AS SELECT * FROM T");
  }

  // Runs statements that every kind of archive understands; see Sql of files.h.
  virtual std::string Run(const std::string& sql) { return Sql(file_, sql); }

  Database Open(const char* name = "A.MDB") {
    return OpenDatabase(text::FromUtf8((folder_ / name).string()));
  }
  // Rows with the IDs 1, 2, ... and these keys.
  void Fill(const Rows& keys) {
    std::string sql = "BEGIN;";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string key = keys[i] == "NULL" ? keys[i] : "'" + keys[i] + "'";
      sql += "INSERT INTO T (ID, CFP) VALUES ('" + std::to_string(i + 1) + "', " + key + ");";
    }
    Run(sql + "COMMIT;");
  }
  Rows Stored(const std::string& sql) {
    std::istringstream answer(Run(sql));
    return {std::istream_iterator<std::string>(answer), {}};
  }

  Folder folder_;
  const fs::path file_ = folder_ / "A.MDB";
};

// The same on each kind of archive. On a server, beside which tests/server.py runs them, the file
// holds its address.
class EitherKind : public Engine, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) {
      return;
    }
    SetBytes(file_, "postgresql:///postgres\n");
    Run("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"
        "CREATE TABLE t (numero_riga bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " id text COLLATE \"C\", cfp bpchar COLLATE \"C\", nome text COLLATE \"C\" DEFAULT 'x',"
        " sigla text COLLATE \"C\");"
        "CREATE INDEX t_chiave ON t (cfp NULLS FIRST, numero_riga);"
        "CREATE UNIQUE INDEX t_chiave1 ON t (id);"
        "CREATE INDEX t_chiave1_ordine ON t (id NULLS FIRST, numero_riga);"
        "CREATE INDEX t_chiave4 ON t (nome NULLS FIRST, numero_riga);"
        "CREATE INDEX t_chiave2 ON t ((id || cfp)); CREATE INDEX t_chiave3 ON t (cfp) WHERE id > "
        "'a';"
        "CREATE VIEW v AS SELECT * FROM t");
  }

  std::string Run(const std::string& sql) override {
#ifdef ANAGPARC_SERVER
    if (!GetParam()) {
      return Engine::Run(sql);
    }
    const char* const folder = getenv("ANAGPARC_SERVER");
    static postgresql::Connection server(
        "postgresql:///postgres?host=" + std::string(folder != nullptr ? folder : ""), u"");
    std::string answer, left = sql;
    if (const std::size_t at = left.find("rowid"); at != left.npos) {
      left.replace(at, 5, "numero_riga");
    }
    try {
      for (std::size_t end = 0; !left.empty(); left.erase(0, end + 1)) {
        end = std::min(left.find(';'), left.size() - 1);
        const postgresql::Result rows = server.Run(left.substr(0, left.find(';')));
        for (int row = 0; row < rows.Rows(); ++row) {
          answer.append(rows.Text(row, rows.Columns() - 1).value_or("NULL")).append("\n");
        }
      }
    } catch (const postgresql::Error& error) {
      server.Run("ROLLBACK");
      return error.what();
    }
    return answer;
#else
    return Engine::Run(sql);
#endif
  }
};

INSTANTIATE_TEST_SUITE_P(File, EitherKind, testing::Values(false));
#ifdef ANAGPARC_SERVER
INSTANTIATE_TEST_SUITE_P(Server, EitherKind, testing::Values(true));
class OnServer : public EitherKind {};
INSTANTIATE_TEST_SUITE_P(Server, OnServer, testing::Values(true));
#endif

TEST_P(EitherKind, KeysMatchWhateverBlanksFillThem) {
  Database database = Open();
  Recordset table = database.OpenRecordset(u"t");
  table.Index(u"chiave");
  const std::tuple<std::u16string, std::u16string, bool> cases[] = {
      {u"12345678901", u"12345678901     ", true},
      {u"12345678901     ", u"12345678901", true},
      {u"12345678901  ", u"12345678901     ", true},
      {u"D'ALI'", u"D'ALI'  ", true},
      {u"  X", u"X", false},
      {u"x", u"X", false},
      {u"X\t", u"X", false},
      {u"", u"   ", true},
      {std::u16string(u"A\0'B", 4), std::u16string(u"A\0'B ", 5), true},
      {std::u16string(u"A\0B", 3), u"A", false},
      {u"A\xD800", u"A\xFFFD", true},
      {u"NICCOLÒ \U0001F600", u"NICCOLÒ \U0001F600 ", true}};
  for (const auto& [stored, sought, match] : cases) {
    SCOPED_TRACE(text::ToUtf8(stored + u"|" + sought));
    table.AddNew();
    table.Fields(u"CFP").Set(stored);
    if (GetParam() && stored.find(u'\0') != stored.npos) {
      EXPECT_EQ(Number([&] { table.Update(); }), kOther);  // a server can't hold it
      continue;
    }
    table.Update();
    table.Seek(u"=", sought);
    EXPECT_EQ(table.NoMatch(), !match);
    const std::u16string condition = u" where  CFP = '" + Quoted(sought) + u"'";
    EXPECT_EQ(database.OpenRecordset(u"Select * From T" + condition).RecordCount(), match);
    database.Execute(u"DELETE\t*  from T" + condition);
    EXPECT_EQ(table.RecordCount(), !match);
    database.Execute(u"delete * from T");
  }
}

TEST_F(Engine, WhatIsNoTextIsReadAsOne) {
  Fill({"A"});
  Sql(file_, "UPDATE T SET CFP = CAST(x'41FF' AS TEXT), NOME = x'', SIGLA = 12");
  Recordset table = Open().OpenRecordset(u"T");
  EXPECT_EQ(table.Fields(u"CFP").View(), u"A\xFFFD");
  EXPECT_EQ(table.Fields(u"NOME").View(), u"");
  EXPECT_EQ(table.Fields(u"SIGLA").View(), u"12");
}

// A recordset moved at random, against a plain list that does the same.
TEST_P(EitherKind, TableWalksLikeAList) {
  const Rows keys = {"NULL", "A", "A ", "B", "BB  ", "C", "È"};
  const std::pair<const char16_t*, const char*> paths[] = {
      {u"", "rowid"}, {u"CHIAVE", "CFP NULLS FIRST, rowid"}, {u"CHIAVE1", "ID"}};
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return random() % n; };
    Rows filled(seed == 1 ? 1 : 30);
    std::ranges::generate(filled, [&] { return keys[pick(keys.size())]; });
    Run("DELETE FROM T");
    Fill(filled);
    Recordset table = Open().OpenRecordset(u"T");
    const auto& [index, order] = paths[seed % 3];
    if (*index != 0) {
      table.Index(index);
    }

    Rows ids;
    long at = 0;       // -1 before the first row, ids.size() after the last
    bool gap = false;  // no row is the current one; the next one is `at`
    const auto read = [&, &order = order] {
      ids = Stored(std::string("SELECT ID FROM T ORDER BY ") + order);
    };
    const auto stand_on = [&](const std::string& id) {
      at = static_cast<long>(std::ranges::find(ids, id) - ids.begin());
      gap = false;
    };
    const auto on_row = [&] { return !gap && at >= 0 && at < std::ssize(ids); };
    read();
    for (int step = 0; step < 800 && !ids.empty(); ++step) {
      const std::size_t action = pick(12);
      // For a while mostly onward, then back, so that both ends are met.
      const bool onward = (action < 6) == (step / 100 % 2 == 0);
      const std::string id = on_row() ? ids[static_cast<std::size_t>(at)] : "";
      const std::string key = keys[pick(keys.size())];
      const Value value = key == "NULL" ? Value() : text::FromUtf8(key);
      if (action < 7 && onward && (gap || at < std::ssize(ids))) {
        table.MoveNext();
        at += gap ? 0 : 1;
        gap = false;
      } else if (action < 7 && !onward && (gap || at >= 0)) {
        table.MovePrevious();
        --at;
        gap = false;
      } else if (action == 7) {
        Rest();
      } else if (action == 8 && on_row()) {
        Change(table, {{u"CFP", value}});
        read();
        stand_on(id);
      } else if (action == 9 && on_row() && pick(4) == 0) {
        table.Delete();
        read();
        gap = true;
      } else if (action == 10 && pick(4) == 0) {
        table.MoveFirst();
        stand_on(ids[0]);
      } else if (action == 11 && seed % 3 == 1 && pick(4) == 0) {
        const Rows found = Stored("SELECT ID FROM T WHERE CFP IS NOT DISTINCT FROM " +
                                  (value ? "'" + key + "'" : key) + " ORDER BY rowid");
        table.Seek(u"=", value);
        ASSERT_EQ(table.NoMatch(), found.empty());
        if (found.empty()) {
          at = !value ? 0
                      : std::stol(Stored("SELECT count(*) FROM T WHERE CFP < '" + key +
                                         "' OR CFP IS NULL")[0]);
          gap = true;
        } else {
          stand_on(found[0]);
        }
      }
      ASSERT_EQ(table.Bof(), !gap && at < 0) << step;
      ASSERT_EQ(table.Eof(), !gap && at >= std::ssize(ids)) << step;
      if (on_row()) {
        ASSERT_EQ(Id(table), ids[static_cast<std::size_t>(at)]) << step;
      } else {
        ASSERT_EQ(Number([&] { gap ? table.Delete() : table.Edit(); }), kNoCurrentRow);
        const auto beyond = [&] { at < 0 ? table.MovePrevious() : table.MoveNext(); };
        ASSERT_TRUE(gap || Number(beyond) == kNoCurrentRow);
      }
    }
    EXPECT_EQ(table.RecordCount(), ids.empty() ? 0 : 1);
  }
}

// To go through the whole table for one row, or to sort it, costs hundreds of times as much.
TEST_F(Engine, ReadingGoesThroughTheIndex) {
  constexpr int kRows = 2000;
  Fill(Rows(kRows, "A"));
  Sql(file_, "UPDATE T SET CFP = NULL WHERE ID IN ('5', '7')");
  Database database = Open();
  Recordset table = database.OpenRecordset(u"T");
  const auto costs = [](long most, const std::function<void()>& action) {
    g_steps = 0;
    action();
    EXPECT_LT(g_steps, most);
  };
  for (const char16_t* index : {u"", u"CHIAVE", u"CHIAVE1"}) {
    SCOPED_TRACE(text::ToUtf8(index));
    if (*index != 0) {
      table.Index(index);
      costs(10, [&] { table.Seek(u"=", u"A"); });
    }
    for (const bool rest : {false, true}) {
      costs(10 * kRows, [&] {
        for (table.MoveFirst(); !table.Eof(); table.MoveNext(), rest ? Rest() : void()) {
        }
        for (table.MovePrevious(); !table.Bof(); table.MovePrevious(), rest ? Rest() : void()) {
        }
      });
    }
  }
  costs(10, [&] { database.OpenRecordset(u"SELECT * FROM T WHERE CFP = 'A  '").MoveFirst(); });
  costs(10, [&] { database.OpenRecordset(u"SELECT * FROM T  order by cfp").MoveFirst(); });
  costs(10, [&] { database.Execute(u"delete * from T where  CFP = 'B  '"); });
}

TEST_P(EitherKind, QueryKeepsItsRows) {
  Fill({"A", "B", "C", "D", "E"});
  Database database = Open();
  Recordset query = database.OpenRecordset(u"SELECT * FROM T ORDER BY CFP");
  const auto next = [&] { return query.MoveNext(), Id(query); };
  const auto previous = [&] { return query.MovePrevious(), Id(query); };
  EXPECT_EQ(next(), "2");
  database.Execute(u"delete * from T where ID = '4'");
  EXPECT_EQ(Id(query), "2");
  query.Delete();
  EXPECT_EQ(previous(), "1");
  EXPECT_EQ(next(), "3");
  Rest();
  EXPECT_EQ(Number(next), kRowGone);
  EXPECT_EQ(Number([&] { Change(query, {{u"CFP", u"X"}}); }), kRowGone);
  EXPECT_EQ(Number([&] { query.Delete(); }), kRowGone);
  EXPECT_EQ(next(), "5");
  query.MoveNext();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(previous(), "5");
  for (query.MoveFirst(); !query.Eof(); query.MoveNext()) {
    Failure([&] { query.Delete(); });
  }
  EXPECT_EQ(Stored("SELECT ID FROM T"), Rows{});
  Recordset none = database.OpenRecordset(u"SELECT * FROM T ORDER BY CFP");
  EXPECT_TRUE(none.Bof() && none.Eof() && none.RecordCount() == 0);
}

TEST_P(EitherKind, TextsSayWhichRowsAndInWhichOrder) {
  Fill({"B", "A", "C", "A ", "NULL"});
  Run("UPDATE T SET NOME = substr('JIHGF', CAST(ID AS INTEGER), 1);"
      "UPDATE T SET SIGLA = 'D''A' WHERE ID > '3'");
  Database database = Open();
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"", "1 2 3 4 5 "},
      {u"where ID='3'OR CFP = 'A' or ID = '9' order by id", "2 3 4 "},
      {u"WHERE SIGLA = 'D''A'", "4 5 "},
      {u"ORDER BY CFP , ID", "5 2 4 1 3 "},
      {u"order by NOME", "5 4 3 2 1 "},
      {u"WHERE CFP = 'C' OR CFP = 'A'\nORDER BY NOME,ID", "4 3 2 "},
  };
  for (const auto& [tail, ids] : cases) {
    std::string found;
    Recordset query = database.OpenRecordset(u"SELECT * FROM T " + std::u16string(tail));
    for (; !query.Eof(); query.MoveNext()) {
      found += Id(query) + ' ';
    }
    EXPECT_EQ(found, ids) << text::ToUtf8(tail);
  }
  database.Execute(u"delete * from T where CFP = 'A' OR SIGLA = 'D''A'");
  EXPECT_EQ(Stored("SELECT ID FROM T"), (Rows{"1", "3"}));
}

// With an index on the names and without; while they are read nobody else can write.
TEST_P(EitherKind, NamesComeAsInATelephoneBook) {
  // Names that differ in case and accents alone go by what follows them first.
  const std::vector<Rows> order = {
      {"NULL"},    {"42"},   {"Capek", "ČAPEK"}, {"D ALI"},
      {"D'ALI"},   {"DALI"}, {"ELETTRA"},        {"ELITE", "elite", "ÈLITE"},
      {"EMPORIO"}, {"ŁABA"}, {"  LODI"},         {"OTTINO"},
      {"ÖTTL"},    {"OTTO"}, {"ŞTIR"},           {"STRASSE", "STRAßE"},
      {"ΩMEGA"}};
  Rows expected, shuffled;
  for (const Rows& alike : order) {
    for (const Rows& signs : {Rows{"a", "À"}, Rows{"B"}}) {
      for (const std::string& name : alike) {
        for (const std::string& sign : signs) {
          expected.push_back(name + '/' + sign);
          const std::string quoted = text::ToUtf8(Quoted(text::FromUtf8(name)));
          shuffled.push_back("INSERT INTO T (NOME, SIGLA) VALUES (" +
                             (name == "NULL" ? name : "'" + quoted + "'") + ", '" + sign + "');");
        }
      }
    }
  }
  std::ranges::shuffle(shuffled, std::mt19937(1));
  const char* const exclusive =
      GetParam() ? "BEGIN; LOCK TABLE t; ROLLBACK" : "BEGIN EXCLUSIVE; ROLLBACK";
  for (const std::string& sql : shuffled) {
    ASSERT_EQ(Run(sql), "");
  }
  for (const char* index : {"", "CREATE INDEX \"T.NOME\" ON T (NOME, SIGLA)"}) {
    EXPECT_EQ(Run(index), "");
    Recordset names = Open().OpenRecordset(u"SELECT * FROM T  order by nome,SIGLA");
    const auto name = [&] {
      return text::ToUtf8(names.Fields(u"NOME").Get().value_or(u"NULL") + u'/' +
                          names.Fields(u"SIGLA").Text());
    };
    Rows found;
    for (; !names.Eof(); names.MoveNext()) {
      found.push_back(name());
      EXPECT_EQ(GetParam(), Run(exclusive) == "");
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(Run(exclusive), "");
    names.MoveFirst();
    Rest();
    names.MoveNext();
    EXPECT_EQ(name(), expected[1]);
  }
}

TEST_P(EitherKind, ChangesAreWrittenByUpdateAlone) {
  Fill({"A", "B"});
  Recordset table = Open().OpenRecordset(u"T");
  table.Index(u"CHIAVE");
  const auto stored = [&] {
    return Stored("SELECT ID || '.' || CFP || '.' || coalesce(NOME, '') FROM T ORDER BY ID");
  };
  EXPECT_EQ(Number([&] { table.Fields(u"CFP").Set(u"X"); }), kNotEditing);
  table.Edit();
  table.Fields(u"CFP").Set(u"X");
  EXPECT_EQ(table.Fields(u"cfp").Text() + table.Fields(u"ID").Text(), u"X1");
  table.MoveNext();
  EXPECT_EQ(Number([&] { table.Update(); }), kNotEditing);
  EXPECT_EQ(stored(), (Rows{"1.A.x", "2.B.x"}));

  table.AddNew();
  EXPECT_EQ(table.Fields(u"CFP").Get(), std::nullopt);
  table.Fields(u"ID").Set(u"3");
  table.Update();
  EXPECT_EQ(Id(table), "2");
  table.Seek(u"=", std::nullopt);
  EXPECT_EQ(Id(table), "3");
  Change(table, {{u"CFP", u"A1"}, {u"NOME", std::nullopt}});
  table.MoveNext();
  EXPECT_EQ(Id(table), "2");
  EXPECT_EQ(stored(), (Rows{"1.A.x", "2.B.x", "3.A1."}));

  // A failure changes nothing and leaves the edit pending for another try.
  const auto [number, message] = Failure([&] { Change(table, {{u"ID", u"1"}}); });
  EXPECT_EQ(number, kDuplicateKey);
  EXPECT_TRUE(Has(message, "tabella T "));
  table.Fields(u"ID").Set(u"4");
  table.Update();
  EXPECT_EQ(stored(), (Rows{"1.A.x", "3.A1.", "4.B.x"}));
}

// Where a column bears the name of SQLite's row number and has one value in all rows.
TEST_F(Engine, OneRowIsOneRowWhateverColumnsAreCalled) {
  for (const std::string hidden : {"RowID", "_ROWID_", "oid"}) {
    Sql(file_, "DELETE FROM T; ALTER TABLE T ADD COLUMN " + hidden + " INT DEFAULT 5");
    Fill(Rows(12, "A"));
    Database database = Open();
    if (hidden == "oid") {
      EXPECT_EQ(Number([&] { database.OpenRecordset(u"T"); }), kNoRowNumber);
      EXPECT_EQ(Number([&] { database.OpenRecordset(u"SELECT * FROM T"); }), kNoRowNumber);
      break;
    }
    Recordset table = database.OpenRecordset(u"T");
    Recordset query = database.OpenRecordset(u"SELECT * FROM T ORDER BY SIGLA");
    table.Index(u"CHIAVE");
    for (Recordset* rows : {&table, &query}) {
      rows->MoveNext();
      Rest();
      Change(*rows, {{u"NOME", u"Y"}});
      rows->MoveNext();
      EXPECT_EQ(Id(*rows), "3");
    }
    query.Delete();
    EXPECT_EQ(Stored("SELECT ID || NOME FROM T ORDER BY +ID * 1"),
              (Rows{"1x", "2Y", "4x", "5x", "6x", "7x", "8x", "9x", "10x", "11x", "12x"}));
  }
  Sql(file_, "CREATE TABLE W (ID TEXT PRIMARY KEY) WITHOUT ROWID");
  EXPECT_EQ(Number([&] { Open().OpenRecordset(u"W"); }), kNoRowNumber);
}

// What the file's own rules make of a write of one row: all of it, or nothing of the transaction.
TEST_F(Engine, AWriteOfOneRowThatIsNoneOrMoreIsUndone) {
  Sql(file_,
      "CREATE TABLE R (ID TEXT UNIQUE ON CONFLICT REPLACE, N TEXT); INSERT INTO R VALUES"
      " ('1', 'a'), ('2', 'a'), ('3', 'a'); CREATE TRIGGER X BEFORE UPDATE OF N ON R WHEN"
      " new.N = 'x' BEGIN SELECT RAISE(IGNORE); END; CREATE TRIGGER Y BEFORE INSERT ON R WHEN"
      " new.N = 'x' BEGIN SELECT RAISE(IGNORE); END");
  const auto add = [](Recordset& rows, const char16_t* id, const char16_t* n) {
    rows.AddNew();
    rows.Fields(u"ID").Set(id);
    rows.Fields(u"N").Set(n);
    rows.Update();
  };
  const std::pair<std::function<void(Recordset&)>, int> cases[] = {
      {[&](Recordset& rows) {
         Change(rows, {{u"N", u"x"}});
       },
       kRowGone},
      {[&](Recordset& rows) { add(rows, u"4", u"x"); }, kNotOneRow},
      {[&](Recordset& rows) {
         Change(rows, {{u"ID", u"2"}});
       },
       kDuplicateKey},
      {[&](Recordset& rows) { add(rows, u"2", u"b"); }, kDuplicateKey},
      {[&](Recordset& rows) { rows.Edit(), rows.Update(); }, 0},
  };
  for (const auto& [write, number] : cases) {
    SCOPED_TRACE(number);
    for (const bool open : {false, true}) {
      Database database = Open();
      Recordset rows = database.OpenRecordset(u"R");
      if (open) {
        database.BeginTrans();
        database.Execute(u"delete * from R where ID = '3'");
      }
      EXPECT_EQ(Number([&, &write = write] { write(rows); }), number);
      database.Rollback();
      EXPECT_EQ(Stored("SELECT ID || N FROM R"), (Rows{"1a", "2a", "3a"})) << number << open;
    }
  }
  // Another program adds a column that hides the number of the rows, and has that of this one.
  Recordset rows = Open().OpenRecordset(u"R");
  rows.MoveFirst();
  Rest();
  Sql(file_, "ALTER TABLE R ADD COLUMN rowid INT DEFAULT 1");
  EXPECT_EQ(Number([&] { Change(rows, {{u"N", u"b"}}); }), kNotOneRow);
  EXPECT_EQ(Stored("SELECT DISTINCT N FROM R"), Rows{"a"});
}

TEST_P(EitherKind, FailuresBearTheirNumbersAndNames) {
  Database database = Open();
  Recordset table = database.OpenRecordset(u"T");
  Database closed = Open();
  Recordset orphan = closed.OpenRecordset(u"T");
  closed.Close();
  Recordset dropped = Open().OpenRecordset(u"T");
  const auto sql = [&](const char16_t* text) {
    return [&, text] { database.OpenRecordset(text); };
  };
  const auto run = [&](const char16_t* text) { return [&, text] { database.Execute(text); }; };
  const std::tuple<std::function<void()>, int, const char*> cases[] = {
      {[&] { Open("none.mdb"); }, kNotFound, "none.mdb"},
      {[&] { OpenDatabase(u""); }, kNotFound, ""},
      {[&] { Open("."); }, kIo, ""},
      {sql(u"V"), kNoTable, "V"},
      {sql(u"SELECT * FROM MANCA"), kNoTable, "A.MDB"},
      {run(u"delete * from MANCA"), kNoTable, "A.MDB"},
      {run(u"delete * from T where X = ''"), kNoColumn, "colonna X"},
      {sql(u"SELECT * FROM T WHERE ID = '' OR X = ''"), kNoColumn, "Tabella T"},
      {sql(u"SELECT * FROM T ORDER BY ID, X"), kNoColumn, "colonna X"},
      {[&] { table.Index(u"CHIAVE2"); }, kNoIndex, "Tabella T"},
      {[&] { table.Index(u"CHIAVE3"); }, kNoIndex, "Tabella T"},
      {[&] { table.Seek(u"=", u"A"); }, kNoIndex, "Tabella T"},
      {[&] { table.Seek(u">", u"A"); }, kOther, ">"},
      {[&] { database.OpenRecordset(u"SELECT * FROM T").Index(u"CHIAVE"); }, kOther, ""},
      {[&] { table.Fields(u"APARC_10"); }, kNoColumn, "APARC_10"},
      {[&] { table.Fields(u"rowid"); }, kNoColumn, "Tabella T"},
      {[&] { table.Edit(); }, kNoCurrentRow, "Tabella T"},
      {[&] { Recordset().NoMatch(); }, kNoObject, ""},
      {[&] { Database().Close(); }, kNoObject, ""},
      {[&] { closed.OpenRecordset(u"T"); }, kClosed, ""},
      {[&] { orphan.MoveNext(); }, kClosed, ""},
      {[&] { dropped.MoveFirst(); }, 0, ""},
      {[&] { dropped.Close(), dropped.Close(); }, kClosed, ""},
      // What follows the first column is the suite's business.
      {[&] { table.Index(u"CHIAVE4"), table.Seek(u"=", u"A"), table.MoveFirst(); }, 0, ""},
  };
  for (const auto& [action, expected, named] : cases) {
    const auto [number, text] = Failure(action);
    EXPECT_TRUE(number == expected && Has(text, named)) << named << ": " << text;
  }
  for (const char16_t* text :
       {u"", u"T U", u"SELECT ID FROM T", u"SELECT * FROM T, T", u"SELECT * FROM T WHERE",
        u"SELECT * FROM T WHERE CFP = 'D'A'", u"SELECT * FROM T WHERE CFP = \"A\"",
        u"SELECT * FROM T WHERE 1; DROP TABLE T", u"delete from T", u"update T set ID = 1",
        u"delete * from T order by 1"}) {
    EXPECT_EQ(Number(sql(text)), kSyntax) << text::ToUtf8(text);
    EXPECT_EQ(Number(run(text)), kSyntax) << text::ToUtf8(text);
  }
}

#ifdef ANAGPARC_SERVER
// What stops the work on a server, each with its own words.
TEST_P(OnServer, AServerSaysWhatIsWrong) {
  Run("CREATE ROLE lettore LOGIN; GRANT SELECT ON t TO lettore; CREATE ROLE ospite");
  const std::tuple<const char*, int, const char*> cases[] = {
      {"postgresql:///manca", kIo, "manca il database"},
      {"postgresql:///postgres?user=ospite", kIo, "non ammette questo utente"},
      {"postgresql:///postgres?user=lettore", kReadOnly, "mancano i permessi"},
      {"postgresql:///postgres?host=/tmp/nessuno", kIo, "non è raggiungibile"},
      {"postgresql:///postgres?host=localhost&sslmode=verify-full&sslrootcert=/manca", kIo, ""},
      {"postgresql://io:segreta@server/postgres", kIo, "~/.pgpass"},
      {"postgresql:///postgres?sconosciuto=1", kNotADatabase, "non si capisce"},
      {"postgresql:///postgres\npostgresql:///altro", kNotADatabase, "riga sola"},
      {"postgresql:///template1", kNoTable, "non ci sono tabelle"},
      {"postgresql:///postgres?options=-csearch_path%3Dpg_catalog", 0, ""},
  };
  for (const auto& [address, expected, words] : cases) {
    SetBytes(file_, address);
    const auto failure = Failure([&] { Open(); });
    EXPECT_EQ(failure.first, expected) << address;
    EXPECT_TRUE(Has(failure.second, words)) << failure.second;
    EXPECT_FALSE(Has(failure.second, "segreta"));
  }
  Run("DROP OWNED BY lettore; DROP ROLE lettore; DROP ROLE ospite");
}

TEST_P(OnServer, AServerTakesOneWriterAtATime) {
  Fill({"A", "B"});
  Database one = Open(), two = Open();
  Recordset mine = one.OpenRecordset(u"T"), other = two.OpenRecordset(u"T");
  one.BeginTrans();
  mine.MoveFirst();
  EXPECT_EQ(Id(other), "1");  // readers aren't held up
  two.BeginTrans();
  EXPECT_EQ(Number([&] { other.MoveFirst(); }), kLocked);
  EXPECT_EQ(Number([&] { Change(other, {{u"NOME", u"Z"}}); }), kLocked);  // nor alone
  two.Rollback();
  // What fails at the commit, which has had it put off, leaves nothing.
  Change(mine, {{u"NOME", u"Y"}});
  mine.MoveNext();
  Change(mine, {{u"ID", u"1"}});
  EXPECT_EQ(Number([&] { one.CommitTrans(); }), kDuplicateKey);
  one.Rollback();
  EXPECT_EQ(Stored("SELECT NOME FROM T ORDER BY ID"), (Rows{"x", "x"}));
  EXPECT_FALSE(one.Written());
  // The server ends the session while nothing goes on, and in the midst of a transaction.
  const char* const end =
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
      " WHERE application_name = 'anagparc' AND pid <> pg_backend_pid(); SELECT pg_sleep(.3)";
  Rest();
  Run(end);
  Change(mine, {{u"NOME", u"W"}});
  one.BeginTrans();
  mine.MoveFirst();
  Run(end);
  Change(mine, {{u"NOME", u"V"}});
  EXPECT_EQ(Number([&] { one.CommitTrans(); }), kIo);
  EXPECT_EQ(Number([&] { other.MoveFirst(); }), 0);
  EXPECT_EQ(Number([&] { mine.MoveFirst(); }), kIo);  // up to the end of the operation
  Rest();
  EXPECT_EQ(Number([&] { mine.MoveFirst(); }), 0);
  EXPECT_EQ(Stored("SELECT NOME FROM T ORDER BY ID"), (Rows{"x", "W"}));
}
#endif

TEST_F(Engine, FileIsWholeAtRest) {
  Fill({"A", "B", "C"});
  ASSERT_EQ(Sql(file_, "PRAGMA journal_mode=WAL"), "wal\n");
  Database database = Open();
  std::string settings;
  const auto add = [](void* all, int, char** values, char**) {
    return static_cast<std::string*>(all)->append(values[0]).append("\n"), 0;
  };
  sqlite3_exec(g_db,
               "PRAGMA journal_mode; PRAGMA synchronous; PRAGMA temp_store;"
               "PRAGMA trusted_schema",
               add, &settings, nullptr);
  EXPECT_EQ(settings, "delete\n3\n2\n0\n");
  Recordset table = database.OpenRecordset(u"T");
  table.Index(u"CHIAVE");
  Recordset query = database.OpenRecordset(u"SELECT * FROM T ORDER BY CFP");
  Database twin = Open();
  Recordset reader = twin.OpenRecordset(u"T");
  const auto locks = [&] { return Sql(file_, "BEGIN EXCLUSIVE") == ""; };
  table.MoveNext();
  query.MoveNext();
  reader.MoveNext();
  EXPECT_FALSE(locks());
  Rest();
  EXPECT_TRUE(locks());
  // A reader of this process doesn't keep it from writing.
  reader.MoveNext();
  Change(query, {{u"NOME", u"new"}});
  EXPECT_EQ(Stored("SELECT NOME FROM T WHERE ID = 2"), Rows{"new"});
  EXPECT_TRUE(locks());
  EXPECT_EQ(Id(table) + Id(query) + Id(reader), "223");
  Rest();
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), {}), 1);
}

}  // namespace
}  // namespace engine
