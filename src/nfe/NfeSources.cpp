#include "nfe/NfeSources.h"

#include "nfe/NfeReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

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

void readZip(const QString& path, const std::function<void(const Item&)>& each)
{
    const QString shown = QDir::toNativeSeparators(path);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        each({shown, {}, QStringLiteral("Arquivo .zip danificado ou ilegível")});
        return;
    }
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            each({shown, {}, QStringLiteral("Arquivo .zip danificado ou ilegível")});
            return;
        }
        const QString name = shown + QLatin1Char(':') + info.name;
        if (info.name.endsWith(QLatin1Char('/')))
            continue; // a folder entry
        if (isUnsafeMemberName(info.name)) {
            each({name, {}, QStringLiteral("Caminho inseguro dentro do .zip: não lido")});
            continue;
        }
        if (hasSuffix(info.name, ".zip")) {
            each({name, {}, QStringLiteral("Arquivo .zip dentro de .zip: não lido")});
            continue;
        }
        if (!hasSuffix(info.name, ".xml"))
            continue; // the DANFE PDFs and notes accountants put beside the XML files
        if (info.uncompressedSize > quint64(NfeReader::kMaxBytes)) {
            each({name, {}, NfeReader::tooLargeReason()});
            continue;
        }
        QuaZipFile member(&zip);
        if (!member.open(QIODevice::ReadOnly)) {
            each({name,
                  {},
                  QStringLiteral("Não foi possível ler do .zip (protegido por senha ou danificado)")});
            continue;
        }
        // The size in the directory may lie: the inflating stops one byte past the limit.
        Item item{name, readCapped(member, NfeReader::kMaxBytes), {}};
        const bool damaged = member.getZipError() != UNZ_OK;
        member.close();
        if (item.bytes.size() > NfeReader::kMaxBytes)
            item = {name, {}, NfeReader::tooLargeReason()};
        else if (damaged || member.getZipError() != UNZ_OK)
            item = {
                name, {}, QStringLiteral("Não foi possível ler do .zip (protegido por senha ou danificado)")};
        each(item);
    }
    if (zip.getZipError() != UNZ_OK)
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
