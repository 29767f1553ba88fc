// folivo-cli passwd: a new password and the recovery key of a strong database, read from
// files; what it refuses; and that nothing but the key file changes.

#include "runcli.h"
#include "support/testsupport.h"

#include "crypto/strong/strongdatabase.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace folivo;
using namespace folivo::crypto::strong;
using folivo::test::runCli;
using folivo::test::Scratch;
using folivo::test::writeAll;

namespace {

class CliPasswd : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCreationParamsForTests(minimalParams());
        ASSERT_TRUE(QDir().mkpath(db_));
        ASSERT_TRUE(createKeyFile(db_, QStringLiteral("old p\u00e4ss")));
        ASSERT_TRUE(writeAll(oldFile_, "old p\xc3\xa4ss\n"));
        ASSERT_TRUE(writeAll(newFile_, "new pass\n"));
    }
    void TearDown() override { setCreationParamsForTests(std::nullopt); }
    Scratch scratch_;
    QString db_ = scratch_.file("Home.fvdb");
    QString oldFile_ = scratch_.file("old"), newFile_ = scratch_.file("new");
};

} // namespace

TEST_F(CliPasswd, ChangesThePasswordInTheKeyFileAlone)
{
    ASSERT_TRUE(writeAll(db_ + "/f.fvdbe", "stored"));
    auto before = folivo::test::packageListing(db_);
    const auto r = runCli({"passwd", db_, "--password-file", oldFile_, "--new-password-file", newFile_});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(openKeyFile(db_, QStringLiteral("new pass")));
    EXPECT_FALSE(openKeyFile(db_, QStringLiteral("old p\u00e4ss")));
    auto after = folivo::test::packageListing(db_);
    for (auto* listing : {&before, &after})
        listing->remove(KeyFileName), listing->remove(QString());
    EXPECT_EQ(folivo::test::listingDifferences(before, after), QString());
    EXPECT_FALSE(r.out.contains("new pass"));
    EXPECT_FALSE(r.err.contains("new pass"));
}

TEST_F(CliPasswd, RefusesAWrongPasswordAPlainDatabaseAndMixedModes)
{
    ASSERT_TRUE(writeAll(scratch_.file("wrong"), "nope\n"));
    auto r = runCli({"passwd", db_, "--password-file", scratch_.file("wrong"), "--new-password-file", newFile_});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("not the database's")) << r.err.toStdString();
    EXPECT_TRUE(openKeyFile(db_, QStringLiteral("old p\u00e4ss")));

    ASSERT_TRUE(QDir().mkpath(scratch_.file("Plain.fvdb")));
    r = runCli({"passwd", scratch_.file("Plain.fvdb"), "--password-file", oldFile_, "--new-password-file", newFile_});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("strong format")) << r.err.toStdString();

    r = runCli({"passwd", db_, "--password-file", oldFile_, "--add-recovery-key", "--remove-recovery-key"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliPasswd, AddsAndRemovesTheRecoveryKey)
{
    auto r = runCli({"passwd", db_, "--password-file", oldFile_, "--add-recovery-key"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QString printed = lines.last();
    EXPECT_TRUE(openKeyFileWithRecoveryKey(db_, printed));
    EXPECT_EQ(runCli({"passwd", db_, "--password-file", oldFile_, "--add-recovery-key"}).exitCode, 1);
    r = runCli({"passwd", db_, "--password-file", oldFile_, "--remove-recovery-key"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(openKeyFileWithRecoveryKey(db_, printed));
}
