// How fast the strong format is, against `age` and against the compatible cipher, on the
// same data in the same run, and what opening a strong database costs.
//
//   strong_bench [--size-mib N] [--repeat R] [--dir D] [--keep]
//
// 1. Cipher: one file of N MiB of pseudo-random bytes (default 256) is enciphered and
//    deciphered in the strong format (StrongCipher::encipherFile / decipherFile), with
//    `age -r RECIPIENT` / `age -d -i IDENTITY` (X25519 to a key made by age-keygen, then
//    ChaCha20-Poly1305 in 64 KiB chunks: the closest standard tool), and with the
//    compatible cipher (useCryptor, AES-128-CBC), each case R times with warm caches. Ours
//    flush their output (fdatasync); age does not, so age is timed with an fdatasync of its
//    output afterwards, the same work, and the ratio is taken against that.
// 2. Key derivation: the parameters calibrated on this machine, the time to make a key
//    file with them and to unlock it (what opening a strong database waits for).
//
// The exit status is 0 whether or not the targets are met; 1 only when something broke.

#include "crypto/cipher.h"
#include "crypto/strong/keyfile.h"
#include "crypto/strong/strongcipher.h"
#include "crypto/strong/streamformat.h"
#include "util/fdio.h"
#include "util/fs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace folivo;
using folivo::fdio::Fd;
using folivo::fdio::writeFull;

namespace {

constexpr char kBenchName[] = "strong_bench";

#include "benchcommon.inc"

QByteArray g_age, g_ageKeygen;

QByteArray findTool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        die(QStringLiteral("%1 is not installed (it is the anchor this benchmark compares with)").arg(name));
    return native(path);
}

