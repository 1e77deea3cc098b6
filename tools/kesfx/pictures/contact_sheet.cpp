#include "tools/kesfx/pictures/contact_sheet.h"

#include <algorithm>

#include "tools/kesfx/pictures/label_font.h"

namespace kesfx {

namespace {

const int kPad = 8;
const int kLabelStrip = kLabelHeight + 6;
const int kHeader = kPad + kLabelHeight + kPad;
const uint8_t kBackground[4] = {255, 32, 32, 36};
const uint8_t kText[4] = {255, 230, 230, 230};

// Straight alpha over a grey checkerboard, rounded.
void composite(kes::Image& sheet, const kes::Image& frame, int left, int top)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* s = frame.px(x, y);
            uint8_t* d = sheet.px(left + x, top + y);
            int bg = ((x / 8 + y / 8) % 2) ? 200 : 120;
            d[0] = 255;
            for (int c = 1; c < 4; ++c)
                d[c] = static_cast<uint8_t>((s[c] * s[0] + bg * (255 - s[0]) + 127) / 255);
        }
}

} // namespace

kes::Image contact_sheet(const std::vector<std::string>& columns, const std::vector<SheetRow>& rows)
{
    int w = 0, h = 0;
    for (const SheetRow& r : rows)
        for (const auto& f : r.frames) {
            w = std::max(w, f->width);
            h = std::max(h, f->height);
        }
    int ncol = static_cast<int>(columns.size());
    int width = kPad + ncol * (w + kPad);
    int height = kHeader + static_cast<int>(rows.size()) * (kLabelStrip + h + kPad) + kPad;
    kes::Image sheet = kes::Image::make(width, height);
    sheet.fill(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    for (int c = 0; c < ncol; ++c)
        draw_label(sheet, kPad + c * (w + kPad), kPad, columns[c], kText);
    int top = kHeader;
    for (const SheetRow& r : rows) {
        draw_label(sheet, kPad, top + 3, r.label, kText);
        for (int c = 0; c < ncol && c < static_cast<int>(r.frames.size()); ++c)
            composite(sheet, *r.frames[c], kPad + c * (w + kPad), top + kLabelStrip);
        top += kLabelStrip + h + kPad;
    }
    return sheet;
}

} // namespace kesfx
