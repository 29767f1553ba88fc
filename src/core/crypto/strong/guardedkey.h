#pragma once
// A 256-bit key in libsodium's guarded memory: its own pages, locked against swapping,
// fenced by guard pages, readable only (never writable) once filled, and wiped when it goes.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace folivo::crypto::strong {

constexpr int MasterKeyBytes = 32;

// Starts libsodium once; false when it cannot run here (no source of randomness).
bool sodiumReady();

class GuardedKey {
public:
    // A fresh random key; nullopt only when guarded memory cannot be had.
    static std::optional<GuardedKey> random();
    // A key filled by `fill`, which writes exactly MasterKeyBytes into the buffer it is
    // given and answers whether it did. The buffer is the guarded one, so the key never
    // passes through ordinary memory.
    template <typename Fill>
    static std::optional<GuardedKey> filledBy(Fill fill)
    {
        GuardedKey key;
        if (!key.bytes_ || !fill(key.bytes_))
            return std::nullopt;
        key.seal();
        return key;
    }

    GuardedKey(GuardedKey&& other) noexcept;
    GuardedKey& operator=(GuardedKey&& other) noexcept;
    GuardedKey(const GuardedKey&) = delete;
    GuardedKey& operator=(const GuardedKey&) = delete;
    ~GuardedKey();

    const unsigned char* data() const { return bytes_; }
    bool sameAs(const GuardedKey& other) const;

private:
    GuardedKey();
    void seal();
    unsigned char* bytes_ = nullptr;
};

} // namespace folivo::crypto::strong