Fd openOrDie(const QString& path, int flags, mode_t mode = 0644)
{
    Fd f(::open(native(path).constData(), flags | O_CLOEXEC, mode));
    if (!f.valid())
        die(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return f;
}

void removeIfThere(const QString& path)
{
    ::unlink(native(path).constData());
}

bool sameFiles(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    for (;;) {
        const QByteArray ca = fa.read(1 << 20), cb = fb.read(1 << 20);
        if (ca != cb)
            return false;
        if (ca.isEmpty())
            return true;
    }
}

void warm(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        while (!f.read(1 << 20).isEmpty()) {
        }
}

// Runs `args` directly with `inFd`/`outFd` as standard input and output; seconds to exit.
double runTool(const std::vector<QByteArray>& args, int inFd, int outFd)
{
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        die(QStringLiteral("fork failed"));
    if (pid == 0) {
        if ((inFd >= 0 && ::dup2(inFd, STDIN_FILENO) < 0) || (outFd >= 0 && ::dup2(outFd, STDOUT_FILENO) < 0))
            _exit(126);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            die(QStringLiteral("waiting for a tool failed"));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(QStringLiteral("`%1` failed").arg(QString::fromLocal8Bit(args[0])));
    return secondsSince(start);
}

struct Series {
    std::vector<double> seconds;
    std::vector<double> cpu; // processor time of the run: the cipher's own cost, whatever the disk does
    double cpuMedian() const { return median(cpu); }
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double med() const { return median(seconds); }
};

void writeRandomFile(const QString& path, qint64 bytes)
{
    Fd f = openOrDie(path, O_WRONLY | O_CREAT | O_TRUNC);
    std::uint64_t state = 0x466f6c69766f0002ULL;
    std::vector<std::uint64_t> block((std::size_t(1) << 20) / sizeof(std::uint64_t));
    for (qint64 done = 0; done < bytes;) {
        for (auto& w : block) {
            std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            w = z ^ (z >> 31);
        }
        const qint64 n = std::min<qint64>(bytes - done, qint64(block.size() * sizeof(std::uint64_t)));
        if (!writeFull(f.fd, reinterpret_cast<const char*>(block.data()), n))
            die(QStringLiteral("cannot write %1").arg(path));
        done += n;
    }
    ::fdatasync(f.fd);
}

template <typename Run>
void timeOurs(const QString& out, Series& series, Run run)
{
    removeIfThere(out);
    ::sync();
    const double cpu0 = cpuSeconds();
    const auto start = Clock::now();
    const crypto::CryptResult r = run();
    series.seconds.push_back(secondsSince(start));
    series.cpu.push_back(cpuSeconds() - cpu0);
    if (!r.ok)
        die(QStringLiteral("a cipher run failed: %1").arg(r.error));
}

void timeAge(const std::vector<QByteArray>& args, const QString& in, const QString& out, Series& series)
{
    removeIfThere(out);
    ::sync();
    Fd inFd = openOrDie(in, O_RDONLY);
    Fd outFd = openOrDie(out, O_WRONLY | O_CREAT | O_EXCL);
    const double cpu0 = childCpuSeconds();
    const auto start = Clock::now();
    runTool(args, inFd.fd, outFd.fd);
    if (::fdatasync(outFd.fd) != 0)
        die(QStringLiteral("cannot flush %1").arg(out));
    series.seconds.push_back(secondsSince(start));
    series.cpu.push_back(childCpuSeconds() - cpu0);
}

bool benchCipher(const QString& work, qint64 sizeMib, int repeat)
{
    const qint64 bytes = sizeMib << 20;
    const QString plain = work + "/plain.bin";
    const QString strongEnc = work + "/strong.enc", strongDec = work + "/strong.dec";
    const QString ageEnc = work + "/age.enc", ageDec = work + "/age.dec";
    const QString compEnc = work + "/compatible.enc", compDec = work + "/compatible.dec";
    const QString identity = work + "/age-identity.txt";

    std::printf("Writing %lld MiB of pseudo-random bytes ...\n", static_cast<long long>(sizeMib));
    writeRandomFile(plain, bytes);
    {
        Fd none = openOrDie(work + "/age-keygen.out", O_WRONLY | O_CREAT | O_TRUNC);
        runTool({g_ageKeygen, "-o", native(identity)}, -1, none.fd);
    }
    QByteArray recipient;
    {
        QFile f(identity);
        if (!f.open(QIODevice::ReadOnly))
            die(QStringLiteral("age-keygen wrote no identity"));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("# public key: "))
                recipient = line.mid(14).trimmed();
    }
    if (recipient.isEmpty())
        die(QStringLiteral("no public key in age-keygen's output"));

    auto master = crypto::strong::GuardedKey::random();
    if (!master)
        die(QStringLiteral("no guarded memory"));
    crypto::strong::StrongCipher strong(std::move(*master));
    auto compatible = crypto::DatabaseKey::fromPassword(QStringLiteral("benchmark password"));
    warm(plain);

    Series sEnc, sDec, aEnc, aDec, cEnc, cDec;
    for (int round = 0; round < repeat; ++round) {
        const bool oursFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst) {
                timeOurs(strongEnc, sEnc, [&] { return strong.encipherFile(plain, strongEnc); });
                timeOurs(compEnc, cEnc, [&] { return crypto::useCryptor(compatible->encryptor(), plain, compEnc); });
            } else {
                timeAge({g_age, "-r", recipient}, plain, ageEnc, aEnc);
            }
        }
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst) {
                timeOurs(strongDec, sDec, [&] { return strong.decipherFile(strongEnc, strongDec); });
                timeOurs(compDec, cDec, [&] { return crypto::useCryptor(compatible->decryptor(), compEnc, compDec); });
            } else {
                timeAge({g_age, "-d", "-i", native(identity)}, ageEnc, ageDec, aDec);
            }
        }
        for (const QString& back : {strongDec, ageDec, compDec})
            if (!sameFiles(back, plain))
                die(QStringLiteral("%1 is not the plain file (round %2)").arg(back).arg(round + 1));
    }
    const qint64 stored = QFileInfo(strongEnc).size();
    if (stored != crypto::strong::storedLength(bytes))
        die(QStringLiteral("the strong form has %1 bytes, expected %2").arg(stored).arg(crypto::strong::storedLength(bytes)));
    if (!g_keep)
        for (const QString& f : {plain, strongEnc, strongDec, ageEnc, ageDec, compEnc, compDec})
            removeIfThere(f);

    const double mib = double(sizeMib);
    std::printf("\nCipher: %lld MiB, best and median of %d runs, caches warm, every output flushed\n",
                static_cast<long long>(sizeMib), repeat);
    std::printf("                                           best s   median s   MiB/s (best)   median cpu s\n");
    auto line = [&](const char* what, const Series& s) {
        std::printf("  %-40s %8.3f   %8.3f   %12.0f   %12.3f\n", what, s.best(), s.med(), mib / s.best(), s.cpuMedian());
    };
    line("encipher, strong (XChaCha20-Poly1305)", sEnc);
    line("encipher, age -r + fdatasync", aEnc);
    line("encipher, compatible (AES-128-CBC)", cEnc);
    line("decipher, strong", sDec);
    line("decipher, age -d + fdatasync", aDec);
    line("decipher, compatible", cDec);
    const double encRatio = sEnc.best() / aEnc.best(), decRatio = sDec.best() / aDec.best();
    std::printf("  strong / compatible: encipher %.2f, decipher %.2f\n", sEnc.best() / cEnc.best(),
                sDec.best() / cDec.best());
    std::printf("  processor time, strong / age: encipher %.2f, decipher %.2f\n", sEnc.cpuMedian() / aEnc.cpuMedian(),
                sDec.cpuMedian() / aDec.cpuMedian());
    std::printf("  stored overhead: %lld bytes on %lld MiB (header and 17 bytes per 64 KiB)\n",
                static_cast<long long>(stored - bytes), static_cast<long long>(sizeMib));
    std::printf("Targets (best times):\n");
    std::printf("  encipher <= 1.0 x age   %6.2f x   %s\n", encRatio, verdict(encRatio <= 1.0));
    std::printf("  decipher <= 1.0 x age   %6.2f x   %s\n", decRatio, verdict(decRatio <= 1.0));
    std::fflush(stdout);
    return encRatio <= 1.0 && decRatio <= 1.0;
}

