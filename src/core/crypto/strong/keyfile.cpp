#include "crypto/strong/keyfile.h"

#include "crypto/cipher.h"
#include "crypto/strong/messages.h"
#include "plist/binary.h"
#include "plist/value.h"
#include "util/fs.h"

#include <sodium.h>

#include <QElapsedTimer>

#include <cstring>
#include <mutex>

namespace folivo::crypto::strong {

namespace {

constexpr int SaltBytes = crypto_pwhash_SALTBYTES;
constexpr int RecoveryBytes = 20;
constexpr int NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int WrappedBytes = MasterKeyBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES;
// No five-bit alphabet letter looks like another: no I, L, O or U.
const char RecoveryAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

const QString KeyVersion = QStringLiteral("Version");
const QString KeyKdf = QStringLiteral("KDF");
const QString KeyOps = QStringLiteral("OpsLimit");
const QString KeyMem = QStringLiteral("MemLimit");
const QString KeySlots = QStringLiteral("Slots");
const QString KeyKind = QStringLiteral("Kind");
const QString KeySalt = QStringLiteral("Salt");
const QString KeyNonce = QStringLiteral("Nonce");
const QString KeyWrapped = QStringLiteral("WrappedKey");
const QString KdfName = QStringLiteral("argon2id13");

std::mutex overrideMutex;
std::optional<KdfParams> creationOverride;

Error damaged()
{
    return Error{ErrorCode::Invalid, QString(), QString(), strongmsg::KeyFileDamaged};
}

QString kindName(SlotKind kind)
{
    return kind == SlotKind::Password ? QStringLiteral("password") : QStringLiteral("recovery");
}

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(n));
    return bytes;
}

void wipe(QByteArray& bytes)
{
    if (bytes.capacity() > 0 && !bytes.isDetached())
        bytes = QByteArray(); // shared: the other holder wipes its own
    else if (bytes.capacity() > 0)
        sodium_memzero(bytes.data(), size_t(bytes.capacity()));
}

// A wrapping key derived from a password must fit the parameters libsodium allows; a key
// file with others is damaged (or hostile: a huge memory figure must not exhaust memory).
bool paramsAllowed(const KdfParams& p)
{
    return p.opsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN && p.opsLimit <= 64 && p.memLimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN
           && p.memLimit <= (quint64(4) << 30);
}

} // namespace

KdfParams minimalParams()
{
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

KdfParams calibrate(double targetSeconds, quint64 minMemory)
{
    if (!sodiumReady())
        return {crypto_pwhash_argon2id_OPSLIMIT_MODERATE, minMemory};
    // Argon2id's time is a fixed part (filling the memory the first time) and a part per
    // pass over it; both are found from a run of one pass and one of three.
    unsigned char out[32];
    const QByteArray salt = randomBytes(SaltBytes);
    auto timed = [&](quint64 passes) -> double {
        QElapsedTimer timer;
        timer.start();
        if (crypto_pwhash(out, sizeof out, "calibration", 11, reinterpret_cast<const unsigned char*>(salt.constData()),
                          passes, size_t(minMemory), crypto_pwhash_ALG_ARGON2ID13)
            != 0)
            return -1;
        return double(timer.nsecsElapsed()) / 1e9;
    };
    // The quicker of two runs each: a busy machine only ever makes a run slower.
    const double one = std::min(timed(1), timed(1));
    const double three = one < 0 ? -1 : std::min(timed(3), timed(3));
    sodium_memzero(out, sizeof out);
    if (one < 0 || three < 0)
        return {crypto_pwhash_argon2id_OPSLIMIT_MODERATE, minMemory};
    const double perPass = std::max(1e-3, (three - one) / 2);
    const double fixed = std::max(0.0, one - perPass);
    const quint64 passes = std::clamp<quint64>(quint64((targetSeconds - fixed) / perPass + 0.5), 2, 64);
    return {passes, minMemory};
}

KdfParams creationParams()
{
    {
        std::lock_guard lock(overrideMutex);
        if (creationOverride)
            return *creationOverride;
    }
    return calibrate();
}

void setCreationParamsForTests(std::optional<KdfParams> params)
{
    std::lock_guard lock(overrideMutex);
    creationOverride = params;
}

QByteArray strongPasswordBytes(const QString& password)
{
    return password.normalized(QString::NormalizationForm_C).toUtf8();
}

bool compatibleFormCutsPassword(const QString& password)
{
    return crypto::passwordBytes(password).size() != password.toUtf8().size();
}

QString formatRecoveryKey(QByteArrayView bytes)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    int written = 0;
    for (char c : bytes) {
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            if (written > 0 && written % 4 == 0)
                out += '-';
            out += QChar::fromLatin1(RecoveryAlphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
            ++written;
        }
    }
    return out;
}

