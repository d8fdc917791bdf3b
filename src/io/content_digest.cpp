/*
 * Computes a 64-bit digest of bytes that arrive in pieces. Whole 32-byte stripes go straight into
 * four lanes, while a shorter remainder waits in `held` for later bytes to complete it.
 * start_digest must come first; finish_digest folds the lanes, the total length and the held tail
 * together and leaves the state unchanged.
 */
#include "io/content_digest.h"

#include <cerrno>
#include <cstring>

#include "io/read_at.h"

namespace {

// Four lanes over 32-byte stripes, so that the multiplications of one
// stripe do not wait on each other.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;
constexpr size_t kStripe = 32;

uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

uint64_t load64(const unsigned char* p) {
  uint64_t v;
  // Copied rather than cast, since `p` may be unaligned; the value follows the machine's byte
  // order.
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t mix(uint64_t acc, uint64_t word) {
  return rotl(acc + word * kPrime2, 31) * kPrime1;
}

void add_stripe(ContentDigest& d, const unsigned char* p) {
  for (int i = 0; i < 4; ++i)
    d.lane[i] = mix(d.lane[i], load64(p + 8 * i));
}

}  // namespace

void start_digest(ContentDigest& d) {
  d.lane[0] = kPrime1 + kPrime2;
  d.lane[1] = kPrime2;
  d.lane[2] = 0;
  d.lane[3] = 0 - kPrime1;
  d.held_len = 0;
  d.total = 0;
}

void add_to_digest(ContentDigest& d, const unsigned char* p, size_t len) {
  d.total += len;
  if (d.held_len > 0) {
    // With 20 bytes held and 50 arriving, 12 complete the stripe, 32 form another and 6 end up
    // held.
    const size_t take = kStripe - d.held_len < len ? kStripe - d.held_len : len;
    std::memcpy(d.held + d.held_len, p, take);
    d.held_len += take;
    p += take;
    len -= take;
    // Going on would set `held_len` to 0 and lose the bytes held so far.
    if (d.held_len < kStripe) return;
    add_stripe(d, d.held);
    d.held_len = 0;
  }
  for (; len >= kStripe; p += kStripe, len -= kStripe)
    add_stripe(d, p);
  std::memcpy(d.held, p, len);
  d.held_len = len;
}

uint64_t finish_digest(const ContentDigest& d) {
  uint64_t h = rotl(d.lane[0], 1) + rotl(d.lane[1], 7) + rotl(d.lane[2], 12) + rotl(d.lane[3], 18);
  for (int i = 0; i < 4; ++i)
    h = (h ^ mix(0, d.lane[i])) * kPrime1 + kPrime4;
  h += d.total;
  const unsigned char* p = d.held;
  size_t len = d.held_len;
  // A 13-byte tail takes one 8-byte round, then five single-byte rounds.
  for (; len >= 8; p += 8, len -= 8)
    h = rotl(h ^ mix(0, load64(p)), 27) * kPrime1 + kPrime4;
  for (; len > 0; ++p, --len)
    h = rotl(h ^ (*p * kPrime5), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

int digest_file_start(int fd, uint64_t len, unsigned char* buffer, size_t capacity,
                      uint64_t& digest) {
  ContentDigest d;
  start_digest(d);
  uint64_t offset = 0;
  while (offset < len) {
    const size_t want = len - offset < capacity ? static_cast<size_t>(len - offset) : capacity;
    const long long n = read_at(fd, buffer, want, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // At the end of the file `offset` would stop advancing and the loop would never end.
    if (n == 0) return EIO;
    add_to_digest(d, buffer, static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  digest = finish_digest(d);
  return 0;
}
