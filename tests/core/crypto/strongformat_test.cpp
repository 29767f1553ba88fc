// The strong stored form: libsodium's primitives against published vectors, round trips
// at the chunk boundaries, and every kind of tampering refused with its own error rather
// than deciphered into a wrong file.

#include "crypto/strong/messages.h"
#include "crypto/strong/streamformat.h"
#include "crypto/strong/strongcipher.h"
#include "support/testsupport.h"
#include "util/fs.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace folivo;
using namespace folivo::crypto::strong;
using folivo::test::readAll;
using folivo::test::Scratch;
using folivo::test::writeAll;

namespace {

QByteArray pattern(qsizetype size, int seed = 3)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 16);
    }
    return data;
}

GuardedKey keyFromHex(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return *GuardedKey::filledBy([&](unsigned char* out) {
        std::memcpy(out, bytes.constData(), MasterKeyBytes);
        return true;
    });
}

const char* const KeyA = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char* const KeyB = "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100";

} // namespace

// The AEAD that wraps every key slot, against the test vector of the XChaCha20-Poly1305
// draft (draft-irtf-cfrg-xchacha, section A.3.1).
TEST(StrongPrimitives, XChaCha20Poly1305MatchesThePublishedVector)
{
    ASSERT_TRUE(sodiumReady());
    const QByteArray plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
    const QByteArray ad = QByteArray::fromHex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray key = QByteArray::fromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const QByteArray nonce = QByteArray::fromHex("404142434445464748494a4b4c4d4e4f5051525354555657");
    const QByteArray expected = QByteArray::fromHex(
        "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c2"
        "16cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c6"
        "8b13b52e"
        "c0875924c1c7987947deafd8780acf49");
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    unsigned long long length = 0;
    auto u = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out.data()), &length, u(plain),
                                               size_t(plain.size()), u(ad), size_t(ad.size()), nullptr, u(nonce), u(key));
    EXPECT_EQ(out.left(qsizetype(length)).toHex(), expected.toHex());
}

// The password derivation, against the Argon2id vector of libsodium's own test suite
// (test/default/pwhash_argon2id: tv() case 6, one pass over 1,631,659 bytes).
TEST(StrongPrimitives, Argon2idMatchesLibsodiumsVector)
{
    ASSERT_TRUE(sodiumReady());
    const QByteArray password = QByteArray::fromHex("b540beb016a5366524d4605156493f9874514a5aa58818cd0c6dfffaa9e90205f17b");
    const QByteArray salt = QByteArray::fromHex("44071f6d181561670bda728d43fb79b4");
    const QByteArray expected = QByteArray::fromHex(
        "7fb72409b0987f8190c3729710e98c3f80c5a8727d425fdcde7f3644d467fe973f5b5fee683bd3fce812cb9ae5e9921a2d06c2f1905e4e"
        "839692f2b934b682f11a2fe2b90482ea5dd234863516dba6f52dc0702d324ec77d860c2e181f84472bd7104fedce071ffa93c5309494ad"
        "51623d214447a7b2b1462dc7d5d55a1f6fd5b54ce024118d86f0c6489d16545aaa87b6689dad9f2fb47fda9894f8e12b87d978b483ccd4"
        "cc5fd9595cdc7a818452f915ce2f7df95ec12b1c72e3788d473441d884f9748eb14703c21b45d82fd667b85f5b2d98c13303b3fe762855"
        "31a826b6fc0fe8e3dddecf");
    QByteArray out(231, Qt::Uninitialized);
    ASSERT_EQ(crypto_pwhash(reinterpret_cast<unsigned char*>(out.data()), 231, password.constData(), 34,
                            reinterpret_cast<const unsigned char*>(salt.constData()), 1, 1631659,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    EXPECT_EQ(out.toHex(), expected.toHex());
}

TEST(StrongFormat, RoundTripsAtTheChunkBoundariesWithTheExpectedLength)
{
    const GuardedKey key = keyFromHex(KeyA);
    for (qsizetype size : {qsizetype(0), qsizetype(1), ChunkBytes - 1, ChunkBytes, ChunkBytes + 1, 3 * ChunkBytes,
                           3 * ChunkBytes + 777}) {
        SCOPED_TRACE(size);
        const QByteArray plain = pattern(size);
        const auto stored = encipherBytes(key, {}, plain);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), storedLength(size));
        EXPECT_TRUE(looksStrong(*stored));
        const Result<QByteArray> back = decipherBytes(key, {}, *stored);
        ASSERT_TRUE(back) << back.error().detail.toStdString();
        EXPECT_EQ(*back, plain);
    }
    // Every file has its own stream header: equal files never give equal stored forms.
    EXPECT_NE(*encipherBytes(key, {}, "same"), *encipherBytes(key, {}, "same"));
}

