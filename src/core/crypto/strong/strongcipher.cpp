#include "crypto/strong/strongcipher.h"

#include "crypto/strong/messages.h"
#include "crypto/strong/streamformat.h"
#include "util/fdio.h"
#include "util/fs.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace folivo::crypto::strong {

namespace {

constexpr qsizetype WriteBytes = qsizetype(1) << 20;

int openRegularForReading(const QString& path)
{
    // O_NONBLOCK: a FIFO planted where a file should be must not hang the program.
    const int fd = fs::openFile(path, O_RDONLY | O_NONBLOCK, 0, "Read");
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

Source fileSource(int fd)
{
    return [fd](unsigned char* data, qint64 size) { return fdio::readFull(fd, data, size); };
}

QString describe(const Error& e)
{
    return e.detail;
}

// Streams `input` through `run` into the new file `output` with the rules of useCryptor:
// created exclusively, flushed, removed again on any failure.
template <typename Run>
CryptResult toNewFile(const char* step, const QString& input, const QString& output, unsigned mode, Run run)
{
    CryptResult result;
    auto fail = [&](const QString& path, int err, const QString& why) {
        fs::recordFailure(step, path, err);
        result.ok = false;
        result.bytesWritten = 0;
        result.error = why.isEmpty() ? fs::lastError() : why;
        return result;
    };
    fdio::Fd in(openRegularForReading(input));
    if (!in.valid())
        return fail(input, errno, QString());
    if (fs::faultInjected(fs::Op::Write, output, "Write"))
        return fail(output, EIO, QString());
    fdio::Fd out(fs::openFile(output, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, "Write"));
    if (!out.valid())
        return fail(output, errno, QString());
    qint64 written = 0;
    int writeErrno = 0;
    // Chunks are gathered into large writes: one system call per chunk costs more than the
    // cipher does. The buffer holds plain text when deciphering, so it is wiped.
    std::vector<unsigned char> pending;
    pending.reserve(size_t(WriteBytes));
    auto flush = [&] {
        if (pending.empty())
            return true;
        const bool wrote = fdio::writeFull(out.fd, pending.data(), qint64(pending.size()));
        if (!wrote)
            writeErrno = errno;
        else
            written += qint64(pending.size());
        sodium_memzero(pending.data(), pending.size());
        pending.clear();
        return wrote;
    };
    Result<void> r = run(fileSource(in.fd), [&](const unsigned char* data, qsizetype size) {
        if (qsizetype(pending.size()) + size > WriteBytes && !flush())
            return false;
        pending.insert(pending.end(), data, data + size);
        return true;
    });
    if (r.ok() && !flush())
        r = Error{ErrorCode::DiskError, QString(), output, strongmsg::WriteFailed};
    sodium_memzero(pending.data(), pending.capacity() > 0 ? pending.size() : 0);
    bool ok = r.ok();
    QString why = ok ? QString() : describe(r.error());
    int err = writeErrno ? writeErrno : EBADMSG;
    if (ok && ::fdatasync(out.fd) != 0) {
        ok = false;
        err = errno;
        why.clear();
    }
    if (::close(out.fd) != 0 && ok) {
        ok = false;
        err = errno;
        why.clear();
    }
    out.fd = -1;
    if (!ok) {
        fs::removeFile(output);
        return fail(writeErrno ? output : input, err, writeErrno ? QString() : why);
    }
    result.ok = true;
    result.bytesWritten = written;
    return result;
}

} // namespace

std::optional<QByteArray> StrongCipher::encipher(QByteArrayView plain, QByteArrayView identity)
{
    return encipherBytes(master_, identity, plain);
}

std::optional<QByteArray> StrongCipher::decipher(QByteArrayView stored, QByteArrayView identity, QString* error)
{
    Result<QByteArray> r = decipherBytes(master_, identity, stored);
    if (!r) {
        if (error)
            *error = r.error().detail;
        return std::nullopt;
    }
    return std::move(*r);
}

CryptResult StrongCipher::encipherFile(const QString& input, const QString& output, unsigned mode, QByteArrayView identity)
{
    return toNewFile("Encrypt", input, output, mode, [&](const Source& source, const Sink& sink) {
        return encipherStream(master_, identity, source, sink);
    });
}

CryptResult StrongCipher::decipherFile(const QString& input, const QString& output, unsigned mode, QByteArrayView identity)
{
    return toNewFile("Decrypt", input, output, mode, [&](const Source& source, const Sink& sink) {
        return decipherStream(master_, identity, source, sink);
    });
}

bool StrongCipher::decipherInto(const QString& enciphered, const std::function<bool(const char*, qsizetype)>& sink,
                                QByteArrayView identity, QString* error)
{
    fdio::Fd in(openRegularForReading(enciphered));
    if (!in.valid()) {
        if (error)
            *error = fs::lastError();
        return false;
    }
    const Result<void> r = decipherStream(master_, identity, fileSource(in.fd), [&](const unsigned char* data, qsizetype size) {
        return sink(reinterpret_cast<const char*>(data), size);
    });
    if (!r && error)
        *error = r.error().detail;
    return r.ok();
}

bool StrongCipher::decipheredEquals(const QString& enciphered, const QString& plain, QByteArrayView identity)
{
    fdio::Fd p(openRegularForReading(plain));
    if (!p.valid())
        return false;
    std::vector<unsigned char> expected(static_cast<size_t>(ChunkBytes));
    const bool same = decipherInto(
        enciphered,
        [&](const char* data, qsizetype size) {
            return fdio::readFull(p.fd, expected.data(), size) == size && std::memcmp(expected.data(), data, size_t(size)) == 0;
        },
        identity);
    unsigned char extra = 0;
    return same && fdio::readFull(p.fd, &extra, 1) == 0;
}

QByteArray StrongCipher::identityOf(const QString& enciphered) const
{
    return identityOfFile(enciphered);
}

QByteArray StrongCipher::newIdentity() const
{
    return strong::newIdentity();
}

} // namespace folivo::crypto::strong