std::optional<QByteArray> parseRecoveryKey(const QString& typed)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    int count = 0;
    for (QChar ch : typed.toUpper()) {
        if (ch == '-' || ch.isSpace())
            continue;
        char c = ch.toLatin1();
        if (c == 'O')
            c = '0';
        else if (c == 'I' || c == 'L')
            c = '1';
        const char* at = c ? std::strchr(RecoveryAlphabet, c) : nullptr;
        if (!at)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(at - RecoveryAlphabet);
        bits += 5;
        ++count;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    if (count != RecoveryBytes * 8 / 5)
        return std::nullopt;
    return out;
}

// ---------------------------------------------------------------------------------------

std::optional<GuardedKey> KeyFile::wrappingKey(SlotKind kind, QByteArrayView secret, QByteArrayView salt) const
{
    if (salt.size() != SaltBytes)
        return std::nullopt;
    const auto* s = reinterpret_cast<const unsigned char*>(salt.data());
    // An empty secret may come as a null pointer, which libsodium must not be given.
    static const char nothing[1] = {0};
    const char* bytes = secret.isEmpty() ? nothing : secret.data();
    return GuardedKey::filledBy([&](unsigned char* out) {
        if (kind == SlotKind::Recovery)
            return crypto_generichash(out, MasterKeyBytes, reinterpret_cast<const unsigned char*>(bytes),
                                      size_t(secret.size()), s, SaltBytes)
                   == 0;
        return crypto_pwhash(out, MasterKeyBytes, bytes, static_cast<unsigned long long>(secret.size()), s,
                             kdf_.opsLimit, size_t(kdf_.memLimit), crypto_pwhash_ALG_ARGON2ID13)
               == 0;
    });
}

QByteArray KeyFile::associatedData(const Slot& slot) const
{
    // The slot's kind and the derivation it was made with are bound to the wrapped key:
    // weaker parameters written into the file make the slot fail rather than open more
    // cheaply.
    QByteArray ad = QByteArrayLiteral("Folivo key slot 1|") + kindName(slot.kind).toLatin1() + '|' + slot.salt;
    ad += '|' + QByteArray::number(kdf_.opsLimit) + '|' + QByteArray::number(kdf_.memLimit);
    return ad;
}

Result<KeyFile::Slot> KeyFile::wrap(const GuardedKey& master, SlotKind kind, QByteArrayView secret) const
{
    Slot slot;
    slot.kind = kind;
    slot.salt = randomBytes(SaltBytes);
    slot.nonce = randomBytes(NonceBytes);
    const auto kek = wrappingKey(kind, secret, slot.salt);
    if (!kek)
        return Error{ErrorCode::Failed, QString(), QString(), strongmsg::KeyDerivationFailed};
    const QByteArray ad = associatedData(slot);
    slot.wrapped.resize(WrappedBytes);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(slot.wrapped.data()), &length, master.data(), MasterKeyBytes,
        reinterpret_cast<const unsigned char*>(ad.constData()), size_t(ad.size()), nullptr,
        reinterpret_cast<const unsigned char*>(slot.nonce.constData()), kek->data());
    return slot;
}

