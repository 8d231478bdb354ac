#pragma once

#include <QByteArray>
#include <QString>

// A compound file (OLE2, the Compound File Binary format): the container of Office 97-2003
// documents, a small file system of streams kept in sectors chained through a FAT.
namespace CompoundFile {

// Thrown for anything that is not a well-formed compound file, or lacks the stream asked for.
struct Malformed
{};

// The bytes of the stream called name (at most 31 characters), gathered from its sectors, or from
// the mini stream for a small one.
QByteArray stream(const QByteArray& file, const QString& name);

} // namespace CompoundFile
