#include "nfe/NfeSources.h"

#include "nfe/NfeReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <minizip/unzip.h>

namespace NfeSources {

namespace {

bool hasSuffix(const QString& name, const char* suffix)
{
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// Reads at most limit + 1 bytes: one more than the limit tells that there is more.
QByteArray readCapped(QIODevice& device, qint64 limit)
{
    QByteArray bytes;
    char buffer[64 * 1024];
    while (bytes.size() <= limit) {
        const qint64 n = device.read(buffer, qMin<qint64>(sizeof buffer, limit + 1 - bytes.size()));
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// The same for the member open in zip; false when inflating failed (damaged, or a password).
bool readMemberCapped(unzFile zip, qint64 limit, QByteArray& bytes)
{
    char buffer[64 * 1024];
    while (bytes.size() <= limit) {
        const int n =
            unzReadCurrentFile(zip, buffer, unsigned(qMin<qint64>(sizeof buffer, limit + 1 - bytes.size())));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return true;
}

// The zip is read with the system's minizip, the library the spreadsheet export links too: a second
// copy of its functions in the same program (as a Qt wrapper bundles) would take the other's calls.
void readZip(const QString& path, const std::function<void(const Item&)>& each)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QString unreadable =
        QStringLiteral("Não foi possível ler do .zip (protegido por senha ou danificado)");
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        each({shown, {}, QStringLiteral("Arquivo .zip danificado ou ilegível")});
        return;
    }
    int status = unzGoToFirstFile(zip);
    for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char rawName[1024];
        if (unzGetCurrentFileInfo64(zip, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) != UNZ_OK) {
            status = UNZ_BADZIPFILE;
            break;
        }
        const qsizetype length = qsizetype(qMin<uLong>(info.size_filename, sizeof rawName));
        // Bit 11 marks a UTF-8 name; older tools wrote their code page, of which ASCII is common.
        const QString memberName =
            (info.flag & 0x800) ? QString::fromUtf8(rawName, length) : QString::fromLatin1(rawName, length);
        const QString name = shown + QLatin1Char(':') + memberName;
        if (memberName.endsWith(QLatin1Char('/')))
            continue; // a folder entry
        if (isUnsafeMemberName(memberName) || info.size_filename >= sizeof rawName) {
            each({name, {}, QStringLiteral("Caminho inseguro dentro do .zip: não lido")});
            continue;
        }
        if (hasSuffix(memberName, ".zip")) {
            each({name, {}, QStringLiteral("Arquivo .zip dentro de .zip: não lido")});
            continue;
        }
        if (!hasSuffix(memberName, ".xml"))
            continue; // the DANFE PDFs and notes accountants put beside the XML files
        if (info.uncompressed_size > quint64(NfeReader::kMaxBytes)) {
            each({name, {}, NfeReader::tooLargeReason()});
            continue;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            each({name, {}, unreadable});
            continue;
        }
        // The size in the directory may lie: the inflating stops one byte past the limit.
        Item item{name, {}, {}};
        const bool read = readMemberCapped(zip, NfeReader::kMaxBytes, item.bytes);
        // Closing checks the member's CRC when it was read to its end.
        const bool whole = unzCloseCurrentFile(zip) == UNZ_OK;
        if (item.bytes.size() > NfeReader::kMaxBytes)
            item = {name, {}, NfeReader::tooLargeReason()};
        else if (!read || !whole)
            item = {name, {}, unreadable};
        each(item);
    }
    unzClose(zip);
    if (status != UNZ_END_OF_LIST_OF_FILE)
        each({shown, {}, QStringLiteral("Arquivo .zip danificado ou ilegível")});
}

void readFile(const QString& path, const std::function<void(const Item&)>& each)
{
    if (hasSuffix(path, ".zip")) {
        readZip(path, each);
        return;
    }
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (file.size() > NfeReader::kMaxBytes) {
        each({shown, {}, NfeReader::tooLargeReason()});
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        each({shown, {}, QStringLiteral("Não foi possível ler o arquivo: %1").arg(file.errorString())});
        return;
    }
    Item item{shown, readCapped(file, NfeReader::kMaxBytes), {}};
    if (item.bytes.size() > NfeReader::kMaxBytes)
        item = {shown, {}, NfeReader::tooLargeReason()};
    each(item);
}

} // namespace

bool isUnsafeMemberName(const QString& name)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        drive.match(name).hasMatch())
        return true;
    const QStringList parts =
        QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

void read(const QStringList& paths, const std::function<void(const Item&)>& each)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Links are not followed: a link back to a parent folder would never end. Without
            // QDir::CaseSensitive the filters take ".XML" too.
            QStringList files;
            QDirIterator it(path, {QStringLiteral("*.xml"), QStringLiteral("*.zip")},
                            QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            std::sort(files.begin(), files.end());
            for (const QString& file : std::as_const(files))
                readFile(file, each);
        } else if (info.exists()) {
            readFile(path, each);
        } else {
            each({QDir::toNativeSeparators(path), {}, QStringLiteral("Arquivo ou pasta não encontrado")});
        }
    }
}

} // namespace NfeSources
