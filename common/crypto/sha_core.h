// SHA-1 and SHA-256 compression and one-shot digests shared by both libraries.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crypto {

// Holds the sizes, start values and constants of SHA-1 and SHA-256 and declares two ways to use
// them. sha1 and sha256 take a whole message and do the rest themselves. A caller with its own
// state instead copies the start values into h, feeds full blocks in order, and takes care of
// padding and output; h holds plain words, so the digest is their big-endian bytes.
inline constexpr std::size_t kShaBlock = 64;
inline constexpr std::size_t kSha1Digest = 20;
inline constexpr std::size_t kSha256Digest = 32;
inline constexpr std::uint32_t kSha1Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
inline constexpr std::uint32_t kSha256Init[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                                 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// SHA-256 round constants.
inline constexpr std::uint32_t kSha256K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2};

// One 64-byte block given as sixteen big-endian words.
void sha1CompressWords(std::uint32_t h[5], const std::uint32_t w[16]);
// Updates h in place without padding; block must hold blocks * 64 bytes.
void sha1Compress(std::uint32_t h[5], const std::uint8_t* block, std::size_t blocks);
void sha256Compress(std::uint32_t h[8], const std::uint8_t* block, std::size_t blocks);

// Pads the message and writes the digest; work buffers are wiped.
void sha1(const std::uint8_t* data, std::size_t len, std::uint8_t out[kSha1Digest]);
// An empty message is valid and is padded to a single block.
void sha256(const std::uint8_t* data, std::size_t len, std::uint8_t out[kSha256Digest]);

}  // namespace crypto
