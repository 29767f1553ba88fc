// The key file of a strong database: unlocking by password and recovery key, the password
// taken whole in composed form, the marker the macOS edition must refuse, damaged and
// hostile key files, and password changes that rewrite the key file alone.

#include "crypto/cipher.h"
#include "crypto/strong/messages.h"
#include "crypto/strong/streamformat.h"
#include "crypto/strong/strongdatabase.h"
#include "support/testsupport.h"
#include "util/fs.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace folivo;
using namespace folivo::crypto::strong;
using folivo::test::readAll;
using folivo::test::Scratch;
using folivo::test::writeAll;

namespace {

class StrongKeys : public ::testing::Test {
protected:
    void SetUp() override { setCreationParamsForTests(minimalParams()); }
    void TearDown() override { setCreationParamsForTests(std::nullopt); }
    Scratch s_;
};

// A master key as its stored effect: what it enciphers, the other deciphers.
bool sameMaster(StrongCipher& a, StrongCipher& b)
{
    const auto stored = a.encipher("probe");
    const auto back = stored ? b.decipher(*stored) : std::nullopt;
    return back && *back == "probe";
}

} // namespace

TEST_F(StrongKeys, ThePasswordUnlocksTheMasterKeyAndNothingElseDoes)
{
    const QString root = s_.path();
    auto made = createKeyFile(root, QStringLiteral("correct horse"));
    ASSERT_TRUE(made) << made.error().describe().toStdString();
    EXPECT_TRUE(hasKeyFile(root));
    auto opened = openKeyFile(root, QStringLiteral("correct horse"));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(sameMaster(**made, **opened));
    for (const QString wrong : {"Correct horse", "correct horse ", "", "correct hors"}) {
        const auto r = openKeyFile(root, wrong);
        ASSERT_FALSE(r) << wrong.toStdString();
        EXPECT_EQ(r.error().detail, strongmsg::WrongPassword);
    }
    // A second key file is never made over the first (it would lock the files out).
    EXPECT_FALSE(createKeyFile(root, QStringLiteral("other")));
    EXPECT_TRUE(openKeyFile(root, QStringLiteral("correct horse")));
    EXPECT_FALSE(createKeyFile(s_.file("empty"), QString()));
}

TEST_F(StrongKeys, PasswordsAreTakenWholeInComposedForm)
{
    // The compatible format cuts these; here every byte counts, and the decomposed spelling
    // (as a macOS keyboard or file name may give it) is the same password.
    const QString composed = QStringLiteral("p\u00e4ssw\u00f6rd \u65e5\u672c\U0001F600");
    const QString decomposed = QStringLiteral("pa\u0308sswo\u0308rd \u65e5\u672c\U0001F600");
    ASSERT_NE(composed, decomposed);
    EXPECT_EQ(strongPasswordBytes(composed), composed.toUtf8());
    EXPECT_GT(strongPasswordBytes(composed).size(), crypto::passwordBytes(composed).size());
    ASSERT_TRUE(createKeyFile(s_.path(), composed));
    EXPECT_TRUE(openKeyFile(s_.path(), decomposed));
    EXPECT_TRUE(compatibleFormCutsPassword(composed));
    EXPECT_FALSE(compatibleFormCutsPassword(QStringLiteral("plain ascii")));
    // A password that differs only after the point the compatible format cuts at.
    EXPECT_FALSE(openKeyFile(s_.path(), QStringLiteral("p\u00e4ssw\u00f6rd \u65e5\u672c\U0001F601")));
}

TEST_F(StrongKeys, TheMarkerProvesTheKeyAndNoCompatibleKeyCanReadIt)
{
    const QString root = s_.path();
    auto cipher = createKeyFile(root, QStringLiteral("pw"));
    ASSERT_TRUE(cipher);
    ASSERT_TRUE(writeMarker(root, **cipher));
    EXPECT_EQ(readAll(root + "/.encrypted"), QByteArray("Encrypted DB"));
    const QByteArray stored = readAll(root + "/.encrypted.fvdbe");
    EXPECT_NE(stored.size() % crypto::BlockLength, 0);
    EXPECT_TRUE(markerProves(root, **cipher));
    // Whatever password the macOS edition is given, its cipher refuses the marker.
    for (const QString pw : {"pw", "", "Encrypted DB", "password"}) {
        auto key = crypto::DatabaseKey::fromPassword(pw);
        EXPECT_FALSE(crypto::cryptData(key->decryptor(), stored)) << pw.toStdString();
    }
    auto other = createKeyFile(s_.file(""), QStringLiteral("pw")); // refused: a key file is there
    EXPECT_FALSE(other);
}

