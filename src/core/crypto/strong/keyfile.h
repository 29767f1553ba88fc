#pragma once
// The key file of a strongly encrypted database (".keys.fvdbk" in the package root). The
// database's files are enciphered under one random 256-bit master key that never changes;
// the key file holds that key wrapped (XChaCha20-Poly1305) once per secret that may open
// the database: the password, and optionally a recovery key printed for the owner. The
// password's wrapping key comes from Argon2id over the password's UTF-8 bytes in Unicode
// composed form (NFC) with a random salt of its own and the parameters the file records;
// the recovery key, random and long, is hashed with its slot's salt.
//
// Changing the password or adding or removing the recovery key rewraps the master key and
// rewrites this one small file; not one stored file of the database is touched.

#include "crypto/strong/guardedkey.h"
#include "util/result.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace folivo::crypto::strong {

struct KdfParams {
    quint64 opsLimit = 0;
    quint64 memLimit = 0; // bytes
    bool operator==(const KdfParams&) const = default;
};

// Parameters that take about `targetSeconds` on this machine with at least `minMemory`.
KdfParams calibrate(double targetSeconds = 0.5, quint64 minMemory = quint64(64) << 20);
// The parameters a new key file gets: calibrated, unless a test set others.
KdfParams creationParams();
// Test seam: tiny parameters, so tests do not spend half a second per key file.
void setCreationParamsForTests(std::optional<KdfParams> params);
// The smallest parameters libsodium accepts (for tests only).
KdfParams minimalParams();

// The bytes a password is taken as: its full UTF-8 encoding in composed form, so the
// same password typed on another keyboard (decomposed accents) opens the same database.
QByteArray strongPasswordBytes(const QString& password);

// Whether the compatible format would use only part of `password` (it cuts the UTF-8 bytes
// of a password outside ASCII to its count of UTF-16 code units): the sheet that sets a
// compatible password warns with strongmsg::CompatibleCutsPassword.
bool compatibleFormCutsPassword(const QString& password);

// A recovery key: 160 random bits written as eight groups of four characters.
QString formatRecoveryKey(QByteArrayView bytes);
// The bytes of a recovery key as typed (case, spaces, dashes and the look-alikes O, I and
// L forgiven); nullopt when it cannot be one.
std::optional<QByteArray> parseRecoveryKey(const QString& typed);

enum class SlotKind { Password, Recovery };

class KeyFile {
public:
    static constexpr int Version = 1;

    // A new key file for a new random master key, with one password slot.
    static Result<std::pair<KeyFile, GuardedKey>> create(const QString& password, const KdfParams& params);
    static Result<KeyFile> decode(QByteArrayView bytes);
    static Result<KeyFile> read(const QString& path);
    QByteArray encode() const;
    // One atomic replacement: a fresh sibling, flushed, renamed over the file.
    Result<void> write(const QString& path) const;

    Result<GuardedKey> unlockWithPassword(const QString& password) const;
    Result<GuardedKey> unlockWithRecoveryKey(const QString& recoveryKey) const;

    // Rewraps `master` under a new password (with a new salt), in memory.
    Result<void> setPassword(const GuardedKey& master, const QString& newPassword);
    // Adds a recovery slot and answers the recovery key to print (shown once, never stored).
    Result<QString> addRecoveryKey(const GuardedKey& master);
    Result<void> removeRecoveryKey();
    bool hasRecoveryKey() const;

    const KdfParams& params() const { return kdf_; }

private:
    struct Slot {
        SlotKind kind = SlotKind::Password;
        QByteArray salt;
        QByteArray nonce;
        QByteArray wrapped;
    };
    std::optional<GuardedKey> wrappingKey(SlotKind kind, QByteArrayView secret, QByteArrayView salt) const;
    QByteArray associatedData(const Slot& slot) const;
    Result<Slot> wrap(const GuardedKey& master, SlotKind kind, QByteArrayView secret) const;
    Result<GuardedKey> unwrap(SlotKind kind, QByteArrayView secret) const;

    KdfParams kdf_;
    std::vector<Slot> slots_;
};

} // namespace folivo::crypto::strong
