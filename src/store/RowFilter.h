#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

// A dataset row filter such as "STATUS = 'A'OR STATUS = 'I'": comparisons of a column with a
// literal (= <> < > <= >=), AND, OR, NOT and brackets. Comparisons are on text, as the store keeps it.
class RowFilter
{
public:
    struct Node;
    // Parses text against the column names (any case); throws AppError on a syntax error or an
    // unknown column.
    RowFilter(const QString& text, const QStringList& columns);
    ~RowFilter();
    bool matches(const std::function<QString(int)>& valueOf) const;

private:
    std::unique_ptr<Node> m_root;
};
