#pragma once
// A strongly encrypted database as a whole: its key file in the package root, the master
// key it unlocks, and the compatible password marker kept filled with a file no key of the
// compatible format accepts, so that the macOS edition refuses every password rather than
// misreading a database it cannot read.

#include "crypto/strong/keyfile.h"
#include "crypto/strong/strongcipher.h"
#include "util/result.h"

#include <QString>
#include <memory>
#include <optional>

namespace folivo::crypto::strong {

// The key file's name in the package root.
inline const QString KeyFileName = QStringLiteral(".keys.fvdbk");

QString keyFilePath(const QString& root);
// Whether the package at `root` has a key file (is, or is becoming, a strong database).
bool hasKeyFile(const QString& root);

// Makes the key file for a database at `root` that has none yet, for `password`, with the
// derivation calibrated on this machine (or `params`), and answers the cipher under the
// new master key. Nothing else in the package is touched: enciphering the files and
// writing the marker are the caller's (see writeMarker).
Result<std::unique_ptr<StrongCipher>> createKeyFile(const QString& root, const QString& password,
                                                    std::optional<KdfParams> params = std::nullopt);
// The cipher of the strong database at `root`, unlocked with its password.
Result<std::unique_ptr<StrongCipher>> openKeyFile(const QString& root, const QString& password);
// The same with the printed recovery key.
Result<std::unique_ptr<StrongCipher>> openKeyFileWithRecoveryKey(const QString& root, const QString& recoveryKey);

// Writes the password marker of a strong database: ".encrypted" with its known text and
// ".encrypted.fvdbe" as that text in the strong format, whose length is never a whole
// number of cipher blocks, so that a compatible key can never decipher it. Each is
// replaced atomically.
Result<void> writeMarker(const QString& root, StrongCipher& cipher);
// Whether the marker deciphers to its known text under `cipher`.
bool markerProves(const QString& root, StrongCipher& cipher);

// Rewraps the master key under `newPassword`: one atomic rewrite of the key file, not one
// stored file touched. Refused when `oldPassword` is not the database's.
Result<void> changePassword(const QString& root, const QString& oldPassword, const QString& newPassword);
// Adds a recovery key and answers it, to be printed; refused when there is one already.
Result<QString> addRecoveryKey(const QString& root, const QString& password);
Result<void> removeRecoveryKey(const QString& root, const QString& password);

} // namespace folivo::crypto::strong
