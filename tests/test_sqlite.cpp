// The SQLite handles under the knowledge base and the word dictionary: that
// they free what they hold whichever way they go, and that text, NULL and
// errors come through them unchanged.
#include "TestSupport.h"

#include "base/Sqlite.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

using namespace sabeli;

namespace {

// A fresh database in a temporary folder with one table t(a UNIQUE, b).
struct SqliteFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(db.open(QFile::encodeName(home.file("t.db")), SqliteDatabase::ReadWrite | SqliteDatabase::Create))
            << db.errorMessage().toStdString();
        QString error;
        ASSERT_TRUE(db.exec("CREATE TABLE t(a TEXT UNIQUE, b INTEGER)", &error)) << error.toStdString();
    }

    // home is declared before db, so db is destroyed first and closes before the folder goes.
    testsupport::TempHome home;
    SqliteDatabase db;
};

TEST(Sqlite, FailedOpenKeepsTheReason) {
    testsupport::TempHome home;
    struct Case {
        const char *name;
        QString path;
        int flags;
    } cases[] = {
        {"read-only, no file", home.file("none.db"), SqliteDatabase::ReadOnly},
        {"read-write without create, no file", home.file("none.db"), SqliteDatabase::ReadWrite},
        {"create in a missing folder", home.file("no/such/folder/x.db"),
         SqliteDatabase::ReadWrite | SqliteDatabase::Create},
    };
    // All three failures keep SQLite's own reason. Close on a connection that never opened
    // succeeds and leaves it false, and the failed attempts create no file.
    for (const Case &c : cases) {
        SqliteDatabase db;
        EXPECT_FALSE(db.open(QFile::encodeName(c.path), c.flags)) << c.name;
        EXPECT_EQ(db.errorMessage(), QStringLiteral("unable to open database file")) << c.name;
        EXPECT_TRUE(db.close()) << c.name;
        EXPECT_FALSE(db) << c.name;
    }
    EXPECT_FALSE(QFile::exists(home.file("none.db")));
}

TEST_F(SqliteFixture, ConnectionClosesOnlyOnceEveryStatementIsGone) {
    // kept stays prepared across the block, while the three statements inside are finalized by
    // move assignment or destruction; only kept then holds close back.
    SqliteStatement kept = db.prepare("SELECT a FROM t");
    ASSERT_TRUE(kept);
    {
        SqliteStatement moved = db.prepare("SELECT b FROM t");
        SqliteStatement target = db.prepare("SELECT 1");
        target = std::move(moved);  // the statement it held is finalized now
        SqliteStatement other(std::move(target));
        ASSERT_TRUE(other);
        EXPECT_FALSE(target);
        EXPECT_FALSE(moved);
    }
    EXPECT_FALSE(db.close()) << "a statement is still prepared";
    ASSERT_TRUE(db);
    EXPECT_TRUE(db.exec("INSERT INTO t VALUES('x', 1)")) << "the connection stays usable";

    kept.finalize();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(db.close()) << db.errorMessage().toStdString();
    EXPECT_FALSE(db);
}

TEST_F(SqliteFixture, MovedConnectionKeepsItsStatementsWorking) {
    SqliteStatement insert = db.prepare("INSERT INTO t VALUES(?1, ?2)");
    // Statements stay valid after the connection object moves, so they must not depend on its
    // address; the first insert gets row id 1.
    SqliteDatabase moved(std::move(db));
    EXPECT_FALSE(db);
    ASSERT_TRUE(insert.bindText(1, QStringLiteral("v")));
    ASSERT_TRUE(insert.bindInt64(2, 7));
    EXPECT_EQ(insert.step(), SqliteStatement::Step::Done);
    EXPECT_EQ(moved.lastInsertRowId(), 1);
    insert.finalize();
    EXPECT_TRUE(moved.close());
}

