#include "crypto/strong/guardedkey.h"

#include <sodium.h>

#include <mutex>

namespace folivo::crypto::strong {

bool sodiumReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

GuardedKey::GuardedKey()
{
    if (sodiumReady())
        bytes_ = static_cast<unsigned char*>(sodium_malloc(MasterKeyBytes));
}

GuardedKey::~GuardedKey()
{
    if (bytes_)
        sodium_free(bytes_); // makes the pages writable, wipes them and unmaps them
}

GuardedKey::GuardedKey(GuardedKey&& other) noexcept : bytes_(other.bytes_)
{
    other.bytes_ = nullptr;
}

GuardedKey& GuardedKey::operator=(GuardedKey&& other) noexcept
{
    if (this != &other) {
        if (bytes_)
            sodium_free(bytes_);
        bytes_ = other.bytes_;
        other.bytes_ = nullptr;
    }
    return *this;
}

void GuardedKey::seal()
{
    sodium_mprotect_readonly(bytes_);
}

std::optional<GuardedKey> GuardedKey::random()
{
    return filledBy([](unsigned char* buffer) {
        randombytes_buf(buffer, MasterKeyBytes);
        return true;
    });
}

bool GuardedKey::sameAs(const GuardedKey& other) const
{
    return bytes_ && other.bytes_ && sodium_memcmp(bytes_, other.bytes_, MasterKeyBytes) == 0;
}

} // namespace folivo::crypto::strong
