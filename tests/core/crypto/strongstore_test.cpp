// A strong database in the store: it opens with its password (the key file decides), its
// items are written and read in the strong format, each stored form is bound to its item
// so that one put in another's place is refused, and the identities survive a reopen and
// a copy.

#include "crypto/documentcrypto.h"
#include "crypto/strong/messages.h"
#include "crypto/strong/streamformat.h"
#include "crypto/strong/strongdatabase.h"
#include "store/keys.h"
#include "store/mydocument.h"
#include "support/fakeui.h"
#include "support/testsupport.h"
#include "util/fs.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace folivo;
using namespace folivo::crypto::strong;
using folivo::test::readAll;
using folivo::test::Scratch;
using folivo::test::writeAll;

namespace {

const QString Password = QStringLiteral("s\u00e9same ouvre-toi");

// Turns the new, plain database at `pkg` into a strong one the way the switch leaves it:
// a key file, the marker, and every index and attributes file enciphered.
void makeStrong(const QString& pkg)
{
    auto cipher = createKeyFile(pkg, Password, minimalParams());
    ASSERT_TRUE(cipher) << cipher.error().describe().toStdString();
    QStringList metadata;
    QDirIterator it(pkg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.startsWith(pkg::AttributesPrefix) || name == pkg::Index || name == pkg::DIndex)
            metadata << path;
    }
    for (const QString& path : metadata) {
        const auto stored = (*cipher)->encipher(readAll(path));
        ASSERT_TRUE(stored && writeAll(path + ".fvdbe", *stored));
        ASSERT_TRUE(QFile::remove(path));
    }
    ASSERT_TRUE(writeMarker(pkg, **cipher));
}

class StrongStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        pkg_ = s_.file("Strong.fvdb");
        {
            folivo::test::FakeUi ui;
            MyDocument doc(ui);
            ASSERT_TRUE(doc.createDatabase(pkg_).ok());
            doc.closeDatabase();
        }
        makeStrong(pkg_);
    }
    MyDocument& open(QStringList passwords = {Password})
    {
        doc_.reset();
        ui_ = std::make_unique<folivo::test::FakeUi>();
        ui_->passwords = passwords;
        doc_ = std::make_unique<MyDocument>(*ui_);
        const OpenResult r = doc_->openDatabase(pkg_);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        return *doc_;
    }
    QString import(const QString& name, const QByteArray& content)
    {
        const QString file = s_.file(name);
        EXPECT_TRUE(writeAll(file, content));
        const OperationResult r = doc_->recordImport(file, std::nullopt, pkg::Unfiled, -1, std::nullopt, std::nullopt);
        EXPECT_EQ(r.status, OperationResult::Status::Done) << r.message.toStdString() << r.detail.toStdString();
        return r.resultPath;
    }
    std::optional<QByteArray> content(const QString& path, QString* error = nullptr)
    {
        QByteArray out;
        if (!doc_->readItemContent(path, QString(), [&](const char* d, qsizetype n) { return out.append(d, n), true; },
                                   error))
            return std::nullopt;
        return out;
    }
    QByteArray recorded(const QString& path)
    {
        const IndexItem* item = doc_->tree().itemForPath(path);
        const plist::Value* v = item ? item->value(DocumentCrypto::IdentityKey) : nullptr;
        return v && v->isData() ? v->data() : QByteArray();
    }

    Scratch s_;
    QString pkg_;
    std::unique_ptr<folivo::test::FakeUi> ui_;
    std::unique_ptr<MyDocument> doc_;
};

} // namespace