TEST_F(StrongKeys, ARecoveryKeyOpensTheDatabaseUntilItIsRemoved)
{
    const QString root = s_.path();
    auto made = createKeyFile(root, QStringLiteral("pw"));
    ASSERT_TRUE(made);
    EXPECT_EQ(openKeyFileWithRecoveryKey(root, QStringLiteral("0000")).error().detail, strongmsg::WrongRecoveryKey);
    const Result<QString> printed = addRecoveryKey(root, QStringLiteral("pw"));
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->size(), 8 * 4 + 7); // eight groups of four
    EXPECT_EQ(printed->count('-'), 7);
    EXPECT_FALSE(addRecoveryKey(root, QStringLiteral("pw"))); // one at a time
    EXPECT_FALSE(addRecoveryKey(root, QStringLiteral("wrong")));

    // Typed back in lower case, without dashes, with look-alike letters.
    QString typed = printed->toLower();
    typed.remove('-');
    typed.replace('0', 'o').replace('1', 'l');
    auto viaRecovery = openKeyFileWithRecoveryKey(root, typed);
    ASSERT_TRUE(viaRecovery) << viaRecovery.error().detail.toStdString();
    EXPECT_TRUE(sameMaster(**made, **viaRecovery));
    // Changing the password keeps the recovery key working.
    ASSERT_TRUE(changePassword(root, QStringLiteral("pw"), QStringLiteral("new")));
    EXPECT_TRUE(openKeyFileWithRecoveryKey(root, *printed));

    QString wrongKey = *printed;
    wrongKey[0] = wrongKey[0] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(openKeyFileWithRecoveryKey(root, wrongKey));
    ASSERT_TRUE(removeRecoveryKey(root, QStringLiteral("new")));
    EXPECT_EQ(openKeyFileWithRecoveryKey(root, *printed).error().detail, strongmsg::NoRecoveryKey);
    EXPECT_FALSE(removeRecoveryKey(root, QStringLiteral("new")));
    EXPECT_TRUE(openKeyFile(root, QStringLiteral("new")));
}

TEST(StrongRecoveryKey, PrintedFormRoundTrips)
{
    for (int seed = 0; seed < 20; ++seed) {
        QByteArray bytes(20, Qt::Uninitialized);
        for (int i = 0; i < 20; ++i)
            bytes[i] = char((seed * 37 + i * 101) & 0xff);
        const QString printed = formatRecoveryKey(bytes);
        EXPECT_EQ(parseRecoveryKey(printed), bytes) << printed.toStdString();
    }
    for (const QString bad : {"", "ABCD", "ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345-678U", "ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345-6789-0"})
        EXPECT_FALSE(parseRecoveryKey(bad)) << bad.toStdString();
}

TEST_F(StrongKeys, DamagedOrHostileKeyFilesAreRefusedNotTrusted)
{
    const QString root = s_.path();
    ASSERT_TRUE(createKeyFile(root, QStringLiteral("pw")));
    const QByteArray good = readAll(keyFilePath(root));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 1);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a property list", QByteArray("garbage that is no key file")},
        {"cut short", good.left(good.size() / 2)},
        {"a flipped bit", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(keyFilePath(root), c.bytes));
        EXPECT_FALSE(openKeyFile(root, QStringLiteral("pw")));
    }
    ASSERT_TRUE(QFile::remove(keyFilePath(root)));
    EXPECT_EQ(openKeyFile(root, QStringLiteral("pw")).error().code, ErrorCode::NotFound);
}

