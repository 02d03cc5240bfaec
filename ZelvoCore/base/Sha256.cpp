/*
 * Computes SHA-256 through an OpenSSL context that each object owns. A failed set-up, update or
 * copy sets m_failed, which is never cleared, so a caller can feed data unchecked and test only
 * the final result. Both result forms go through digest(), which finalizes the context.
 */
#include "base/Sha256.h"

#include <openssl/evp.h>

#include <algorithm>

namespace zelvo {
namespace {

// Fetched once: looking the algorithm up for every digest costs a sixth of hashing a small file.
const EVP_MD* sha256Algorithm()
{
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // A failed fetch is kept as null, so later calls also fall back to EVP_sha256().
    return fetched ? fetched : EVP_sha256();
}

} // namespace

struct Sha256::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    m_failed = !m_context->ctx || EVP_DigestInit_ex(m_context->ctx, sha256Algorithm(), nullptr) != 1;
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, size_t size)
{
    if (!m_failed && EVP_DigestUpdate(m_context->ctx, data, size) != 1)
        m_failed = true;
}

std::unique_ptr<Sha256> Sha256::clone() const
{
    auto copy = std::make_unique<Sha256>();
    // Short-circuiting skips the copy when either side has failed, since its context may be null.
    copy->m_failed = m_failed || copy->m_failed || EVP_MD_CTX_copy_ex(copy->m_context->ctx, m_context->ctx) != 1;
    return copy;
}

std::optional<Sha256::Digest> Sha256::digest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (m_failed || EVP_DigestFinal_ex(m_context->ctx, digest, &size) != 1 || size != Digest().size())
        return std::nullopt;
    Digest out;
    std::copy(digest, digest + out.size(), out.begin());
    return out;
}

std::optional<std::string> Sha256::hex()
{
    const auto bytes = digest();
    if (!bytes)
        return std::nullopt;
    return hexOf(*bytes);
}

std::string Sha256::hexOf(const Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(digest.size() * 2, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        // Byte 0xA7 gives 'a' from its high four bits, then '7' from its low four.
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return out;
}

} // namespace zelvo
