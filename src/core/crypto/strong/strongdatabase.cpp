#include "crypto/strong/strongdatabase.h"

#include "crypto/strong/messages.h"
#include "util/fs.h"

namespace folivo::crypto::strong {

namespace {

const QString Marker = QStringLiteral(".encrypted");
const QString MarkerStored = QStringLiteral(".encrypted.fvdbe");
const QByteArray MarkerContent = QByteArrayLiteral("Encrypted DB");

Result<std::unique_ptr<StrongCipher>> cipherFrom(Result<GuardedKey> key)
{
    if (!key)
        return key.error();
    return std::make_unique<StrongCipher>(std::move(*key));
}

// Unlocks the key file at `root` with its password, for a change to it.
Result<std::pair<KeyFile, GuardedKey>> unlockForChange(const QString& root, const QString& password)
{
    Result<KeyFile> file = KeyFile::read(keyFilePath(root));
    if (!file)
        return file.error();
    Result<GuardedKey> master = file->unlockWithPassword(password);
    if (!master)
        return master.error();
    return std::pair<KeyFile, GuardedKey>(std::move(*file), std::move(*master));
}

} // namespace

QString keyFilePath(const QString& root)
{
    return root + '/' + KeyFileName;
}

bool hasKeyFile(const QString& root)
{
    return fs::isRegularFile(keyFilePath(root));
}

Result<std::unique_ptr<StrongCipher>> createKeyFile(const QString& root, const QString& password,
                                                    std::optional<KdfParams> params)
{
    if (hasKeyFile(root))
        return Error{ErrorCode::Refused, QString(), keyFilePath(root), strongmsg::AlreadyEncrypted};
    auto made = KeyFile::create(password, params ? *params : creationParams());
    if (!made)
        return made.error();
    if (Result<void> written = made->first.write(keyFilePath(root)); !written)
        return written.error();
    return std::make_unique<StrongCipher>(std::move(made->second));
}

Result<std::unique_ptr<StrongCipher>> openKeyFile(const QString& root, const QString& password)
{
    Result<KeyFile> file = KeyFile::read(keyFilePath(root));
    if (!file)
        return file.error();
    return cipherFrom(file->unlockWithPassword(password));
}

Result<std::unique_ptr<StrongCipher>> openKeyFileWithRecoveryKey(const QString& root, const QString& recoveryKey)
{
    Result<KeyFile> file = KeyFile::read(keyFilePath(root));
    if (!file)
        return file.error();
    return cipherFrom(file->unlockWithRecoveryKey(recoveryKey));
}

Result<void> writeMarker(const QString& root, StrongCipher& cipher)
{
    const auto stored = cipher.encipher(MarkerContent);
    if (!stored)
        return Error{ErrorCode::Failed, QString(), root + '/' + MarkerStored, strongmsg::NoSodium};
    Q_ASSERT(stored->size() % 16 != 0);
    if (!fs::writeFileAtomic(root + '/' + Marker, MarkerContent, 0600))
        return Error{ErrorCode::DiskError, QStringLiteral("Writing marker"), root + '/' + Marker, fs::lastError()};
    if (!fs::writeFileAtomic(root + '/' + MarkerStored, *stored, 0600))
        return Error{ErrorCode::DiskError, QStringLiteral("Writing marker"), root + '/' + MarkerStored, fs::lastError()};
    return {};
}

bool markerProves(const QString& root, StrongCipher& cipher)
{
    const auto bytes = fs::readFile(root + '/' + MarkerStored, 4096);
    const auto plain = bytes ? cipher.decipher(*bytes) : std::nullopt;
    return plain && *plain == MarkerContent;
}

Result<void> changePassword(const QString& root, const QString& oldPassword, const QString& newPassword)
{
    auto unlocked = unlockForChange(root, oldPassword);
    if (!unlocked)
        return unlocked.error();
    if (Result<void> r = unlocked->first.setPassword(unlocked->second, newPassword); !r)
        return r;
    return unlocked->first.write(keyFilePath(root));
}

Result<QString> addRecoveryKey(const QString& root, const QString& password)
{
    auto unlocked = unlockForChange(root, password);
    if (!unlocked)
        return unlocked.error();
    Result<QString> printed = unlocked->first.addRecoveryKey(unlocked->second);
    if (!printed)
        return printed;
    if (Result<void> w = unlocked->first.write(keyFilePath(root)); !w)
        return w.error();
    return printed;
}

Result<void> removeRecoveryKey(const QString& root, const QString& password)
{
    auto unlocked = unlockForChange(root, password);
    if (!unlocked)
        return unlocked.error();
    if (Result<void> r = unlocked->first.removeRecoveryKey(); !r)
        return r;
    return unlocked->first.write(keyFilePath(root));
}

} // namespace folivo::crypto::strong