TEST(StrongCalibration, TakesAtLeastTheMemoryAndAboutTheTimeAskedFor)
{
    const KdfParams p = calibrate(0.1, quint64(8) << 20);
    EXPECT_EQ(p.memLimit, quint64(8) << 20);
    EXPECT_GE(p.opsLimit, 2u);
    QElapsedTimer t;
    t.start();
    auto made = KeyFile::create(QStringLiteral("pw"), p);
    ASSERT_TRUE(made);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    EXPECT_GT(seconds, 0.02);
    EXPECT_LT(seconds, 1.5);
    // The parameters travel with the key file: it opens with exactly these.
    EXPECT_EQ(KeyFile::decode(made->first.encode())->params(), p);
}

// The password change rewraps the master key and rewrites the key file alone: the same
// work for ten files as for ten thousand, and not one of them written, renamed or touched.
TEST_F(StrongKeys, PasswordChangeRewritesTheKeyFileAloneAtAnySize)
{
    auto timeChange = [&](const QString& root, int files) {
        auto cipher = createKeyFile(root, QStringLiteral("old"));
        EXPECT_TRUE(cipher);
        for (int i = 0; i < files; ++i)
            writeAll(root + QStringLiteral("/f%1.fvdbe").arg(i), *(*cipher)->encipher(QByteArray::number(i)));
        // The root folder itself changes (the key file is renamed into it); nothing in it does.
        auto before = folivo::test::packageListing(root);
        before.remove(KeyFileName);
        before.remove(QString());
        int writes = 0;
        fs::ScopedFault count([&](fs::Op op, const QString& path) {
            if (op == fs::Op::Write || op == fs::Op::Rename || op == fs::Op::Remove)
                writes += path.contains(KeyFileName) ? 0 : 1;
            return false;
        });
        QElapsedTimer t;
        t.start();
        const Result<void> r = changePassword(root, QStringLiteral("old"), QStringLiteral("new"));
        const qint64 ns = t.nsecsElapsed();
        EXPECT_TRUE(r);
        EXPECT_EQ(writes, 0);
        auto after = folivo::test::packageListing(root);
        after.remove(KeyFileName);
        after.remove(QString());
        EXPECT_EQ(folivo::test::listingDifferences(before, after), QString());
        auto reopened = openKeyFile(root, QStringLiteral("new"));
        EXPECT_TRUE(reopened);
        EXPECT_FALSE(openKeyFile(root, QStringLiteral("old")));
        // The files stay readable under the new password: the master key did not change.
        EXPECT_TRUE(reopened && (*reopened)->decipher(readAll(root + "/f0.fvdbe")) == QByteArray("0"));
        return ns;
    };
    ASSERT_TRUE(QDir().mkpath(s_.file("small")) && QDir().mkpath(s_.file("large")));
    const qint64 small = timeChange(s_.file("small"), 10);
    const qint64 large = timeChange(s_.file("large"), 10000);
    // Two derivations and one small file write either way; generous for a busy machine.
    EXPECT_LT(large, 5 * small + 50'000'000) << small << " ns vs " << large << " ns";
}

TEST_F(StrongKeys, APasswordChangeThatCannotBeWrittenKeepsTheOldPassword)
{
    const QString root = s_.path();
    ASSERT_TRUE(createKeyFile(root, QStringLiteral("old")));
    {
        fs::ScopedFault full([&](fs::Op op, const QString& path) {
            if (!path.endsWith(KeyFileName) || (op != fs::Op::Write && op != fs::Op::Rename))
                return false;
            fs::injectErrno(ENOSPC);
            return true;
        });
        const Result<void> r = changePassword(root, QStringLiteral("old"), QStringLiteral("new"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, ErrorCode::DiskError);
    }
    EXPECT_TRUE(openKeyFile(root, QStringLiteral("old")));
    EXPECT_FALSE(openKeyFile(root, QStringLiteral("new")));
    EXPECT_TRUE(folivo::test::temporaryNamesBelow(root).isEmpty());
    EXPECT_FALSE(changePassword(root, QStringLiteral("wrong"), QStringLiteral("new")));
    EXPECT_FALSE(changePassword(root, QStringLiteral("old"), QString()));
}
