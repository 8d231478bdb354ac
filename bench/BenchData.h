#pragma once

#include <QString>

// Made-up data the bench programs share.
namespace BenchData {

// A CPF with its two check digits, one per n.
inline QString cpf(int n)
{
    int d[11];
    for (int i = 8; i >= 0; --i, n /= 10)
        d[i] = n % 10;
    for (int k = 9; k <= 10; ++k) {
        int sum = 0;
        for (int i = 0; i < k; ++i)
            sum += d[i] * (k + 1 - i);
        const int r = sum * 10 % 11;
        d[k] = r == 10 ? 0 : r;
    }
    QString out;
    for (int v : d)
        out += QChar(u'0' + v);
    return out;
}

} // namespace BenchData
