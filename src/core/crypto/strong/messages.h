#pragma once
// The texts the strong format shows to people (through a result's detail, which the window
// and the command line print), kept verbatim in one place.

#include <QString>

namespace folivo::strongmsg {

inline const QString NotStrong = QStringLiteral("The file is not in the strong encryption format.");
inline const QString UnknownVersion = QStringLiteral("The file was written by a newer version of Folivo (format %1).");
inline const QString OtherItem = QStringLiteral("The file belongs to another item of the database; it was not deciphered.");
inline const QString Damaged = QStringLiteral("The file is damaged, was altered or is cut short; it was not deciphered.");
inline const QString CutShort = QStringLiteral("The file is cut short; it was not deciphered whole.");
inline const QString TrailingData = QStringLiteral("The file has data after its end; it was not accepted.");
inline const QString ReadFailed = QStringLiteral("The file could not be read.");
inline const QString WriteFailed = QStringLiteral("The enciphered text could not be written.");
inline const QString NoSodium = QStringLiteral("The cryptography library cannot run here.");

inline const QString KeyFileMissing = QStringLiteral("The database has no key file.");
inline const QString KeyFileDamaged = QStringLiteral("The key file of the database is damaged.");
inline const QString KeyFileNewer = QStringLiteral("The key file was written by a newer version of Folivo (version %1).");
inline const QString WrongPassword = QStringLiteral("The password is not the database's.");
inline const QString WrongRecoveryKey = QStringLiteral("The recovery key is not the database's.");
inline const QString EmptyPassword = QStringLiteral("The password must not be empty.");
inline const QString KeyDerivationFailed = QStringLiteral("No key could be derived (not enough memory?).");
inline const QString KeyFileNotWritten = QStringLiteral("The key file could not be written: %1");
inline const QString NoRecoveryKey = QStringLiteral("The database has no recovery key.");
inline const QString HasRecoveryKey = QStringLiteral("The database has a recovery key already; remove it first.");
inline const QString CompatibleCutsPassword = QStringLiteral(
    "In the format compatible with the macOS edition only the first %1 bytes of this password count, so a "
    "shorter password opens the database too. Choose the strong format, or a password of plain ASCII "
    "characters.");
inline const QString AlreadyEncrypted = QStringLiteral("The database is encrypted already.");

} // namespace folivo::strongmsg
