#pragma once

#include <QtGlobal>

// The little-endian integers the Office 97-2003 formats store everywhere, read from any address.
inline quint32 le16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}
inline quint32 le32(const uchar* p)
{
    return le16(p) | le16(p + 2) << 16;
}
