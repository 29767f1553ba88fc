#include "platform/linux/processrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace folivo::platform {

ProcessRunner::~ProcessRunner() = default;

bool DetachedProcessRunner::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments, QDir::homePath());
}

bool DetachedProcessRunner::start(const QString& program, const QStringList& arguments,
                                  std::function<void(int)> exited)
{
    // Not a QProcess: one kills its program when it is destroyed, and a mail program the
    // person is writing in must outlive this one.
    std::vector<QByteArray> bytes;
    bytes.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray home = QFile::encodeName(QDir::homePath());
    posix_spawn_file_actions_addchdir_np(&actions, home.constData());
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;

    // Looked at a few times a second until it ends; the timer goes with the application,
    // leaving the program running.
    auto* watch = new QTimer(QCoreApplication::instance());
    watch->setInterval(100);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, pid, exited = std::move(exited)] {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR))
            return;
        watch->stop();
        watch->deleteLater();
        if (!exited)
            return;
        if (done < 0)
            exited(-1);
        else
            exited(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    });
    watch->start();
    return true;
}

} // namespace folivo::platform
