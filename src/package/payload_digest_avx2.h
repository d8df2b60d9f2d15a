// The entry hash built for AVX2; call it only when the processor has AVX2.
#pragma once

#include <stddef.h>

namespace payload_digest {

// XXH3-128 of the bytes in its canonical form, into digest[0..15].
void DigestOfBytesAvx2(const unsigned char* bytes, size_t size, unsigned char* digest);

}  // namespace payload_digest
