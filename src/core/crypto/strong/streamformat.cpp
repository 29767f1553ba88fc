#include "crypto/strong/streamformat.h"

#include "crypto/strong/messages.h"
#include "util/fdio.h"
#include "util/fs.h"

#include <sodium.h>

#include <cstring>
#include <fcntl.h>
#include <vector>

namespace folivo::crypto::strong {

namespace {

const char Magic[MagicBytes] = {'F', 'V', 'D', 'B', 'S', 'T', 'R'};
constexpr qsizetype StoredChunkBytes = ChunkBytes + ChunkOverhead;
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == 24);
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == ChunkOverhead);

Error invalid(const QString& detail)
{
    return Error{ErrorCode::Invalid, QString(), QString(), detail};
}

Error failed(const QString& detail)
{
    return Error{ErrorCode::Failed, QString(), QString(), detail};
}

// The secretstream state holds the per-file key: wiped on every exit path.
struct StreamState {
    crypto_secretstream_xchacha20poly1305_state state;
    ~StreamState() { sodium_memzero(&state, sizeof state); }
};

// A buffer that plain text passes through, wiped when it goes.
struct WipedBuffer {
    std::vector<unsigned char> bytes;
    explicit WipedBuffer(qsizetype size) : bytes(size_t(size)) {}
    ~WipedBuffer() { sodium_memzero(bytes.data(), bytes.size()); }
    unsigned char* data() { return bytes.data(); }
};

} // namespace

QByteArray newIdentity()
{
    QByteArray id(IdentityBytes, Qt::Uninitialized);
    if (sodiumReady())
        randombytes_buf(id.data(), size_t(id.size()));
    return id;
}

bool looksStrong(QByteArrayView bytes)
{
    return bytes.size() >= MagicBytes && std::memcmp(bytes.data(), Magic, MagicBytes) == 0;
}

QByteArray identityOf(QByteArrayView bytes)
{
    if (bytes.size() < HeaderBytes || !looksStrong(bytes))
        return {};
    return bytes.sliced(MagicBytes + 1, IdentityBytes).toByteArray();
}

QByteArray identityOfFile(const QString& path)
{
    fdio::Fd fd(fs::openFile(path, O_RDONLY | O_NONBLOCK, 0, "Read"));
    if (!fd.valid())
        return {};
    unsigned char header[HeaderBytes];
    if (fdio::readFull(fd.fd, header, HeaderBytes) != HeaderBytes)
        return {};
    return identityOf(QByteArrayView(reinterpret_cast<const char*>(header), HeaderBytes));
}

qint64 storedLength(qint64 plainLength)
{
    const qint64 chunks = plainLength == 0 ? 1 : (plainLength + ChunkBytes - 1) / ChunkBytes;
    return HeaderBytes + plainLength + chunks * ChunkOverhead;
}

Result<void> encipherStream(const GuardedKey& key, QByteArrayView identity, const Source& source, const Sink& sink)
{
    if (!sodiumReady() || !key.data())
        return failed(strongmsg::NoSodium);
    unsigned char header[HeaderBytes];
    std::memcpy(header, Magic, MagicBytes);
    header[MagicBytes] = FormatVersion;
    const QByteArray id = identity.size() == IdentityBytes ? identity.toByteArray() : newIdentity();
    std::memcpy(header + MagicBytes + 1, id.constData(), IdentityBytes);
    StreamState s;
    crypto_secretstream_xchacha20poly1305_init_push(&s.state, header + MagicBytes + 1 + IdentityBytes, key.data());
    if (!sink(header, HeaderBytes))
        return failed(strongmsg::WriteFailed);

    // One chunk is read ahead, so the last one is known as such when it is sealed: a file
    // whose length is a multiple of the chunk size ends in a full chunk with the final tag.
    WipedBuffer current(ChunkBytes), next(ChunkBytes);
    std::vector<unsigned char> out(static_cast<size_t>(StoredChunkBytes));
    qint64 have = source(current.data(), ChunkBytes);
    if (have < 0)
        return failed(strongmsg::ReadFailed);
    for (;;) {
        qint64 following = 0;
        if (have == ChunkBytes) {
            following = source(next.data(), ChunkBytes);
            if (following < 0)
                return failed(strongmsg::ReadFailed);
        }
        const bool last = following == 0;
        unsigned long long produced = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &s.state, out.data(), &produced, current.data(), static_cast<unsigned long long>(have), header, HeaderBytes,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        if (!sink(out.data(), qsizetype(produced)))
            return failed(strongmsg::WriteFailed);
        if (last)
            return {};
        std::swap(current.bytes, next.bytes);
        have = following;
    }
}

