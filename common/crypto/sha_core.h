// SHA-1 and SHA-256 compression and one-shot digests shared by both libraries.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crypto {

inline constexpr std::size_t kShaBlock = 64;
inline constexpr std::size_t kSha1Digest = 20;
inline constexpr std::size_t kSha256Digest = 32;
inline constexpr std::uint32_t kSha1Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
inline constexpr std::uint32_t kSha256Init[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                                 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// One 64-byte block given as sixteen big-endian words.
void sha1CompressWords(std::uint32_t h[5], const std::uint32_t w[16]);
void sha1Compress(std::uint32_t h[5], const std::uint8_t* block, std::size_t blocks);
void sha256Compress(std::uint32_t h[8], const std::uint8_t* block, std::size_t blocks);

// Pads the message and writes the digest; work buffers are wiped.
void sha1(const std::uint8_t* data, std::size_t len, std::uint8_t out[kSha1Digest]);
void sha256(const std::uint8_t* data, std::size_t len, std::uint8_t out[kSha256Digest]);

}  // namespace crypto
