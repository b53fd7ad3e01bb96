/*
 * Seals and opens byte buffers with AES-256-GCM through a C interface, under a key made by hashing
 * the caller's key bytes with SHA-256. Enciphering writes a fresh random 12-byte nonce, the
 * ciphertext and a 16-byte tag into one malloc'd buffer. Deciphering splits that layout apart,
 * checks the tag and returns the plaintext. Both calls clear the caller's outputs first and hand
 * the buffer over as soon as it is allocated, so a failed call can still leave a buffer that
 * codec_release must free.
 */
#include <codec/codec.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A key of any length, empty included, becomes 32 bytes. This fails only when the digest call
// fails or reports a different size.
bool DeriveKey(const char* key, std::size_t keyLength, unsigned char (&digest)[SHA256_DIGEST_LENGTH])
{
    unsigned int size = 0;
    return EVP_Digest(key, keyLength, digest, &size, EVP_sha256(), nullptr) == 1 && size == sizeof digest;
}

// Allocates at least one byte so that a successful call always returns a buffer to release.
unsigned char* Allocate(std::size_t size) { return static_cast<unsigned char*>(std::malloc(size ? size : 1)); }

// Rejects missing output slots and null pointers paired with nonzero lengths. The INT_MAX / 2
// ceiling keeps each length within the int counts that the OpenSSL update calls take.
bool ArgumentsUsable(const unsigned char* input, std::size_t inputLength, const char* key, std::size_t keyLength,
                     unsigned char** output, std::size_t* outputLength)
{
    if (!output || !outputLength) return false;
    if (!input && inputLength) return false;
    if (!key && keyLength) return false;
    return inputLength <= INT_MAX / 2;
}

}  // namespace

extern "C" int codec_encipher(const unsigned char* input, size_t input_length, const char* key, size_t key_length,
                              unsigned char** output, size_t* output_length)
{
    if (output) *output = nullptr;
    if (output_length) *output_length = 0;
    if (!ArgumentsUsable(input, input_length, key, key_length, output, output_length)) return CODEC_FAILURE;

    unsigned char keyBytes[SHA256_DIGEST_LENGTH];
    if (!DeriveKey(key, key_length, keyBytes)) return CODEC_FAILURE;

    // Example: 5 input bytes give 12 + 5 + 16 = 33 bytes, with the ciphertext at offset 12 and the
    // tag at offset 17.
    const std::size_t total = kNonceSize + input_length + kTagSize;
    unsigned char* buffer = Allocate(total);
    if (!buffer) return CODEC_OUT_OF_MEMORY;
    *output = buffer;  // from here on the caller releases it on every path

    unsigned char* nonce = buffer;
    unsigned char* cipherText = buffer + kNonceSize;
    unsigned char* tag = cipherText + input_length;
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return CODEC_FAILURE;

    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return CODEC_OUT_OF_MEMORY;
    int written = 0;
    int finalWritten = 0;
    // An empty input skips the update call, while Final and the tag request still run. GCM outputs
    // exactly as many bytes as it takes in, so any other written total counts as failure.
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, keyBytes, nonce) == 1 &&
                    (input_length == 0 ||
                     EVP_EncryptUpdate(ctx.get(), cipherText, &written, input, static_cast<int>(input_length)) == 1) &&
                    EVP_EncryptFinal_ex(ctx.get(), cipherText + written, &finalWritten) == 1 &&
                    static_cast<std::size_t>(written + finalWritten) == input_length &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    // The derived key is wiped on the success and failure paths alike before returning.
    OPENSSL_cleanse(keyBytes, sizeof keyBytes);
    if (!ok) return CODEC_FAILURE;
    *output_length = total;
    return CODEC_OK;
}

extern "C" int codec_decipher(const unsigned char* input, size_t input_length, const char* key, size_t key_length,
                              unsigned char** output, size_t* output_length)
{
    if (output) *output = nullptr;
    if (output_length) *output_length = 0;
    if (!ArgumentsUsable(input, input_length, key, key_length, output, output_length)) return CODEC_FAILURE;
    // Too short to hold a nonce and a tag: not something this library produced.
    if (input_length < kNonceSize + kTagSize) return CODEC_AUTHENTICATION_FAILED;

    unsigned char keyBytes[SHA256_DIGEST_LENGTH];
    if (!DeriveKey(key, key_length, keyBytes)) return CODEC_FAILURE;

    // Example: 33 input bytes give 5 plaintext bytes, and the tag is read from the last 16.
    const std::size_t plainLength = input_length - kNonceSize - kTagSize;
    unsigned char* buffer = Allocate(plainLength);
    if (!buffer) return CODEC_OUT_OF_MEMORY;
    *output = buffer;

    const unsigned char* nonce = input;
    const unsigned char* cipherText = input + kNonceSize;
    unsigned char tag[kTagSize];
    // The tag is copied because the tag control call takes a non-const pointer while the input is
    // const.
    std::memcpy(tag, cipherText + plainLength, kTagSize);

    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return CODEC_OUT_OF_MEMORY;
    int written = 0;
    int finalWritten = 0;
    const bool prepared =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, keyBytes, nonce) == 1 &&
        (plainLength == 0 ||
         EVP_DecryptUpdate(ctx.get(), buffer, &written, cipherText, static_cast<int>(plainLength)) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1;
    OPENSSL_cleanse(keyBytes, sizeof keyBytes);
    if (!prepared) {
        OPENSSL_cleanse(buffer, plainLength);
        return CODEC_FAILURE;
    }
    // A Final failure means the tag did not match, from a wrong key or altered data. The buffer is
    // wiped so unverified plaintext never reaches the caller, although *output still points to it.
    if (EVP_DecryptFinal_ex(ctx.get(), buffer + written, &finalWritten) != 1) {
        OPENSSL_cleanse(buffer, plainLength);
        return CODEC_AUTHENTICATION_FAILED;
    }
    *output_length = plainLength;
    return CODEC_OK;
}

// Frees buffers from either call, including those left by failed calls. A null pointer is
// accepted, as free accepts it.
extern "C" void codec_release(unsigned char* buffer) { std::free(buffer); }