TEST(StrongFormat, TamperingIsRefusedWithItsOwnReason)
{
    const GuardedKey key = keyFromHex(KeyA);
    const QByteArray plain = pattern(3 * ChunkBytes + 100);
    const QByteArray id = newIdentity();
    const QByteArray stored = *encipherBytes(key, id, plain);
    const qsizetype chunk = ChunkBytes + ChunkOverhead;
    auto flipped = [&](qsizetype at) {
        QByteArray b = stored;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    auto swapped = [&](int i, int j) {
        QByteArray b = stored;
        const QByteArray ci = stored.mid(HeaderBytes + i * chunk, chunk), cj = stored.mid(HeaderBytes + j * chunk, chunk);
        b.replace(HeaderBytes + i * chunk, chunk, cj);
        b.replace(HeaderBytes + j * chunk, chunk, ci);
        return b;
    };
    const QByteArray otherFile = *encipherBytes(key, id, pattern(3 * ChunkBytes + 100, 9));
    struct Case {
        const char* what;
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        {"a bit of the magic", flipped(2), strongmsg::NotStrong},
        {"the version", flipped(MagicBytes), strongmsg::UnknownVersion.arg(0)},
        {"a bit of the identity", flipped(MagicBytes + 3), strongmsg::OtherItem},
        {"a bit of the stream header", flipped(HeaderBytes - 2), strongmsg::Damaged},
        {"a bit of the first chunk", flipped(HeaderBytes + 10), strongmsg::Damaged},
        {"a bit of a middle chunk's tag", flipped(HeaderBytes + chunk + chunk - 1), strongmsg::Damaged},
        {"a bit of the last byte", flipped(stored.size() - 1), strongmsg::Damaged},
        {"cut at a chunk boundary", stored.left(HeaderBytes + 2 * chunk), strongmsg::CutShort},
        {"cut inside a chunk", stored.left(HeaderBytes + chunk + 500), strongmsg::Damaged},
        {"cut inside the header", stored.left(20), strongmsg::CutShort},
        {"the last chunk left out", stored.left(HeaderBytes + 3 * chunk), strongmsg::CutShort},
        {"two chunks swapped", swapped(0, 1), strongmsg::Damaged},
        {"a chunk of another file", QByteArray(stored).replace(HeaderBytes + chunk, chunk, otherFile.mid(HeaderBytes + chunk, chunk)),
         strongmsg::Damaged},
        {"bytes after the end", stored + "x", strongmsg::Damaged}, // they join the short last chunk
        {"a chunk repeated", QByteArray(stored).insert(HeaderBytes + chunk, stored.mid(HeaderBytes, chunk)),
         strongmsg::Damaged},
        {"the empty file", QByteArray(), strongmsg::NotStrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<QByteArray> r = decipherBytes(key, id, c.bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().detail, c.reason);
    }
    // After a full last chunk, extra bytes are told as such.
    const QByteArray whole = *encipherBytes(key, id, pattern(ChunkBytes));
    EXPECT_EQ(decipherBytes(key, id, whole + "x").error().detail, strongmsg::TrailingData);
    // The same bytes under another key, and as another item's file.
    EXPECT_EQ(decipherBytes(keyFromHex(KeyB), id, stored).error().detail, strongmsg::Damaged);
    EXPECT_EQ(decipherBytes(key, newIdentity(), stored).error().detail, strongmsg::OtherItem);
    EXPECT_TRUE(decipherBytes(key, {}, stored)); // no identity asked for: any of the database's files
}

// Files streamed through the cipher interface: new files only, no partial output left on
// failure, and a stored form read back as a sink or compared without a plain copy.
TEST(StrongFormat, FilesThroughTheCipherInterface)
{
    Scratch s;
    StrongCipher cipher(keyFromHex(KeyA));
    const QByteArray id = cipher.newIdentity();
    for (qsizetype size : {qsizetype(0), ChunkBytes, 2 * ChunkBytes + 5}) {
        SCOPED_TRACE(size);
        const QByteArray plain = pattern(size, int(size));
        const QString in = s.file(QStringLiteral("in%1").arg(size)), enc = in + ".fvdbe", out = in + ".out";
        ASSERT_TRUE(writeAll(in, plain));
        const crypto::CryptResult e = cipher.encipherFile(in, enc, 0644, id);
        ASSERT_TRUE(e.ok) << e.error.toStdString();
        EXPECT_EQ(e.bytesWritten, storedLength(size));
        EXPECT_EQ(cipher.identityOf(enc), id);
        EXPECT_TRUE(cipher.decipheredEquals(enc, in, id));
        EXPECT_FALSE(cipher.decipheredEquals(enc, in, cipher.newIdentity()));
        const crypto::CryptResult d = cipher.decipherFile(enc, out, 0600, id);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_EQ(readAll(out), plain);
        QByteArray streamed;
        EXPECT_TRUE(cipher.decipherInto(enc, [&](const char* p, qsizetype n) { return streamed.append(p, n), true; }, id));
        EXPECT_EQ(streamed, plain);
        // Exclusive creation: an existing output is never overwritten.
        EXPECT_FALSE(cipher.encipherFile(in, out, 0644, id).ok);
        EXPECT_EQ(readAll(out), plain);
    }
    // A damaged file deciphers into no output at all.
    const QString enc = s.file("in131077.fvdbe");
    QByteArray bytes = readAll(enc);
    bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x40);
    ASSERT_TRUE(writeAll(s.file("bad.fvdbe"), bytes));
    const crypto::CryptResult bad = cipher.decipherFile(s.file("bad.fvdbe"), s.file("bad.out"), 0600, id);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.contains(strongmsg::Damaged)) << bad.error.toStdString();
    EXPECT_FALSE(fs::exists(s.file("bad.out")));
    // A disk that fails the write leaves nothing behind either.
    {
        fs::ScopedFault fault([&](fs::Op op, const QString& p) {
            if (op != fs::Op::Write || !p.endsWith("full.fvdbe"))
                return false;
            fs::injectErrno(ENOSPC);
            return true;
        });
        EXPECT_FALSE(cipher.encipherFile(s.file("in0"), s.file("full.fvdbe")).ok);
    }
    EXPECT_FALSE(fs::exists(s.file("full.fvdbe")));
}
