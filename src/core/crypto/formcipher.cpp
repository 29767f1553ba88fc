#include "crypto/formcipher.h"

namespace folivo::crypto {

std::optional<QByteArray> CompatibleCipher::encipher(QByteArrayView plain, QByteArrayView)
{
    return cryptData(key_->encryptor(), plain);
}

std::optional<QByteArray> CompatibleCipher::decipher(QByteArrayView stored, QByteArrayView, QString*)
{
    return cryptData(key_->decryptor(), stored);
}

CryptResult CompatibleCipher::encipherFile(const QString& input, const QString& output, unsigned mode, QByteArrayView)
{
    return useCryptor(key_->encryptor(), input, output, mode);
}

CryptResult CompatibleCipher::decipherFile(const QString& input, const QString& output, unsigned mode, QByteArrayView)
{
    return useCryptor(key_->decryptor(), input, output, mode);
}

bool CompatibleCipher::decipherInto(const QString& enciphered, const std::function<bool(const char*, qsizetype)>& sink,
                                    QByteArrayView, QString*)
{
    return crypto::decipherFile(key_->decryptor(), enciphered, sink);
}

bool CompatibleCipher::decipheredEquals(const QString& enciphered, const QString& plain, QByteArrayView)
{
    return crypto::decipheredEquals(key_->decryptor(), enciphered, plain);
}

} // namespace folivo::crypto
