// minizip, loaded with the first NF-e .zip file read.
#include "core/LazyLibrary.h"

#include <minizip/unzip.h>

namespace {
// The library object is built on the first call of minizip(), which in this file only the wrappers
// below make; its text says in Portuguese what needs it.
LazyLibrary& minizip()
{
    static LazyLibrary library("minizip", 1, "ler arquivos .zip de NF-e");
    return library;
}
} // namespace

// Each wrapper names the library, return type, symbol, parameter list and the names passed on,
// matching the declarations of minizip/unzip.h.
QUELVARIS_LAZY_FUNCTION(minizip(), unzFile, unzOpen64, (const void* path), (path))
QUELVARIS_LAZY_FUNCTION(minizip(), int, unzClose, (unzFile file), (file))
QUELVARIS_LAZY_FUNCTION(minizip(), int, unzGoToFirstFile, (unzFile file), (file))
QUELVARIS_LAZY_FUNCTION(minizip(), int, unzGoToNextFile, (unzFile file), (file))
QUELVARIS_LAZY_FUNCTION(minizip(), int, unzGetCurrentFileInfo64,
                        (unzFile file, unz_file_info64* info, char* fileName, uLong fileNameSize, void* extra,
                         uLong extraSize, char* comment, uLong commentSize),
                        (file, info, fileName, fileNameSize, extra, extraSize, comment, commentSize))
QUELVARIS_LAZY_FUNCTION(minizip(), int, unzOpenCurrentFile, (unzFile file), (file))
QUELVARIS_LAZY_FUNCTION(minizip(), int, unzCloseCurrentFile, (unzFile file), (file))
QUELVARIS_LAZY_FUNCTION(minizip(), int, unzReadCurrentFile, (unzFile file, voidp buffer, unsigned length),
                        (file, buffer, length))
