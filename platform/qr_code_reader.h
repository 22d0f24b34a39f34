#pragma once

#include <QString>

#include <stdexcept>
#include <string>

class QImage;
class QRect;
class QScreen;

// An image with no readable QR code, or no image at all.
class QrCodeError : public std::runtime_error {
public:
    explicit QrCodeError(const std::string& what) : std::runtime_error(what) {}
};

// Reads the text of a QR code (an otpauth:// key, as sites show for setting up one-time codes)
// from a picture, a picture file or a part of the screen, with zbar. The grey copy of the picture
// made for zbar is wiped afterwards: the code in it is the key.
class QrCodeReader {
public:
    QrCodeReader() = delete;

    // The text of the first QR code found; throws QrCodeError when there is none.
    static QString read(const QImage& image);
    static QString read_file(const QString& path);
    // The region in the screen's own coordinates, as QScreen::grabWindow takes it.
    static QString read_screen(QScreen* screen, const QRect& region);
};
