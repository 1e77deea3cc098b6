#include "effects/echo/echo_blend.h"

namespace {

uint8_t clamp_byte(int64_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The kernels below are plain loops over bytes that the compiler turns into
// vector code (this file is built with the vectoriser on); each gives exactly
// the bytes of echo_blend_bytes_ref, which the tests check on random data.

// o <- (o + s) / 2.
void average_row(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs&)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = static_cast<uint8_t>((o[i] + s[i]) >> 1);
}

// o <- (o * (k - 1) + s) / k for 2 <= k <= 255. The numerator is at most
// 255 * 254 + 255 = 65025, so everything fits 16-bit lanes; the division is
// a multiply by floor(65536 / k), which is exact or one short, and one
// correction step.
void faded_average_row(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a)
{
    const uint16_t k = a.k, k1 = a.k_minus_1, inv = a.inverse;
    for (size_t i = 0; i < n; ++i) {
        uint16_t num = static_cast<uint16_t>(o[i] * k1 + s[i]);
        uint16_t q = static_cast<uint16_t>((static_cast<uint32_t>(num) * inv) >> 16);
        uint16_t r = static_cast<uint16_t>(num - q * k);
        q = static_cast<uint16_t>(q + (r >= k));
        o[i] = static_cast<uint8_t>(q);
    }
}

// The same for k >= 256: (o * (k - 1) + s) / k = o + floor((s - o) / k), and
// |s - o| < k, so the byte drops by one exactly when s < o.
void faded_average_far_row(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs&)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = static_cast<uint8_t>(o[i] - (s[i] < o[i]));
}

// Lightness without fade: w = 1, so v = s.
void lighten_row(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs&)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = o[i] > s[i] ? o[i] : s[i];
}

// Lightness with fade. s * w is exact in double precision (8 by 24 bits), so
// rounding it to single precision is the single-precision product. And for an
// integer o and v >= 0, "o > v" is "o > floor(v)", so the rule is
// o <- max(o, trunc(v)).
void faded_lighten_row(uint8_t* o, const uint8_t* s, size_t n, const EchoKernelArgs& a)
{
    const float w = a.w;
    for (size_t i = 0; i < n; ++i) {
        int32_t v = static_cast<int32_t>(static_cast<float>(s[i]) * w);
        o[i] = static_cast<uint8_t>(o[i] > v ? o[i] : v);
    }
}

} // namespace

void echo_blend_bytes_ref(uint8_t* o, const uint8_t* s, size_t n, const EchoBlend& b)
{
    for (size_t i = 0; i < n; ++i) {
        if (b.method == ECHO_AVERAGE && !b.fade) {
            o[i] = clamp_byte((o[i] + s[i]) / 2);
        } else if (b.method == ECHO_AVERAGE) {
            if (b.k > 1)
                o[i] = clamp_byte((o[i] * (b.k - 1) + s[i]) / b.k);
        } else {
            float v = static_cast<float>(s[i] * static_cast<double>(b.w));
            if (!(o[i] > v))
                o[i] = clamp_byte(static_cast<int64_t>(v));
        }
    }
}

EchoKernel echo_kernel_for(const EchoBlend& b)
{
    EchoKernel kernel = {};
    if (b.method == ECHO_AVERAGE && !b.fade) {
        kernel.row = average_row;
    } else if (b.method == ECHO_AVERAGE) {
        if (b.k <= 1) {
            kernel.row = nullptr; // the frame at distance 1 is weighed against nothing newer
        } else if (b.k <= 255) {
            kernel.row = faded_average_row;
            kernel.args.k = static_cast<uint16_t>(b.k);
            kernel.args.k_minus_1 = static_cast<uint16_t>(b.k - 1);
            kernel.args.inverse = static_cast<uint16_t>(65536 / b.k);
        } else {
            kernel.row = faded_average_far_row;
        }
    } else if (b.w == 1.0f) {
        kernel.row = lighten_row;
    } else if (b.w > 0.0f) {
        kernel.row = faded_lighten_row;
        kernel.args.w = b.w;
    } else {
        kernel.row = nullptr; // every v is 0: no byte can rise
    }
    return kernel;
}
