// A deliberate leak, built only in the sanitizer build and run only by the test command, which
// expects LeakSanitizer to report it: a sanitizer set-up that crashed at exit or missed leaks
// would let every suite pass unchecked.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A JPEG round trip loads Qt's JPEG plugin and with it libjpeg's thread-local block, the
    // block whose range the runtime once misread at exit.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    const bool decoded = QImage::fromData(bytes, "JPG").width() == 16;

    auto *leaked = new int[64] {};
    leaked[0] = decoded ? 1 : 0;
    std::printf("planted a leak of %zu bytes (jpeg %d)\n", 64 * sizeof(int), leaked[0]);
    leaked = nullptr;
    return 0;
}
