#pragma once

#include <QByteArray>

// The remittance files are written value by value into one buffer; a writer asks for room once per
// value and writes through a pointer instead of appending piece by piece.
namespace OutputBuffer {

// Room for n more bytes at the end of out: answers where they start. A writer that uses less cuts
// out back to what it wrote.
inline char* extend(QByteArray& out, qsizetype n)
{
    const qsizetype at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

} // namespace OutputBuffer
