#include "core/random.h"

#include <cmath>

#include "core/floatmath.h"
#include "platform/platform.h"

std::uint32_t rawRandomState = 1;
bool rawRandomSeeded = false;
int uniformReady = 0;
float uniformShuffle[50] = {};
float uniformLast = 0.0f;
float uniformScale = 32768.0f;
bool normalSpareReady = false;
float normalSpare = 0.0f;

namespace {

void advance() { rawRandomState = rawRandomState * 22695477u + 1u; }

}  // namespace

void seedrawrand(std::uint32_t seed) {
    rawRandomState = seed;
    rawRandomSeeded = true;
    advance();
}

int rawrand() {
    if (!rawRandomSeeded) seedrawrand(static_cast<std::uint32_t>(platform::unixTimeNow()));
    advance();
    return static_cast<int>((rawRandomState >> 16) & 0x7fffu);
}

float randuniform(int seed) {
    if (seed != drawSeed) {
        uniformReady = 0;
        normalSpareReady = false;
        seedrawrand(static_cast<std::uint32_t>(seed));
        return 0.0f;
    }
    if (uniformReady == 0) {
        uniformReady = 1;
        uniformScale = 32768.0f;
        for (int i = 0; i < 97; ++i) uniformLast = static_cast<float>(rawrand());
        for (float& slot : uniformShuffle) slot = static_cast<float>(rawrand());
    }
    // The slot, truncated toward zero; 50 or more becomes 49, and anything below 0 (or a
    // value that is not a number, which no draw gives) slot 0. Clamped before it is made an
    // integer, which a float out of an int's range cannot be.
    const float q = 50.0f * uniformLast / uniformScale;
    const int j = !(q > 0.0f) ? 0 : q >= 49.0f ? 49 : static_cast<int>(q);
    uniformLast = uniformShuffle[j];
    uniformShuffle[j] = static_cast<float>(rawrand());
    return uniformLast / uniformScale;
}

float normaluniform() { return randuniform(drawSeed); }

float randnormal() {
    if (normalSpareReady) {
        normalSpareReady = false;
        return normalSpare;
    }
    float a, b, r;
    do {
        a = 2.0f * normaluniform() - 1.0f;
        b = 2.0f * normaluniform() - 1.0f;
        r = a * a + b * b;
    } while (r >= 1.0f || r == 0.0f);  // r = 0 (both draws exactly one half) has no direction
    float f = std::sqrt(-2.0f * floatmath::ln(r) / r);
    normalSpare = a * f;
    normalSpareReady = true;
    return b * f;
}
