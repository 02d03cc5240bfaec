#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// SHA-256 over data fed in pieces, as lower-case hex.
namespace zelvo {

class Sha256 {
public:
    using Digest = std::array<unsigned char, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, size_t size);
    // A second digest that has been fed what this one has, to be fed on separately.
    std::unique_ptr<Sha256> clone() const;
    // The digest of everything fed so far; none when the digest could not be computed. Call once.
    std::optional<std::string> hex();
    // The same digest as raw bytes, for callers that keep many of them. Call once, instead of hex().
    std::optional<Digest> digest();

    static std::string hexOf(const Digest& digest);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    bool m_failed = false;
};

} // namespace zelvo