Result<GuardedKey> KeyFile::unwrap(SlotKind kind, QByteArrayView secret) const
{
    bool any = false;
    for (const Slot& slot : slots_) {
        if (slot.kind != kind)
            continue;
        any = true;
        const auto kek = wrappingKey(kind, secret, slot.salt);
        if (!kek)
            return Error{ErrorCode::Failed, QString(), QString(), strongmsg::KeyDerivationFailed};
        const QByteArray ad = associatedData(slot);
        auto master = GuardedKey::filledBy([&](unsigned char* out) {
            unsigned long long length = 0;
            return crypto_aead_xchacha20poly1305_ietf_decrypt(
                       out, &length, nullptr, reinterpret_cast<const unsigned char*>(slot.wrapped.constData()),
                       size_t(slot.wrapped.size()), reinterpret_cast<const unsigned char*>(ad.constData()),
                       size_t(ad.size()), reinterpret_cast<const unsigned char*>(slot.nonce.constData()), kek->data())
                       == 0
                   && length == MasterKeyBytes;
        });
        if (master)
            return std::move(*master);
    }
    if (!any && kind == SlotKind::Recovery)
        return Error{ErrorCode::NotFound, QString(), QString(), strongmsg::NoRecoveryKey};
    return Error{ErrorCode::Refused, QString(), QString(),
                 kind == SlotKind::Password ? strongmsg::WrongPassword : strongmsg::WrongRecoveryKey};
}

Result<std::pair<KeyFile, GuardedKey>> KeyFile::create(const QString& password, const KdfParams& params)
{
    if (!sodiumReady())
        return Error{ErrorCode::Failed, QString(), QString(), strongmsg::NoSodium};
    if (password.isEmpty())
        return Error{ErrorCode::Refused, QString(), QString(), strongmsg::EmptyPassword};
    if (!paramsAllowed(params))
        return Error{ErrorCode::Failed, QString(), QString(), strongmsg::KeyDerivationFailed};
    auto master = GuardedKey::random();
    if (!master)
        return Error{ErrorCode::Failed, QString(), QString(), strongmsg::KeyDerivationFailed};
    KeyFile file;
    file.kdf_ = params;
    QByteArray secret = strongPasswordBytes(password);
    Result<Slot> slot = file.wrap(*master, SlotKind::Password, secret);
    wipe(secret);
    if (!slot)
        return slot.error();
    file.slots_.push_back(std::move(*slot));
    return std::pair<KeyFile, GuardedKey>(std::move(file), std::move(*master));
}

Result<KeyFile> KeyFile::decode(QByteArrayView bytes)
{
    const auto root = plist::readBinary(bytes);
    if (!root || !root->isDict())
        return damaged();
    const plist::Dict& d = root->dict();
    const plist::Value* version = d.find(KeyVersion);
    if (!version || !version->isInteger())
        return damaged();
    if (version->intValue() != Version)
        return Error{ErrorCode::Invalid, QString(), QString(), strongmsg::KeyFileNewer.arg(version->intValue())};
    const plist::Value* kdf = d.find(KeyKdf);
    const plist::Value* ops = d.find(KeyOps);
    const plist::Value* mem = d.find(KeyMem);
    const plist::Value* slotList = d.find(KeySlots);
    if (!kdf || !kdf->isString() || kdf->string() != KdfName || !ops || !ops->isInteger() || !mem || !mem->isInteger()
        || !slotList || !slotList->isArray() || ops->intValue() < 0 || mem->intValue() < 0)
        return damaged();
    KeyFile file;
    file.kdf_ = {quint64(ops->intValue()), quint64(mem->intValue())};
    if (!paramsAllowed(file.kdf_))
        return damaged();
    for (const plist::Value& v : slotList->array()) {
        if (!v.isDict())
            return damaged();
        const plist::Value* kind = v.dict().find(KeyKind);
        const plist::Value* salt = v.dict().find(KeySalt);
        const plist::Value* nonce = v.dict().find(KeyNonce);
        const plist::Value* wrapped = v.dict().find(KeyWrapped);
        if (!kind || !kind->isString() || !salt || !salt->isData() || salt->data().size() != SaltBytes || !nonce
            || !nonce->isData() || nonce->data().size() != NonceBytes || !wrapped || !wrapped->isData()
            || wrapped->data().size() != WrappedBytes)
            return damaged();
        Slot slot;
        if (kind->string() == kindName(SlotKind::Password))
            slot.kind = SlotKind::Password;
        else if (kind->string() == kindName(SlotKind::Recovery))
            slot.kind = SlotKind::Recovery;
        else
            continue; // a kind of a later version: kept out, never fatal
        slot.salt = salt->data();
        slot.nonce = nonce->data();
        slot.wrapped = wrapped->data();
        file.slots_.push_back(std::move(slot));
    }
    if (std::none_of(file.slots_.begin(), file.slots_.end(), [](const Slot& s) { return s.kind == SlotKind::Password; }))
        return damaged();
    return file;
}

