// passwd DB: a new password for a database in the strong format, and its recovery key.
// Only the key file is rewritten (the master key is wrapped again), so the change is
// instant at any size and an open window keeps working with the key it holds.

#include "console.h"
#include "registry.h"

#include "crypto/strong/strongdatabase.h"

#include <QFileInfo>

namespace folivo::cli {
namespace {

class PasswdCommand : public Command {
public:
    PasswdCommand()
        : Command({"passwd",
                   UsageGroup::Changing,
                   95,
                   {{"passwd DB [--new-password-file FILE]",
                     {"give a database in the strong format a new password (asked twice",
                      "without echo unless read from FILE); only its key file changes"}},
                    {"passwd DB --add-recovery-key | --remove-recovery-key",
                     {"add a recovery key that opens the database when the password is",
                      "lost (printed once: keep it on paper), or remove it"}}},
                   1,
                   {},
                   {{"--new-password-file", 1, "--new-password-file FILE", {"read the new password from FILE"}},
                    {"--add-recovery-key", 0, "--add-recovery-key", {"add a recovery key and print it"}},
                    {"--remove-recovery-key", 0, "--remove-recovery-key", {"remove the recovery key"}}}})
    {
    }

    QString checkUsage(const Invocation& call) const override
    {
        int modes = 0;
        for (const auto& [name, values] : call.options.own)
            modes += name != QLatin1String("--new-password-file") ? 1 : 0;
        if (modes > 1)
            return QStringLiteral("Give --add-recovery-key or --remove-recovery-key, not both.");
        if (modes == 1 && std::any_of(call.options.own.begin(), call.options.own.end(), [](const auto& o) {
                return o.first == QLatin1String("--new-password-file");
            }))
            return QStringLiteral("--new-password-file changes the password; give it alone.");
        return {};
    }

    int run(Invocation& call) const override
    {
        Console& console = call.console;
        const QString root = QFileInfo(call.arguments.first()).absoluteFilePath();
        if (!QFileInfo(root).isDir()) {
            console.err(QStringLiteral("There is no database at %1.").arg(root));
            return 1;
        }
        if (!crypto::strong::hasKeyFile(root)) {
            console.err(QStringLiteral("%1 is not encrypted in the strong format; passwd changes only such "
                                       "databases.").arg(root));
            return 1;
        }
        bool add = false, remove = false;
        std::optional<QString> newPasswordFile;
        for (const auto& [name, values] : call.options.own) {
            if (name == QLatin1String("--add-recovery-key"))
                add = true;
            else if (name == QLatin1String("--remove-recovery-key"))
                remove = true;
            else if (name == QLatin1String("--new-password-file"))
                newPasswordFile = values.value(0);
        }

        auto old = readPassword(console, call.options.password, QStringLiteral("Password of %1: ").arg(QFileInfo(root).fileName()));
        if (!old)
            return 1;
        const QString oldPassword = QString::fromUtf8(*old);
        wipe(*old);

        if (add) {
            const Result<QString> printed = crypto::strong::addRecoveryKey(root, oldPassword);
            if (!printed) {
                console.err(printed.error().detail);
                return 1;
            }
            console.outLine(QStringLiteral("Recovery key of %1 (keep it on paper, away from the computer):").arg(root));
            console.outLine(*printed);
            return 0;
        }
        if (remove) {
            const Result<void> r = crypto::strong::removeRecoveryKey(root, oldPassword);
            if (!r) {
                console.err(r.error().detail);
                return 1;
            }
            console.outLine(QStringLiteral("The recovery key of %1 was removed.").arg(root));
            return 0;
        }

        std::optional<QByteArray> fresh;
        if (newPasswordFile) {
            fresh = readPassword(console, {PasswordSource::File, *newPasswordFile}, QString());
        } else {
            fresh = readPassword(console, {PasswordSource::Terminal, {}}, QStringLiteral("New password: "));
            if (fresh) {
                auto again = readPassword(console, {PasswordSource::Terminal, {}}, QStringLiteral("New password again: "));
                const bool same = again && *again == *fresh;
                if (again)
                    wipe(*again);
                if (!same) {
                    wipe(*fresh);
                    console.err(QStringLiteral("The two new passwords differ; nothing was changed."));
                    return 1;
                }
            }
        }
        if (!fresh)
            return 1;
        const QString newPassword = QString::fromUtf8(*fresh);
        wipe(*fresh);
        const Result<void> r = crypto::strong::changePassword(root, oldPassword, newPassword);
        if (!r) {
            console.err(r.error().detail.isEmpty() ? r.error().describe() : r.error().detail);
            return 1;
        }
        console.outLine(QStringLiteral("The password of %1 was changed.").arg(root));
        return 0;
    }
};

} // namespace
FOLIVO_REGISTER_COMMAND(PasswdCommand);
} // namespace folivo::cli