// Each case is stored under its own b value n and read back by it, so one prepared insert and one
// prepared select serve all cases.
TEST_F(SqliteFixture, TextAndNullComeBackExactly) {
    struct Case {
        const char *name;
        QString text;
        bool null;
    } cases[] = {
        {"empty, not NULL", QStringLiteral(""), false},
        {"NULL", QString(), true},
        {"Chinese", QStringLiteral("小米手机多少钱"), false},
        {"outside the BMP", QStringLiteral("\U0001F600 ok"), false},
        {"embedded NUL", QString::fromUtf16(u"a\0b", 3), false},
        {"quotes", QStringLiteral("it's \"x\""), false},
    };
    SqliteStatement insert = db.prepare("INSERT INTO t(a, b) VALUES(?1, ?2)");
    SqliteStatement select = db.prepare("SELECT a, b FROM t WHERE b = ?1");
    ASSERT_TRUE(insert && select) << db.errorMessage().toStdString();
    ASSERT_EQ(insert.parameterCount(), 2);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // The NULL case binds nothing, and clearBindings after each row makes the unbound ?1 NULL
        // rather than the previous text.
        if (!c.null) {
            // Bound as UTF-8 from a longer buffer: only `bytes` count.
            const QByteArray utf8 = c.text.toUtf8() + "trailing";
            // Cutting off the 8 bytes of trailing shows that bindUtf8 uses the given length, which
            // also keeps the embedded NUL.
            ASSERT_TRUE(insert.bindUtf8(1, utf8.constData(), int(utf8.size() - 8)));
        }
        ASSERT_TRUE(insert.bindInt64(2, n));
        ASSERT_EQ(insert.step(), SqliteStatement::Step::Done) << db.errorMessage().toStdString();
        insert.reset();
        insert.clearBindings();

        ASSERT_TRUE(select.bindInt64(1, n));
        // Row n is read back in two ways. Through raw UTF-8, the data pointer is null only for
        // NULL, so an empty string stays distinct; through QString, isNull does the same. The
        // final Done shows that exactly one row matched.
        ASSERT_EQ(select.step(), SqliteStatement::Step::Row) << db.errorMessage().toStdString();
        EXPECT_EQ(select.columnInt(1), n);
        EXPECT_EQ(select.isNull(0), c.null);
        const std::string_view utf8 = select.columnUtf8(0);
        EXPECT_EQ(utf8.data() == nullptr, c.null);
        EXPECT_EQ(std::string(utf8), c.text.toStdString());
        const QString text = select.columnText(0);
        EXPECT_EQ(text.isNull(), c.null);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(select.step(), SqliteStatement::Step::Done);
        select.reset();
    }

    // UTF-16 binding, read back under the column's name.
    SqliteStatement byText = db.prepare("SELECT b AS number FROM t WHERE a = ?1");
    // Rows were numbered from 1 in case order, hence i + 1. The NULL case is skipped because a =
    // NULL matches no row.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        if (cases[i].null)
            continue;
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(byText.bindText(1, cases[i].text));
        ASSERT_EQ(byText.step(), SqliteStatement::Step::Row);
        EXPECT_EQ(byText.columnCount(), 1);
        EXPECT_EQ(byText.columnName(0), QStringLiteral("number"));
        EXPECT_EQ(byText.columnInt(0), i + 1);
        byText.reset();
    }
}

TEST_F(SqliteFixture, FailuresCarrySqlitesText) {
    QString error;
    // Both exec forms return false; the error text is filled only when a pointer is given, and it
    // is SQLite's own message.
    EXPECT_FALSE(db.exec("SELECT * FROM nope", &error));
    EXPECT_EQ(error, QStringLiteral("no such table: nope"));
    EXPECT_FALSE(db.exec("SELECT * FROM nope")) << "the text is optional";

    EXPECT_FALSE(db.prepare("SELECT missing FROM t"));
    EXPECT_EQ(db.errorMessage(), QStringLiteral("no such column: missing"));
    EXPECT_FALSE(db.prepare("  ")) << "no statement in the text";

    // reset lets the same insert run again, and the second run breaks UNIQUE on a, which is
    // reported as Failed with SQLite's text.
    SqliteStatement insert = db.prepare("INSERT INTO t(a) VALUES('same')");
    EXPECT_EQ(insert.step(), SqliteStatement::Step::Done);
    insert.reset();
    EXPECT_EQ(insert.step(), SqliteStatement::Step::Failed);
    EXPECT_EQ(db.errorMessage(), QStringLiteral("UNIQUE constraint failed: t.a"));
}

} // namespace
