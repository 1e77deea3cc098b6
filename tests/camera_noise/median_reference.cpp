#include "tests/camera_noise/median_reference.h"

#include <algorithm>
#include <vector>

namespace kes::test {
namespace {

// Gap halves from count / 2; each pass moves an element down in steps of
// the gap while its lower neighbour is larger.
void shell_sort(int32_t* a, int count)
{
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = gap; i < count; ++i)
            for (int j = i; j >= gap && a[j - gap] > a[j]; j -= gap)
                std::swap(a[j], a[j - gap]);
}

} // namespace

Image median_reference(const Image& in, int n)
{
    const int half = n / 2;
    const int side = 2 * half + 1;
    Image out = Image::make(in.width, in.height);
    std::vector<int32_t> samples[3];
    for (auto& s : samples)
        s.resize(static_cast<size_t>(side) * side);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            int count = 0;
            for (int ky = y - half; ky <= y + half; ++ky)
                for (int kx = x - half; kx <= x + half; ++kx) {
                    if (ky < 0 || ky >= in.height || kx < 0 || kx >= in.width)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        samples[c][count] = in.px(kx, ky)[c];
                    ++count;
                }
            const int m = count / 2;
            for (int c = 0; c < 3; ++c) {
                int32_t* s = samples[c].data();
                shell_sort(s, count);
                out.px(x, y)[c] = static_cast<uint8_t>(count % 2 ? s[m] : (s[m - 1] + s[m]) / 2);
            }
            out.px(x, y)[3] = in.px(x, y)[3];
        }
    return out;
}

} // namespace kes::test
