// The entry hash again, built for processors with AVX2 (-mavx2): the same
// digest, about twice as fast. Only payload_digest.cpp calls it, and only
// once the processor has said it has AVX2. This file holds nothing else: any
// inline function compiled here with AVX2 could be the copy the linker keeps
// for the whole program, so it includes no header beyond the hash's own.
#define XXH_INLINE_ALL
#define XXH_NAMESPACE larkspan_avx2_
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>

#include "package/payload_digest_avx2.h"

namespace payload_digest {

void DigestOfBytesAvx2(const unsigned char* bytes, size_t size, unsigned char* digest)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes, size));
    for (unsigned i = 0; i < sizeof canonical.digest; ++i) digest[i] = canonical.digest[i];
}

}  // namespace payload_digest
