#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files that another system reads are written whole or not at all: the bytes go to a side file that
// takes the target's name only when complete, so a failure never leaves half a file behind.
namespace WholeFile {

// Writes bytes as the whole file at path, replacing the file there. Throws AppError "Não foi
// possível gravar o arquivo <path>: <reason>" (or "Não há espaço em disco para gravar o arquivo
// <path>.") when it cannot, and leaves the file there as it was.
void write(const QString& path, const QByteArray& bytes);

// A file written in pieces under a side name, for files too large to hold: the bytes gather in
// buffer() and go out a chunk at a time, so memory stays the same whatever the file's size. Nothing
// of it shows under its final name until putInPlace() gives it that name (a caller whose work
// commits elsewhere, as a remittance in the store, renames only after that commit). Errors name
// the final file; on any failure, or when it goes before finish(), the side file is removed.
class Writer
{
public:
    Writer(const QString& sidePath, const QString& finalPath);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    QByteArray& buffer() { return m_buffer; }
    // Writes the buffer out once it holds a chunk.
    void maybeFlush()
    {
        if (m_buffer.size() >= kChunk)
            flush();
    }
    // Writes the rest and waits until the whole file is on disk.
    void finish();

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    void flush();
    [[noreturn]] void fail(bool noSpace = false, int error = 0);

    QFile m_file;
    QString m_finalPath;
    QByteArray m_buffer;
    bool m_done = false;
};

// A free name beside path, on the same disk, for a side file that takes path's name when complete.
// Throws AppError when the folder refuses a new file.
QString freeSideName(const QString& path);

// Gives the finished side file the name path, replacing a file of that name, and puts the new name
// on disk too. False when the file system refuses; the side file is then left as it was.
bool putInPlace(const QString& sidePath, const QString& path);

// Gives the complete file at from the name to, only if no file has that name: the check and the
// rename are one step, so a file another program put there meanwhile is never replaced. (QFile::rename
// checks first and, when the rename then fails, copies over the target, truncating it.) False when
// the name is taken or the file system refuses; from is left as it was.
bool placeNew(const QString& from, const QString& to);

} // namespace WholeFile
