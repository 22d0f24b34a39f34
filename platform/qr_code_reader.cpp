/*
 * Extracts the text of a QR code from a picture. The file and screen entry points only obtain an
 * image and pass it to read(), which converts it to 8-bit grey, packs the rows, has zbar scan them
 * and takes the first QR symbol that has text, decoded as UTF-8. A missing picture, region or code
 * ends in a QrCodeError, so a returned string is not empty.
 */
#include "platform/qr_code_reader.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <openssl/crypto.h>
#include <zbar.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const std::string NO_CODE = "No QR code was found in the picture. Make sure the whole code is in it, sharp and not "
                            "too small.";

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* scanner) const { zbar::zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

} // namespace

QString QrCodeReader::read(const QImage& image) {
    if (image.isNull())
        throw QrCodeError(NO_CODE);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const auto width = static_cast<std::size_t>(grey.width());
    const auto height = static_cast<std::size_t>(grey.height());
    // zbar wants the rows without the padding a QImage may have at their ends.
    std::vector<unsigned char> pixels(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        const uchar* row = grey.constScanLine(static_cast<int>(y));
        // Rows of a QImage are aligned to 4 bytes: a picture 5 pixels wide has rows 8 bytes apart,
        // while row 2 starts at byte 10 here.
        std::copy(row, row + width, pixels.begin() + static_cast<std::ptrdiff_t>(y * width));
    }

    std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(zbar::zbar_image_scanner_create());
    // ZBAR_NONE addresses all symbologies at once, so this must come before QR is enabled; the
    // other way round would turn QR off again.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar::zbar_image_t, ImageDeleter> frame(zbar::zbar_image_create());
    zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // With no cleanup handler the bytes stay with the vector. The frame only points into them, so
    // it is destroyed before they are wiped.
    zbar::zbar_image_set_data(frame.get(), pixels.data(), pixels.size(), nullptr);

    QString text;
    const int found = zbar::zbar_scan_image(scanner.get(), frame.get());
    // A negative result is a scan error and 0 means nothing found; both leave text empty and end
    // in NO_CODE.
    if (found > 0)
        for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(frame.get()); symbol && text.isEmpty();
             symbol = zbar::zbar_symbol_next(symbol))
            if (zbar::zbar_symbol_get_type(symbol) == zbar::ZBAR_QRCODE)
                text = QString::fromUtf8(zbar::zbar_symbol_get_data(symbol),
                                         static_cast<qsizetype>(zbar::zbar_symbol_get_data_length(symbol)));
    frame.reset();
    OPENSSL_cleanse(pixels.data(), pixels.size());
    if (text.isEmpty())
        throw QrCodeError(NO_CODE);
    return text;
}

QString QrCodeReader::read_file(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw QrCodeError("\"" + QFileInfo(path).fileName().toStdString() +
                          "\" could not be read as a picture: " + reader.errorString().toStdString() + ".");
    return read(image);
}

QString QrCodeReader::read_screen(QScreen* screen, const QRect& region) {
    if (!screen || region.isEmpty())
        throw QrCodeError("No part of the screen was chosen.");
    // Window 0 stands for the whole screen, so the region counts from its top left corner.
    const QPixmap shot = screen->grabWindow(0, region.x(), region.y(), region.width(), region.height());
    if (shot.isNull())
        throw QrCodeError("The screen could not be read here; save the code as a picture and open that instead.");
    return read(shot.toImage());
}
