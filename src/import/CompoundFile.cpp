#include "import/CompoundFile.h"

#include "import/LittleEndian.h"

#include <QVector>

using CompoundFile::Malformed;

QByteArray CompoundFile::stream(const QByteArray& file, const QString& name)
{
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    auto u32 = [&](qsizetype at) {
        if (at < 0 || at + 4 > file.size())
            throw Malformed();
        return le32(bytes + at);
    };
    if (!file.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) || file.size() < 512)
        throw Malformed();
    const quint32 shift = le16(bytes + 0x1E);
    const quint32 miniShift = le16(bytes + 0x20);
    if ((shift != 9 && shift != 12) || miniShift >= shift)
        throw Malformed();
    const qsizetype sectorSize = qsizetype(1) << shift;
    const qsizetype sectorCount = file.size() / sectorSize; // the header is one sector too

    auto sectorAt = [&](quint32 s) {
        if (qsizetype(s) + 2 > sectorCount) // sector s is the (s + 2)th of the file
            throw Malformed();
        return (qsizetype(s) + 1) * sectorSize;
    };

    // The FAT: its sectors are listed in the header and then in a chain of DIFAT sectors.
    const quint32 fatSectors = u32(0x2C);
    if (fatSectors > quint32(sectorCount))
        throw Malformed();
    QVector<quint32> fatList;
    for (qsizetype i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
        fatList << u32(0x4C + 4 * i);
    for (quint32 d = u32(0x44), guard = 0; quint32(fatList.size()) < fatSectors;
         d = u32(sectorAt(d) + sectorSize - 4)) {
        if (++guard > sectorCount)
            throw Malformed();
        const qsizetype difat = sectorAt(d);
        for (qsizetype i = 0; i < sectorSize / 4 - 1 && quint32(fatList.size()) < fatSectors; ++i)
            fatList << u32(difat + 4 * i);
    }
    QVector<quint32> fat;
    fat.reserve(fatList.size() * sectorSize / 4);
    for (quint32 s : fatList) {
        const qsizetype at = sectorAt(s);
        for (qsizetype i = 0; i < sectorSize / 4; ++i)
            fat << le32(bytes + at + 4 * i);
    }

    // A chain visits each of its sectors once, so one longer than the sectors there are loops;
    // stopping there keeps what a looping chain gathers within the file's size.
    auto chain = [](quint32 start, const QVector<quint32>& table, qsizetype size, qsizetype sectors,
                    auto&& piece) {
        QByteArray out;
        if (size > 0) // callers bound size by the file's own
            out.reserve(size);
        for (qsizetype s = start, guard = 0; s != 0xFFFFFFFE; s = table.at(s)) {
            if (s >= table.size() || ++guard > sectors)
                throw Malformed();
            piece(out, s);
        }
        return out;
    };
    auto bigChain = [&](quint32 start, qsizetype size = 0) {
        return chain(start, fat, size, sectorCount, [&](QByteArray& out, quint32 s) {
            out.append(file.constData() + sectorAt(s), sectorSize);
        });
    };

    const QByteArray directory = bigChain(u32(0x30));
    const auto* dir = reinterpret_cast<const uchar*>(directory.constData());
    if (directory.size() < 128)
        throw Malformed();
    for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
        // The name in UTF-16 with its terminating zero counted; entry type 2 is a stream.
        const qsizetype nameBytes = qsizetype(le16(dir + at + 0x40));
        if (nameBytes != 2 * (name.size() + 1) || dir[at + 0x42] != 2)
            continue;
        QString entryName;
        for (qsizetype i = 0; i < name.size(); ++i)
            entryName += QChar(char16_t(le16(dir + at + 2 * i)));
        if (entryName != name)
            continue;
        const quint32 start = le32(dir + at + 0x74);
        const qsizetype size = qsizetype(le32(dir + at + 0x78));
        // The directory may claim any size: nothing is set aside for more than the file holds.
        if (size > file.size())
            throw Malformed();
        QByteArray stream;
        if (size < qsizetype(u32(0x38))) {                            // small streams live in the mini stream
            const QByteArray miniStream = bigChain(le32(dir + 0x74)); // the root entry's stream
            const QByteArray miniFatBytes = bigChain(u32(0x3C));
            QVector<quint32> miniFat;
            for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat << le32(reinterpret_cast<const uchar*>(miniFatBytes.constData()) + i);
            const qsizetype miniSize = qsizetype(1) << miniShift;
            stream =
                chain(start, miniFat, size, miniStream.size() / miniSize, [&](QByteArray& out, quint32 s) {
                    if ((qsizetype(s) + 1) * miniSize > miniStream.size())
                        throw Malformed();
                    out.append(miniStream.constData() + qsizetype(s) * miniSize, miniSize);
                });
        } else {
            stream = bigChain(start, size);
        }
        if (stream.size() < size)
            throw Malformed();
        stream.truncate(size);
        return stream;
    }
    throw Malformed();
}
