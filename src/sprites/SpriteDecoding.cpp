#include "sprites/SpriteDecoding.h"

#include <QFile>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

namespace kiroa {
namespace {

// The whole picture decoded by Qt's reader, then scaled smoothly (which blends premultiplied
// colours): for files the row-by-row reader does not take.
QImage decodeWhole(const QString& path, QSize limit) {
    QImageReader reader(path, "PNG");
    // Told the format, the reader goes straight to the built-in PNG decoder; guessing would load
    // every image format plugin to ask whether it knows the file.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull() || limit.isEmpty() ||
        (image.width() <= limit.width() && image.height() <= limit.height()))
        return image;
    // In place: a second full-size copy would double the moment's memory for nothing.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Averages whole source rows, as they come, into an image of the output size: each output pixel
// is the mean of the premultiplied source area it covers.
class AreaScaler {
public:
    AreaScaler(QSize source, QSize output)
        : image(output, QImage::Format_ARGB32_Premultiplied),
          scaleY(double(source.height()) / output.height()),
          columns(size_t(source.width())),
          reduced(size_t(output.width()) * 4),
          sums(size_t(output.width()) * 4) {
        const double scaleX = double(source.width()) / output.width();
        for (int x = 0; x < source.width(); ++x) {
            spread(x, scaleX, output.width(), [&](int out, double share) {
                Column& column = columns[size_t(x)];
                if (column.shares[0] == 0) {
                    column.out = out;
                    column.shares[0] = float(share);
                } else {
                    column.shares[1] = float(share);
                }
            });
        }
    }

    QImage& result() { return image; }

    // Row `y` of the source, as straight (not premultiplied) BGRA bytes.
    void addRow(int y, const png_byte* row) {
        std::fill(reduced.begin(), reduced.end(), 0.0f);
        for (size_t x = 0; x < columns.size(); ++x) {
            const png_byte* pixel = row + 4 * x;
            const float alpha = pixel[3];
            const float premultiplied[4] = {pixel[0] * alpha / 255, pixel[1] * alpha / 255,
                                            pixel[2] * alpha / 255, alpha};
            const Column& column = columns[x];
            float* into = reduced.data() + size_t(column.out) * 4;
            for (int c = 0; c < 4; ++c)
                into[c] += premultiplied[c] * column.shares[0];
            if (column.shares[1] > 0) {
                for (int c = 0; c < 4; ++c)
                    into[4 + c] += premultiplied[c] * column.shares[1];
            }
        }
        spread(y, scaleY, image.height(), [&](int out, double share) {
            if (out != sumsRow) {
                flush();
                sumsRow = out;
            }
            for (size_t i = 0; i < sums.size(); ++i)
                sums[i] += reduced[i] * float(share);
        });
    }

    void finish() { flush(); }

private:
    // A source column's share of the one or two output columns it overlaps.
    struct Column {
        int out = 0;
        float shares[2] = {0, 0};
    };

    // The output pixels that source pixel `index` overlaps, with the share of each output pixel
    // it covers.
    template <typename Use>
    static void spread(int index, double scale, int outputs, Use use) {
        const int first = std::min(int(index / scale), outputs - 1);
        for (int out = first; out < outputs && out * scale < index + 1; ++out) {
            const double overlap =
                std::min(index + 1.0, (out + 1) * scale) - std::max(double(index), out * scale);
            if (overlap > 0)
                use(out, overlap / scale);
        }
    }

    void flush() {
        if (sumsRow < 0)
            return;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(sumsRow));
        for (int x = 0; x < image.width(); ++x) {
            const float* sum = sums.data() + size_t(x) * 4;
            const auto channel = [&](int c) {
                return int(std::lround(std::clamp(sum[c], 0.0f, 255.0f)));
            };
            const int alpha = channel(3);
            line[x] = qRgba(std::min(channel(2), alpha), std::min(channel(1), alpha),
                            std::min(channel(0), alpha), alpha);
        }
        std::fill(sums.begin(), sums.end(), 0.0f);
        sumsRow = -1;
    }

    QImage image;
    double scaleY;
    std::vector<Column> columns;
    std::vector<float> reduced;
    std::vector<float> sums;
    int sumsRow = -1;
};

struct MemoryReader {
    const QByteArray* bytes;
    qsizetype offset = 0;
};

void readFromMemory(png_structp png, png_bytep into, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->offset + qsizetype(length) > reader->bytes->size())
        png_error(png, "truncated");
    std::memcpy(into, reader->bytes->constData() + reader->offset, length);
    reader->offset += qsizetype(length);
}

// libpng reports a broken file by jumping back to where `readPng` set the jump, saying nothing:
// a broken sprite is simply not shown.
[[noreturn]] void fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Reads the header and hands it to `prepare`, which sets up the row format and answers a row
// buffer, or nothing to stop there; then hands each row to `take`. libpng reports errors by
// jumping back here, so this frame holds nothing that needs destroying.
bool readPng(png_structp png, png_infop info, png_bytep (*prepare)(png_structp, png_infop, void*),
             void (*take)(int, const png_byte*, void*), void* context) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_bytep buffer = prepare(png, info, context);
    if (!buffer)
        return false;
    const int height = int(png_get_image_height(png, info));
    for (int y = 0; y < height; ++y) {
        png_read_row(png, buffer, nullptr);
        take(y, buffer, context);
    }
    png_read_end(png, nullptr);
    return true;
}

struct Decoding {
    QSize limit;
    std::vector<png_byte> buffer{};
    std::optional<AreaScaler> scaler{};
    bool wholeInstead = false;
};

png_bytep prepare(png_structp png, png_infop info, void* context) {
    auto& decoding = *static_cast<Decoding*>(context);
    const QSize size(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || size.isEmpty() ||
        (size.width() <= decoding.limit.width() && size.height() <= decoding.limit.height())) {
        decoding.wholeInstead = true;
        return nullptr;
    }
    // Whatever the file holds, rows come as 8-bit BGRA, the byte order of a QImage pixel here.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(size.width()) * 4)
        return nullptr;
    decoding.buffer.resize(size_t(size.width()) * 4);
    decoding.scaler.emplace(size, size.scaled(decoding.limit, Qt::KeepAspectRatio));
    return decoding.buffer.data();
}

void takeRow(int y, const png_byte* row, void* context) {
    static_cast<Decoding*>(context)->scaler->addRow(y, row);
}

}  // namespace

QImage decodeSprite(const QString& path, QSize limit) {
    if (limit.isEmpty())
        return decodeWhole(path, limit);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8))
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    // Qt's reader refuses a picture of more than 256 MB; so does this one, before reading rows
    // that a small hostile file could make take minutes.
    png_set_user_limits(png, 8192, 8192);
    MemoryReader reader{.bytes = &bytes};
    png_set_read_fn(png, &reader, readFromMemory);
    Decoding decoding{.limit = limit};
    const bool read = readPng(png, info, prepare, takeRow, &decoding);
    png_destroy_read_struct(&png, &info, nullptr);
    if (decoding.wholeInstead)
        return decodeWhole(path, limit);
    if (!read || !decoding.scaler)
        return {};
    decoding.scaler->finish();
    return decoding.scaler->result();
}

}  // namespace kiroa
