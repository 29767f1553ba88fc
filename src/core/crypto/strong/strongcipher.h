#pragma once
// The strong format behind the one cipher interface of an open database: every stored
// file and every metadata file enciphered under the database's master key in the chunked
// format of streamformat.h.

#include "crypto/formcipher.h"
#include "crypto/strong/guardedkey.h"

namespace folivo::crypto::strong {

class StrongCipher final : public FormCipher {
public:
    explicit StrongCipher(GuardedKey master) : master_(std::move(master)) {}

    const GuardedKey& masterKey() const { return master_; }

    FormKind kind() const override { return FormKind::Strong; }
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
    QByteArray identityOf(const QString& enciphered) const override;
    QByteArray newIdentity() const override;

private:
    GuardedKey master_;
};

} // namespace folivo::crypto::strong
