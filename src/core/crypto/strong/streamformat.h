#pragma once
// The strong stored form of one file: a header, then authenticated chunks.
//
//   header  "FVDBSTR" | version (1 byte, 1) | identity (16 bytes) | stream header (24 bytes)
//   chunks  each 64 KiB of plain text (the last one shorter, possibly empty) sealed with
//           XChaCha20-Poly1305 in libsodium's secretstream, 17 bytes longer than its text;
//           the last one carries the final tag, and every chunk binds the whole header as
//           associated data.
//
// The stream header is random per file, so every file has its own key stream. The chunks
// are chained: a chunk left out, moved, repeated or taken from another file fails to
// authenticate; a file cut at a chunk boundary lacks the final tag; bytes after the final
// chunk are refused. The identity names the item the file belongs to: a stored form put
// in the place of another item's is refused when the caller says whose it must be. The
// total length is never a multiple of 16 for short files such as the marker, so no key of
// the compatible format ever deciphers one.

#include "crypto/strong/guardedkey.h"
#include "util/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace folivo::crypto::strong {

constexpr qsizetype ChunkBytes = qsizetype(64) << 10;
constexpr int IdentityBytes = 16;
constexpr int MagicBytes = 7;
constexpr int HeaderBytes = MagicBytes + 1 + IdentityBytes + 24;
constexpr int ChunkOverhead = 17;
constexpr unsigned char FormatVersion = 1;

// A new random identity for a file.
QByteArray newIdentity();

// Whether `bytes` begin like a stored form of this format (the magic).
bool looksStrong(QByteArrayView bytes);
// The identity the header of `bytes` names; empty when they are not of this format.
QByteArray identityOf(QByteArrayView bytes);
// The identity in the header of the file at `path`; empty when it has none.
QByteArray identityOfFile(const QString& path);

// The stored length of `plainLength` bytes of plain text.
qint64 storedLength(qint64 plainLength);

// Reads up to `size` bytes, fewer only at the end; -1 on an error.
using Source = std::function<qint64(unsigned char* data, qint64 size)>;
// Takes plain or stored bytes; false stops the run.
using Sink = std::function<bool(const unsigned char* data, qsizetype size)>;

// Enciphers everything `source` gives into `sink`. `identity` (IdentityBytes) goes into
// the header; an empty one is replaced by a new random identity.
Result<void> encipherStream(const GuardedKey& key, QByteArrayView identity, const Source& source, const Sink& sink);
// Deciphers a stored form. With a non-empty `expectedIdentity` a file whose header names
// another identity is refused before anything is deciphered. The sink sees the plain text
// chunk by chunk as each one authenticates, so a failure found later (a file cut short)
// can follow text already given: only a successful result vouches for the whole.
Result<void> decipherStream(const GuardedKey& key, QByteArrayView expectedIdentity, const Source& source,
                            const Sink& sink);

// The same over bytes in memory.
std::optional<QByteArray> encipherBytes(const GuardedKey& key, QByteArrayView identity, QByteArrayView plain);
Result<QByteArray> decipherBytes(const GuardedKey& key, QByteArrayView expectedIdentity, QByteArrayView stored);

} // namespace folivo::crypto::strong
