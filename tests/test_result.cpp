// The outcome types of the core's fallible operations.
#include "TestSupport.h"
#include "base/Result.h"
#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace sabeli;

TEST(Result, AFailureAlwaysCarriesAReasonAndNeverPassesForSuccess) {
    EXPECT_TRUE(Status().ok());
    EXPECT_TRUE(Status().reason().isEmpty());

    const Status blank = Status::failure(QString());
    EXPECT_FALSE(blank.ok());
    EXPECT_FALSE(blank.reason().isEmpty());

    // A value-less result made from a success would be neither: it fails.
    const Result<int> none{Status()};
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.reason().isEmpty());

    const Result<QString> failed{Status::failure(QStringLiteral("磁盘已满"))};
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.reason(), QStringLiteral("磁盘已满"));
    EXPECT_EQ(failed.valueOr(QStringLiteral("fallback")), QStringLiteral("fallback"));

    Result<QString> made{QStringLiteral("value")};
    ASSERT_TRUE(made);
    EXPECT_TRUE(made.reason().isEmpty());
    EXPECT_EQ(made->size(), 5);
    const QString taken = std::move(made).value();
    EXPECT_EQ(taken, QStringLiteral("value"));
}

TEST(Result, ANewKnowledgeBaseThatCannotBeMadeSaysWhereAndLeavesNothing) {
    testsupport::TempHome home;
    // The folder it is to go into is a file.
    testsupport::writeAll(home.file(QStringLiteral("config")), "x");
    const QString path = home.file(QStringLiteral("config/data.db"));
    const Status made = createLocalDatabase(path);
    ASSERT_FALSE(made.ok());
    EXPECT_TRUE(made.reason().contains(path)) << made.reason().toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".new")));

    const QString good = home.file(QStringLiteral("data.db"));
    EXPECT_TRUE(createLocalDatabase(good).ok());
    EXPECT_TRUE(createLocalDatabase(good).ok());  // there already: nothing to do
}
