// A picture as a one-page PDF file, the form in which the manual's
// typesetter (groff's PDF output) takes pictures.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kes::manual {

// `rgb` holds width * height pixels, three bytes each, rows top to bottom.
// The page is the picture at 72 pixels per inch.
bool write_pdf_picture(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

} // namespace kes::manual
