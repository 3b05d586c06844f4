/* cli_png.cpp - one PNG written in bands at once: the contact sheet's rows.
 *
 * Start reading at cli_png_band. A sheet is a large preview, and encoding
 * it in one ImageMagick process was the longest step after the slowest
 * variant: one core deflating millions of pixels while the others waited.
 * Each row of the sheet is laid out by its own montage, which writes it as
 * a raw 16-bit RGB picture (PPM); the row's worker filters and deflates it
 * at once with the other rows (cli_png_band), each row's deflate data a
 * piece of its own that ends on a byte boundary without ending the stream.
 * cli_png_join then puts the pieces, one after the other, into one zlib
 * stream in a PNG of 8-bit RGB: the pixels of the rows stacked, as a
 * viewer or ImageMagick reads them.
 */
#include "cli.h"

#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

const char band_magic[4] = {'T', 'Z', 'B', '1'};

void put32(std::string &to, uint32_t v)
{
    char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                 static_cast<char>(v)};
    to.append(b, 4);
}

uint32_t get32(const std::string &from, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(from[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

/* Reads the next number of a PPM header at `at`, after blanks and comments. */
bool ppm_number(const std::string &data, size_t &at, long &value)
{
    while (at < data.size() && (isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
        if (data[at] == '#')
            while (at < data.size() && data[at] != '\n')
                at++;
        else
            at++;
    }
    size_t start = at;
    value = 0;
    while (at < data.size() && isdigit(static_cast<unsigned char>(data[at])) && at - start < 9)
        value = value * 10 + (data[at++] - '0');
    return at > start;
}

/* Appends the PNG chunk `type` holding `data`, with its length and CRC. */
void chunk(std::string &png, const char *type, const std::string &data)
{
    put32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
}

} // namespace

bool cli_png_band(const std::string &ppm, bool last, const std::string &band, std::string &reason)
{
    std::string data;
    if (!cli_read_file(ppm, data)) {
        reason = "cannot read " + ppm + ": " + strerror(errno);
        return false;
    }
    size_t at = 2;
    long w = 0, h = 0, max = 0;
    bool ok = data.compare(0, 2, "P6") == 0 && ppm_number(data, at, w) && ppm_number(data, at, h) &&
              ppm_number(data, at, max) && (max == 255 || max == 65535) && w > 0 && h > 0 && at < data.size();
    size_t depth = max == 65535 ? 2 : 1, line = static_cast<size_t>(w) * 3;
    if (!ok || data.size() - at - 1 != static_cast<size_t>(h) * line * depth) {
        reason = ppm + " is no RGB picture of the size its header gives";
        return false;
    }
    const unsigned char *pixels = reinterpret_cast<const unsigned char *>(data.data()) + at + 1;

    /* every scanline in 8 bits, rounded as ImageMagick's own PNG writer
     * rounds 16-bit samples, with the Sub filter: the difference to the
     * pixel on its left, which turns the sheet's flat areas into runs of
     * zeros */
    std::string filtered(static_cast<size_t>(h) * (line + 1), '\0');
    std::vector<unsigned char> row(line);
    for (long y = 0; y < h; y++) {
        const unsigned char *in = pixels + static_cast<size_t>(y) * line * depth;
        for (size_t i = 0; i < line; i++)
            row[i] = depth == 1 ? in[i] : static_cast<unsigned char>(((in[2 * i] << 8 | in[2 * i + 1]) + 128) / 257);
        unsigned char *out = reinterpret_cast<unsigned char *>(&filtered[static_cast<size_t>(y) * (line + 1)]);
        out[0] = 1;
        for (size_t i = 0; i < line; i++)
            out[i + 1] = static_cast<unsigned char>(row[i] - (i >= 3 ? row[i - 3] : 0));
    }

    /* raw deflate at the fastest level; a row that is not the last ends in
     * an empty stored block (a full flush), so the next row's piece can
     * follow it directly */
    z_stream z = {};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        reason = "zlib could not be set up";
        return false;
    }
    std::string packed(deflateBound(&z, static_cast<uLong>(filtered.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(filtered.data());
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    int rc = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    bool whole = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (!whole) {
        reason = "zlib could not compress " + ppm;
        return false;
    }

    std::string head(band_magic, 4);
    put32(head, static_cast<uint32_t>(w));
    put32(head, static_cast<uint32_t>(h));
    put32(head, static_cast<uint32_t>(
                    adler32(1, reinterpret_cast<const Bytef *>(filtered.data()), static_cast<uInt>(filtered.size()))));
    put32(head, static_cast<uint32_t>(filtered.size()));
    return cli_write_file(band, head + packed, reason);
}

bool cli_png_join(const std::vector<std::string> &bands, const std::string &png_path, std::string &reason)
{
    uint32_t width = 0, height = 0;
    uLong adler = 1;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::vector<std::string> pieces(bands.size());
    for (size_t i = 0; i < bands.size(); i++) {
        std::string &b = pieces[i];
        if (!cli_read_file(bands[i], b) || b.size() < 20 || b.compare(0, 4, band_magic, 4) != 0) {
            reason = "the row " + std::to_string(i + 1) + " of the sheet is missing or damaged";
            return false;
        }
        uint32_t w = get32(b, 4), h = get32(b, 8);
        if (i > 0 && w != width) {
            reason = "the rows of the sheet differ in width (" + std::to_string(width) + " and " +
                     std::to_string(w) + " pixels)";
            return false;
        }
        width = w;
        height += h;
        adler = i == 0 ? get32(b, 12) : adler32_combine(adler, get32(b, 12), static_cast<z_off_t>(get32(b, 16)));
    }
    if (bands.empty() || width == 0 || height == 0) {
        reason = "the sheet has no rows";
        return false;
    }

    std::string ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); /* 8-bit RGB, deflate, adaptive filters, no interlace */
    chunk(png, "IHDR", ihdr);
    for (size_t i = 0; i < pieces.size(); i++) {
        /* the zlib header (fastest level) before the first piece, the
         * checksum of all the rows after the last */
        std::string data = (i == 0 ? std::string("\x78\x01", 2) : std::string()) + pieces[i].substr(20);
        if (i + 1 == pieces.size())
            put32(data, static_cast<uint32_t>(adler));
        chunk(png, "IDAT", data);
    }
    chunk(png, "IEND", "");

    return cli_write_file(png_path, png, reason);
}
