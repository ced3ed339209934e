#pragma once
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace ventoria::test {

// A fresh Ed25519 key pair for signing downloads in tests.
struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    std::string publicHex() const {
        char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
        sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
        return hex;
    }
    // The detached signature of bytes, as the ".sig" file beside a download holds it.
    std::string sign(const std::string& bytes) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             sk);
        return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
    }
};

}  // namespace ventoria::test
