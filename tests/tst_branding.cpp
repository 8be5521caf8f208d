/*
 * Checks the committed branding files both at the byte level and through Qt's image readers. The
 * two JPEG pictures must decode at fixed sizes and be baseline-coded. The Windows icon must hold
 * seven 32-bit RGBA PNG images in a fixed order of sizes. When windres is configured, compiling
 * the resource script must yield an icon group IDI_ICON1 listing those seven sizes, with seven
 * PNG-coded icon images. The helpers in the anonymous namespace read files relative to
 * VOMU_SOURCE_DIR and pull little-endian fields out of byte arrays, and each test reads its files
 * afresh.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

// The branding files as committed: the pictures the window reads and the Windows icon.
class tst_Branding : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void iconImages_data();
    void iconImages();
    void iconResource();
};

namespace {

QString sourceFile(const QString &path)
{
    // VOMU_SOURCE_DIR is a string literal joined to "/" at compile time, so every path given is
    // relative to the source tree.
    return QStringLiteral(VOMU_SOURCE_DIR "/") + path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which the later size and format checks
    // then reject.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint16 word(const QByteArray &data, qsizetype at)
{
    // Two bytes at an offset, little-endian as ICO and .res headers store them; the caller keeps
    // at + 2 within the data.
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 dword(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// The eight bytes every PNG stream starts with, used to tell PNG-coded icon images from bitmap
// ones.
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// The start-of-frame marker of a JPEG file (0xc0 for baseline), 0 when none is found. Segments
// before the frame are skipped by their lengths.
int frameMarker(const QByteArray &jpeg)
{
    qsizetype at = 2; // after the start-of-image marker
    // Each segment starts with 0xff and a marker byte; the walk stops at the first byte that is
    // not 0xff or when fewer than four bytes remain for marker and length.
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xff) {
        const int marker = quint8(jpeg[at + 1]);
        // Start-of-frame markers are 0xc0 to 0xcf, less 0xc4 (Huffman tables), 0xc8 (reserved) and
        // 0xcc (arithmetic conditioning), which share that range.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return marker;
        // The big-endian length counts itself but not the two marker bytes, hence the 2: a segment
        // at 2 with length 16 puts the next marker at 20.
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return 0;
}

} // namespace

void tst_Branding::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("logo") << u"branding/vomu-logo.jpg"_s << QSize(1100, 600);
    QTest::newRow("banner") << u"branding/vomu-banner.jpg"_s << QSize(1640, 624);
}

void tst_Branding::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QImageReader reader(sourceFile(path));
    // The reader must recognise the file as JPEG before anything is decoded.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    // A baseline frame gives 0xc0; a progressive one would give 0xc2 and fail here.
    QCOMPARE(frameMarker(readAll(sourceFile(path))), 0xc0); // baseline, not progressive
}

void tst_Branding::iconImages_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    // The order in which the icon directory must list its images.
    const int sizes[] = { 16, 24, 32, 48, 64, 128, 256 };
    for (int index = 0; index < 7; ++index)
        QTest::addRow("%dpx", sizes[index]) << index << sizes[index];
}

void tst_Branding::iconImages()
{
    QFETCH(int, index);
    QFETCH(int, size);
    const QByteArray ico = readAll(sourceFile(u"branding/windows/vomu.ico"_s));
    // The 6-byte header and seven 16-byte directory entries must all be present before any field
    // is read.
    QVERIFY(ico.size() > 6 + 7 * 16);
    // The ICO header is a reserved zero word, the type and the image count.
    QCOMPARE(word(ico, 0), 0);
    QCOMPARE(word(ico, 2), 1); // icon, not cursor
    QCOMPARE(word(ico, 4), 7);

    // Directory entries follow the header at 16 bytes each: index 6, the 256 px image, starts at 6
    // + 96 = 102.
    const qsizetype entry = 6 + index * 16;
    // Width and height bytes hold 0 for 256 px.
    QCOMPARE(quint8(ico[entry]), quint8(size % 256));
    QCOMPARE(quint8(ico[entry + 1]), quint8(size % 256));
    QCOMPARE(word(ico, entry + 4), 1); // planes
    QCOMPARE(word(ico, entry + 6), 32); // bits per pixel
    const quint32 length = dword(ico, entry + 8);
    const quint32 offset = dword(ico, entry + 12);
    // Widened to 64 bits so that offset plus length cannot wrap before the bounds check.
    QVERIFY(qint64(offset) + length <= ico.size());

    const QByteArray png = ico.mid(offset, length);
    QVERIFY(png.startsWith(pngSignature));
    // The IHDR width sits at byte 16: eight signature bytes, then the chunk's 4-byte length and
    // 4-byte type.
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(size)); // IHDR width
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(size)); // IHDR height
    QCOMPARE(int(png[24]), 8); // bit depth
    QCOMPARE(int(png[25]), 6); // colour type: RGBA
    const QImage image = QImage::fromData(png, "PNG");
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
}

void tst_Branding::iconResource()
{
#ifndef VOMU_WINDRES
    QSKIP("no windres installed");
#else
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString res = work.filePath(u"vomu.res"_s);
    QProcess windres;
    // From another folder, so that the icon is found next to the script as the build finds it.
    windres.setWorkingDirectory(work.path());
    // The resource compiler runs the script through cpp and writes a binary .res file into the
    // temporary folder.
    windres.start(QStringLiteral(VOMU_WINDRES),
        { u"--preprocessor=cpp"_s, sourceFile(u"branding/windows/vomu.rc"_s), u"-O"_s, u"res"_s,
            u"-o"_s, res });
    QVERIFY(windres.waitForFinished());
    QVERIFY2(windres.exitCode() == 0, windres.readAllStandardError().constData());

    // A .res file is a run of entries: sizes, type, name, fixed fields, then the data.
    const QByteArray data = readAll(res);
    QByteArray group;
    int pngImages = 0;
    // Each entry starts with its data size and header size, then a type and a name, each either
    // 0xffff plus a numeric id or a zero-terminated UTF-16 string.
    for (qsizetype at = 0; at + 8 <= data.size();) {
        const quint32 dataSize = dword(data, at);
        const quint32 headerSize = dword(data, at + 4);
        qsizetype field = at + 8;
        const auto idOrName = [&](QString &name) {
            if (word(data, field) == 0xffff) {
                name = QString::number(word(data, field + 2));
                field += 4;
                return;
            }
            const auto *chars = reinterpret_cast<const char16_t *>(data.constData() + field);
            name = QString::fromUtf16(chars);
            field += (name.size() + 1) * 2;
        };
        QString type;
        QString name;
        idOrName(type);
        idOrName(name);
        // The data starts headerSize bytes into the entry and runs for dataSize bytes.
        const QByteArray body = data.mid(at + headerSize, dataSize);
        // Type 14 is an icon group and type 3 a single icon image, as Windows resource types
        // number them.
        if (type == u"14"_s && name == u"IDI_ICON1"_s)
            group = body;
        if (type == u"3"_s && body.startsWith(pngSignature))
            ++pngImages;
        // Entries start on 4-byte boundaries: at 0, a header of 32 and data of 1150 end at 1182,
        // so the next entry begins at 1184.
        at = (at + headerSize + dataSize + 3) & ~qsizetype(3);
    }
    QVERIFY2(!group.isEmpty(), "no icon group IDI_ICON1");
    // The group data holds the image count at offset 4, then 14-byte entries from offset 6 whose
    // first byte is the width.
    QCOMPARE(word(group, 4), 7);
    QList<int> sizes;
    for (int i = 0; i < 7; ++i)
        sizes.append(quint8(group[6 + i * 14]) ? quint8(group[6 + i * 14]) : 256);
    QCOMPARE(sizes, QList<int>({ 16, 24, 32, 48, 64, 128, 256 }));
    QCOMPARE(pngImages, 7);
#endif
}

QTEST_GUILESS_MAIN(tst_Branding)
#include "tst_branding.moc"