TEST_F(StrongStore, OpensWithItsPasswordAndStoresItemsInTheStrongFormat)
{
    MyDocument& doc = open({QStringLiteral("wrong"), Password.normalized(QString::NormalizationForm_D), Password});
    ASSERT_TRUE(doc.dbOpen());
    EXPECT_TRUE(doc.dbEncrypted());
    EXPECT_TRUE(doc.crypto().strong());
    EXPECT_EQ(ui_->passwordErrorsShown, 1); // the decomposed spelling is the same password
    const QByteArray big(200'000, 'q');
    const QString a = import(QStringLiteral("a.txt"), "alpha");
    const QString b = import(QStringLiteral("b.txt"), big);
    const QString empty = import(QStringLiteral("empty.txt"), QByteArray());
    // Content that comes as data (the clipboard, a download) is bound to its item as well.
    const OperationResult fromData =
        doc.recordImport(QStringLiteral("clip.txt"), QByteArray("clipped"), pkg::Unfiled, -1, std::nullopt, std::nullopt);
    ASSERT_EQ(fromData.status, OperationResult::Status::Done) << fromData.message.toStdString();
    const QString clip = fromData.resultPath;
    EXPECT_EQ(content(clip), QByteArray("clipped"));
    for (const QString& path : {a, b, empty, clip}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(fs::exists(pkg_ + "/" + path)); // no plain copy in the package
        const QByteArray stored = readAll(pkg_ + "/" + path + ".fvdbe");
        EXPECT_TRUE(looksStrong(stored));
        EXPECT_EQ(identityOf(stored), recorded(path));
        EXPECT_EQ(recorded(path).size(), IdentityBytes);
    }
    EXPECT_EQ(content(a), QByteArray("alpha"));
    EXPECT_EQ(content(b), big);
    EXPECT_EQ(content(empty), QByteArray());
    // A copy gets a stored form and an identity of its own, not its original's.
    const OperationResult copied = doc.recordCopyPath(a, pkg_, doc.tree().itemForPath(pkg::Unfiled), 0);
    ASSERT_EQ(copied.status, OperationResult::Status::Done) << copied.message.toStdString();
    EXPECT_NE(recorded(copied.resultPath), recorded(a));
    EXPECT_EQ(content(copied.resultPath), QByteArray("alpha"));

    // Saved, closed and opened again: the identities were kept with the items.
    EXPECT_TRUE(doc.saveChanges(false).error.isEmpty());
    doc.closeDatabase();
    MyDocument& again = open();
    ASSERT_TRUE(again.dbOpen());
    EXPECT_EQ(content(b), big);
    EXPECT_EQ(content(copied.resultPath), QByteArray("alpha"));
    EXPECT_EQ(recorded(a), identityOf(readAll(pkg_ + "/" + a + ".fvdbe")));
}

TEST_F(StrongStore, AStoredFormPutInAnotherItemsPlaceIsRefused)
{
    open();
    const QString a = import(QStringLiteral("a.txt"), "the statement of January");
    const QString b = import(QStringLiteral("b.txt"), "the statement of February");
    const QString fa = pkg_ + "/" + a + ".fvdbe", fb = pkg_ + "/" + b + ".fvdbe";
    const QByteArray bytesA = readAll(fa), bytesB = readAll(fb);
    ASSERT_TRUE(writeAll(fa, bytesB) && writeAll(fb, bytesA));
    QString error;
    EXPECT_FALSE(content(a, &error));
    EXPECT_TRUE(error.contains(strongmsg::OtherItem)) << error.toStdString();
    EXPECT_FALSE(doc_->crypto().plainCopyForReading(a));
    // Put back, both read again.
    ASSERT_TRUE(writeAll(fa, bytesA) && writeAll(fb, bytesB));
    EXPECT_EQ(content(a), QByteArray("the statement of January"));
    // A flipped bit is refused as damage, never handed out as text.
    QByteArray flipped = bytesA;
    flipped[flipped.size() - 20] = char(flipped[flipped.size() - 20] ^ 4);
    ASSERT_TRUE(writeAll(fa, flipped));
    EXPECT_FALSE(content(a, &error));
    EXPECT_TRUE(error.contains(strongmsg::Damaged)) << error.toStdString();
}

TEST_F(StrongStore, WrongPasswordsOrADamagedKeyFileLeaveThePackageUntouched)
{
    const auto before = folivo::test::folderSnapshot(pkg_);
    {
        folivo::test::FakeUi ui;
        ui.passwords = {QStringLiteral("wrong"), QString(), Password.toUpper()};
        MyDocument doc(ui);
        EXPECT_EQ(doc.openDatabase(pkg_).status, OpenStatus::Cancelled);
        EXPECT_EQ(ui.passwordErrorsShown, 3);
    }
    EXPECT_EQ(folivo::test::folderSnapshot(pkg_), before);
    // The compatible key of the same password is refused by the marker: the macOS edition
    // asks again rather than opening a database it cannot read.
    auto compatible = crypto::DatabaseKey::fromPassword(Password);
    EXPECT_FALSE(crypto::cryptData(compatible->decryptor(), readAll(pkg_ + "/" + pkg::EncryptedMarkerStored)));
}

TEST_F(StrongStore, CustomAttributeNamesAreEncipheredToo)
{
    MyDocument& doc = open();
    doc.customAttributes().setNames(doc, {QStringLiteral("Account"), QStringLiteral("Amount")});
    EXPECT_TRUE(doc.saveChanges(false).error.isEmpty());
    const QString plain = pkg_ + "/" + pkg::CustomAttributeNames;
    EXPECT_FALSE(fs::exists(plain));
    const QByteArray stored = readAll(plain + ".fvdbe");
    EXPECT_TRUE(looksStrong(stored));
    EXPECT_FALSE(stored.contains("Account"));
    doc.closeDatabase();
    MyDocument& again = open();
    EXPECT_EQ(again.customAttributeNames(), (QStringList{QStringLiteral("Account"), QStringLiteral("Amount")}));
}

TEST_F(StrongStore, TheDatabasesOwnSettingsAreEncipheredAndReadAfterThePassword)
{
    MyDocument& doc = open();
    doc.settings().notesHeight = 123;
    EXPECT_TRUE(doc.saveDBSpecificPreferences());
    const QString plain = pkg_ + "/" + pkg::AttributesState;
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(looksStrong(readAll(plain + ".fvdbe")));
    doc.closeDatabase();
    MyDocument& again = open();
    EXPECT_EQ(again.settings().notesHeight, 123);
}