bool benchKeyDerivation(int repeat)
{
    const auto t0 = Clock::now();
    const crypto::strong::KdfParams p = crypto::strong::calibrate();
    const double calibration = secondsSince(t0);
    std::vector<double> create, unlock;
    for (int i = 0; i < repeat; ++i) {
        const auto c0 = Clock::now();
        auto made = crypto::strong::KeyFile::create(QStringLiteral("benchmark password"), p);
        create.push_back(secondsSince(c0));
        if (!made)
            die(QStringLiteral("no key file: %1").arg(made.error().detail));
        const auto u0 = Clock::now();
        auto key = made->first.unlockWithPassword(QStringLiteral("benchmark password"));
        unlock.push_back(secondsSince(u0));
        if (!key)
            die(QStringLiteral("the key file does not unlock"));
    }
    const double opened = median(unlock);
    std::printf("\nKey derivation: Argon2id, %llu passes over %llu MiB (calibrated in %.3f s)\n",
                static_cast<unsigned long long>(p.opsLimit), static_cast<unsigned long long>(p.memLimit >> 20),
                calibration);
    std::printf("  make a key file   median %.3f s\n", median(create));
    std::printf("  unlock (open)     median %.3f s\n", opened);
    std::printf("Targets:\n");
    const bool inRange = opened >= 0.3 && opened <= 1.0;
    std::printf("  unlock about 0.5 s (0.3 .. 1.0)   %.3f s   %s\n", opened, verdict(inRange));
    std::printf("  memory >= 64 MiB                  %llu MiB   %s\n", static_cast<unsigned long long>(p.memLimit >> 20),
                verdict(p.memLimit >= (quint64(64) << 20)));
    return inRange && p.memLimit >= (quint64(64) << 20);
}

struct Options {
    qint64 sizeMib = 256;
    int repeat = 3;
    QString dir;
    bool keep = false;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: strong_bench [--size-mib N] [--repeat R] [--dir D] [--keep]\n");
    std::exit(2);
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    ArgReader args(argc, argv, usage);
    while (args.next()) {
        const std::string a = args.arg();
        if (a == "--size-mib")
            o.sizeMib = args.number(1, 64 * 1024);
        else if (a == "--repeat")
            o.repeat = int(args.number(1, 1000));
        else if (a == "--dir")
            o.dir = QString::fromLocal8Bit(args.value());
        else if (a == "--keep")
            o.keep = true;
        else
            usage();
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    const Options opt = parseOptions(argc, argv);
    g_age = findTool("age");
    g_ageKeygen = findTool("age-keygen");
    makeWorkDir(opt.dir, opt.keep);
    const bool cipherMet = benchCipher(g_workDir, opt.sizeMib, opt.repeat);
    const bool kdfMet = benchKeyDerivation(opt.repeat);
    std::printf("\n%s\n", cipherMet && kdfMet ? "All targets met." : "Some targets missed.");
    cleanUp();
    return 0;
}
