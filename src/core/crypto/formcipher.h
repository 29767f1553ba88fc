#pragma once
// One open encrypted database's cipher, whichever format it has: the compatible format the
// macOS edition reads (AES-128-CBC, see cipher.h) or the strong format (authenticated
// chunks under a random master key, see strong/). The stored forms and the document ask
// this interface only, so every path rule of the store is the same for both.
//
// `identity` names the item a stored file belongs to. The strong format writes it into
// the file's header and, when deciphering with a non-empty identity, refuses a file that
// names another; the compatible format has no room for it and ignores it.

#include "crypto/cipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace folivo::crypto {

enum class FormKind { Compatible, Strong };

class FormCipher {
public:
    virtual ~FormCipher() = default;
    virtual FormKind kind() const = 0;
    // Whether a successful decipher vouches for the content (it authenticates): then a
    // deciphered file needs no further proof that the key was the right one.
    bool authenticated() const { return kind() == FormKind::Strong; }

    virtual std::optional<QByteArray> encipher(QByteArrayView plain, QByteArrayView identity = {}) = 0;
    // nullopt when the bytes do not decipher (a wrong key, damage, another item's file);
    // `error` then says which, where the format can tell.
    virtual std::optional<QByteArray> decipher(QByteArrayView stored, QByteArrayView identity = {},
                                               QString* error = nullptr) = 0;

    // File to new file, with the rules of useCryptor: `output` is created exclusively,
    // flushed, and removed again on failure.
    virtual CryptResult encipherFile(const QString& input, const QString& output, unsigned mode = 0644,
                                     QByteArrayView identity = {}) = 0;
    virtual CryptResult decipherFile(const QString& input, const QString& output, unsigned mode = 0644,
                                     QByteArrayView identity = {}) = 0;
    // Deciphers piece by piece into `sink`; only a true answer vouches for what it got.
    virtual bool decipherInto(const QString& enciphered, const std::function<bool(const char*, qsizetype)>& sink,
                              QByteArrayView identity = {}, QString* error = nullptr) = 0;
    // Whether deciphering `enciphered` gives exactly the file `plain`; nothing is written.
    virtual bool decipheredEquals(const QString& enciphered, const QString& plain, QByteArrayView identity = {}) = 0;

    // The identity the stored file carries; empty in the compatible format.
    virtual QByteArray identityOf(const QString& enciphered) const = 0;
    // A new identity for an item's first stored form; empty in the compatible format.
    virtual QByteArray newIdentity() const = 0;

    // The compatible key, for the compatible format only (nullptr for the strong one).
    virtual DatabaseKey* compatibleKey() { return nullptr; }
};

// The compatible format over a DatabaseKey, owned or borrowed (another password's key,
// used for one call).
class CompatibleCipher final : public FormCipher {
public:
    explicit CompatibleCipher(std::unique_ptr<DatabaseKey> key) : owned_(std::move(key)), key_(owned_.get()) {}
    explicit CompatibleCipher(DatabaseKey& borrowed) : key_(&borrowed) {}

    FormKind kind() const override { return FormKind::Compatible; }
    std::optional<QByteArray> encipher(QByteArrayView plain, QByteArrayView identity = {}) override;
    std::optional<QByteArray> decipher(QByteArrayView stored, QByteArrayView identity = {},
                                       QString* error = nullptr) override;
    CryptResult encipherFile(const QString& input, const QString& output, unsigned mode = 0644,
                             QByteArrayView identity = {}) override;
    CryptResult decipherFile(const QString& input, const QString& output, unsigned mode = 0644,
                             QByteArrayView identity = {}) override;
    bool decipherInto(const QString& enciphered, const std::function<bool(const char*, qsizetype)>& sink,
                      QByteArrayView identity = {}, QString* error = nullptr) override;
    bool decipheredEquals(const QString& enciphered, const QString& plain, QByteArrayView identity = {}) override;
    QByteArray identityOf(const QString&) const override { return {}; }
    QByteArray newIdentity() const override { return {}; }
    DatabaseKey* compatibleKey() override { return key_; }

private:
    std::unique_ptr<DatabaseKey> owned_;
    DatabaseKey* key_;
};

} // namespace folivo::crypto