Result<KeyFile> KeyFile::read(const QString& path)
{
    if (!fs::isRegularFile(path))
        return Error{ErrorCode::NotFound, QString(), path, strongmsg::KeyFileMissing};
    const auto bytes = fs::readFile(path, qint64(1) << 20);
    if (!bytes)
        return Error{ErrorCode::DiskError, QStringLiteral("Read"), path, fs::lastError()};
    return decode(*bytes);
}

QByteArray KeyFile::encode() const
{
    plist::Array slotList;
    for (const Slot& slot : slots_) {
        plist::Dict d;
        d.set(KeyKind, kindName(slot.kind));
        d.set(KeySalt, slot.salt);
        d.set(KeyNonce, slot.nonce);
        d.set(KeyWrapped, slot.wrapped);
        slotList.push_back(plist::Value(std::move(d)));
    }
    plist::Dict root;
    root.set(KeyVersion, plist::Value(std::int64_t(Version)));
    root.set(KeyKdf, KdfName);
    root.set(KeyOps, plist::Value(std::int64_t(kdf_.opsLimit)));
    root.set(KeyMem, plist::Value(std::int64_t(kdf_.memLimit)));
    root.set(KeySlots, plist::Value(std::move(slotList)));
    return plist::writeBinary(root);
}

Result<void> KeyFile::write(const QString& path) const
{
    if (!fs::writeFileAtomic(path, encode(), 0644, fs::Durability::Flush))
        return Error{ErrorCode::DiskError, QStringLiteral("Writing key file"), path,
                     strongmsg::KeyFileNotWritten.arg(fs::lastError())};
    return {};
}

Result<GuardedKey> KeyFile::unlockWithPassword(const QString& password) const
{
    QByteArray secret = strongPasswordBytes(password);
    Result<GuardedKey> key = unwrap(SlotKind::Password, secret);
    wipe(secret);
    return key;
}

Result<GuardedKey> KeyFile::unlockWithRecoveryKey(const QString& recoveryKey) const
{
    auto secret = parseRecoveryKey(recoveryKey);
    if (!secret)
        return Error{ErrorCode::Refused, QString(), QString(), strongmsg::WrongRecoveryKey};
    Result<GuardedKey> key = unwrap(SlotKind::Recovery, *secret);
    wipe(*secret);
    return key;
}

Result<void> KeyFile::setPassword(const GuardedKey& master, const QString& newPassword)
{
    if (newPassword.isEmpty())
        return Error{ErrorCode::Refused, QString(), QString(), strongmsg::EmptyPassword};
    QByteArray secret = strongPasswordBytes(newPassword);
    Result<Slot> slot = wrap(master, SlotKind::Password, secret);
    wipe(secret);
    if (!slot)
        return slot.error();
    std::erase_if(slots_, [](const Slot& s) { return s.kind == SlotKind::Password; });
    slots_.insert(slots_.begin(), std::move(*slot));
    return {};
}

Result<QString> KeyFile::addRecoveryKey(const GuardedKey& master)
{
    if (hasRecoveryKey())
        return Error{ErrorCode::Refused, QString(), QString(), strongmsg::HasRecoveryKey};
    QByteArray secret = randomBytes(RecoveryBytes);
    Result<Slot> slot = wrap(master, SlotKind::Recovery, secret);
    const QString printed = formatRecoveryKey(secret);
    wipe(secret);
    if (!slot)
        return slot.error();
    slots_.push_back(std::move(*slot));
    return printed;
}

Result<void> KeyFile::removeRecoveryKey()
{
    if (!hasRecoveryKey())
        return Error{ErrorCode::NotFound, QString(), QString(), strongmsg::NoRecoveryKey};
    std::erase_if(slots_, [](const Slot& s) { return s.kind == SlotKind::Recovery; });
    return {};
}

bool KeyFile::hasRecoveryKey() const
{
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.kind == SlotKind::Recovery; });
}

} // namespace folivo::crypto::strong