Result<void> decipherStream(const GuardedKey& key, QByteArrayView expectedIdentity, const Source& source,
                            const Sink& sink)
{
    if (!sodiumReady() || !key.data())
        return failed(strongmsg::NoSodium);
    unsigned char header[HeaderBytes];
    const qint64 got = source(header, HeaderBytes);
    if (got < 0)
        return failed(strongmsg::ReadFailed);
    const QByteArrayView headerView(reinterpret_cast<const char*>(header), got);
    if (!looksStrong(headerView))
        return invalid(strongmsg::NotStrong);
    if (got < HeaderBytes)
        return invalid(strongmsg::CutShort);
    if (header[MagicBytes] != FormatVersion)
        return invalid(strongmsg::UnknownVersion.arg(int(header[MagicBytes])));
    if (!expectedIdentity.isEmpty()
        && (expectedIdentity.size() != IdentityBytes
            || sodium_memcmp(header + MagicBytes + 1, expectedIdentity.data(), IdentityBytes) != 0))
        return invalid(strongmsg::OtherItem);
    StreamState s;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&s.state, header + MagicBytes + 1 + IdentityBytes, key.data())
        != 0)
        return invalid(strongmsg::Damaged);

    std::vector<unsigned char> in(static_cast<size_t>(StoredChunkBytes));
    WipedBuffer plain(ChunkBytes);
    for (;;) {
        const qint64 n = source(in.data(), StoredChunkBytes);
        if (n < 0)
            return failed(strongmsg::ReadFailed);
        if (n == 0)
            return invalid(strongmsg::CutShort); // ended before the final chunk
        if (n < ChunkOverhead)
            return invalid(strongmsg::CutShort);
        unsigned long long produced = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&s.state, plain.data(), &produced, &tag, in.data(),
                                                       static_cast<unsigned long long>(n), header, HeaderBytes)
            != 0)
            return invalid(strongmsg::Damaged);
        const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        if (!final && tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
            return invalid(strongmsg::Damaged);
        if (!final && n < StoredChunkBytes)
            return invalid(strongmsg::CutShort); // a short chunk is only ever the last
        if (produced > 0 && !sink(plain.data(), qsizetype(produced)))
            return failed(strongmsg::WriteFailed);
        if (final) {
            unsigned char extra = 0;
            const qint64 more = source(&extra, 1);
            if (more < 0)
                return failed(strongmsg::ReadFailed);
            if (more > 0)
                return invalid(strongmsg::TrailingData);
            return {};
        }
    }
}

std::optional<QByteArray> encipherBytes(const GuardedKey& key, QByteArrayView identity, QByteArrayView plain)
{
    QByteArray out;
    out.reserve(qsizetype(storedLength(plain.size())));
    qsizetype at = 0;
    const Result<void> r = encipherStream(
        key, identity,
        [&](unsigned char* data, qint64 size) {
            const qint64 n = std::min<qint64>(size, plain.size() - at);
            if (n > 0)
                std::memcpy(data, plain.data() + at, size_t(n));
            at += qsizetype(n);
            return n;
        },
        [&](const unsigned char* data, qsizetype size) {
            out.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
    if (!r)
        return std::nullopt;
    return out;
}

Result<QByteArray> decipherBytes(const GuardedKey& key, QByteArrayView expectedIdentity, QByteArrayView stored)
{
    QByteArray out;
    out.reserve(std::max<qsizetype>(0, stored.size() - HeaderBytes));
    qsizetype at = 0;
    const Result<void> r = decipherStream(
        key, expectedIdentity,
        [&](unsigned char* data, qint64 size) {
            const qint64 n = std::min<qint64>(size, stored.size() - at);
            if (n > 0)
                std::memcpy(data, stored.data() + at, size_t(n));
            at += qsizetype(n);
            return n;
        },
        [&](const unsigned char* data, qsizetype size) {
            out.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
    if (!r) {
        sodium_memzero(out.data(), size_t(out.size()));
        return r.error();
    }
    return out;
}

} // namespace folivo::crypto::strong
