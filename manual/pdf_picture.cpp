#include "manual/pdf_picture.h"

#include <stdio.h>

#include <fstream>

namespace kes::manual {

bool write_pdf_picture(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb)
{
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * height * 3)
        return false;
    char buf[256];
    std::string content;
    snprintf(buf, sizeof buf, "q %d 0 0 %d 0 0 cm /Im Do Q", width, height);
    content = buf;

    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    snprintf(buf, sizeof buf,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im 4 0 R >> >> "
             "/Contents 5 0 R >>",
             width, height);
    objects.push_back(buf);
    snprintf(buf, sizeof buf,
             "<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
             "/BitsPerComponent 8 /Length %zu >>\nstream\n",
             width, height, rgb.size());
    objects.push_back(buf + std::string(rgb.begin(), rgb.end()) + "\nendstream");
    snprintf(buf, sizeof buf, "<< /Length %zu >>\nstream\n", content.size());
    objects.push_back(buf + content + "\nendstream");

    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        snprintf(buf, sizeof buf, "%010zu 00000 n \n", offset);
        out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";

    std::ofstream f(path, std::ios::binary);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

} // namespace kes::manual
