/*
 * Filters and sorts the rows of a flat source model for a grid's search, as a proxy read off
 * per-source-row arrays: the sort order, the search result and each row's shown position. Each
 * row's displayed columns are folded once into one block, in idle steps after a rebuild or all at
 * once when a search needs them. A search tests rows against every typed word with byte searches.
 * A sort orders every row once, and the shown list is then read off that order. Source resets and
 * data changes keep these arrays in step, with one row able to stay shown through them.
 */
#include "gui/SearchSortModel.h"

#include "core/AppError.h"
#include "core/Locale.h"

#include <QCollator>
#include <QTimer>
#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace {

// Ends each column's folded text within a row's text, so columns stay apart in the block.
constexpr char kColumnEnd = '\x1f';
// Opens the part of a row's text that holds the bare digits of its punctuated columns.
constexpr char kDigitsStart = '\x1e';
// The key of a value that cannot be read; as the least qint64 it sorts first ascending and last
// descending.
constexpr qint64 kNoValue = std::numeric_limits<qint64>::min();

// Latin letters with their accents dropped and in lower case; the letters Portuguese and its
// neighbours write all fall in this range, so they are looked up instead of decomposed each time.
constexpr char16_t kTableEnd = 0x0250;

// Follows canonical decompositions by their first character until none is left, so a letter with
// stacked accents still ends at its base letter: 'Ç' gives 'C', then 'c'.
QChar baseLetter(QChar c)
{
    while (c.decompositionTag() == QChar::Canonical) {
        const QString d = c.decomposition();
        if (d.isEmpty())
            break;
        c = d.at(0);
    }
    return c.toLower();
}

const std::array<char16_t, kTableEnd>& foldTable()
{
    // Built on the first call and shared after; as a function-local static it is built only once,
    // even across threads.
    static const std::array<char16_t, kTableEnd> table = [] {
        std::array<char16_t, kTableEnd> t{};
        for (char16_t u = 0; u < kTableEnd; ++u)
            t[u] = baseLetter(QChar(u)).unicode();
        return t;
    }();
    return table;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "dd/mm/yyyy" as yyyymmdd; anything else sorts first.
qint64 dateKey(const QString& t)
{
    // Only exactly ten characters with slashes at the third and sixth places are read; any
    // non-digit elsewhere also gives no value.
    if (t.size() != 10 || t.at(2) != u'/' || t.at(5) != u'/')
        return kNoValue;
    qint64 v = 0;
    // Year digits first, then month, then day, so "ab/cd/efgh" becomes the number efghcdab and
    // numeric order follows the calendar.
    for (const int i : {6, 7, 8, 9, 3, 4, 0, 1}) {
        if (!isDigit(t.at(i)))
            return kNoValue;
        v = v * 10 + (t.at(i).unicode() - u'0');
    }
    return v;
}

qint64 amountKey(const QString& t)
{
    // Blank cells and texts the amount parser rejects both get no value, so they sort together at
    // one end.
    if (t.trimmed().isEmpty())
        return kNoValue;
    try {
        return Locale::parseDisplayAmount(t);
    } catch (const ConversionError&) {
        return kNoValue;
    }
}

qint64 codeKey(const QString& t)
{
    bool ok = false;
    // Text that is not a whole integer after trimming, an empty cell included, gives no value.
    const qint64 v = t.trimmed().toLongLong(&ok);
    return ok ? v : kNoValue;
}

// A document number by its digits and letters, leading zeros aside and right-aligned, so that
// numbers of digits sort as numbers and a CPF before a CNPJ.
QString documentKey(const QString& t)
{
    QString k;
    // Zeros are skipped only before the first kept character: "00.12-A" keeps "12A", while "1.002"
    // keeps "1002".
    for (const QChar c : t)
        if (c.isLetterOrNumber() && (!k.isEmpty() || c != u'0'))
            k += c.toUpper();
    // Padded on the left with spaces to 20 characters; longer keys are left as they are. "12A"
    // becomes 17 spaces then "12A".
    return QString(20 - std::min<qsizetype>(20, k.size()), u' ') + k;
}

} // namespace

SearchSortModel::SearchSortModel(QObject* parent) : QAbstractProxyModel(parent)
{}

void SearchSortModel::setSourceModel(QAbstractItemModel* source)
{
    // The reset begins before the source is swapped, so views let go of the old rows first.
    beginResetModel();
    // Drops every connection from the old source to this model, so its signals no longer reach
    // here.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &SearchSortModel::sourceAboutToReset);
        connect(source, &QAbstractItemModel::modelReset, this, &SearchSortModel::sourceReset);
        connect(source, &QAbstractItemModel::dataChanged, this, &SearchSortModel::sourceDataChanged);
        // The grids' models change only by resets; anything else is taken as one, after the fact.
        const auto redo = [this] {
            beginResetModel();
            rebuild();
            endResetModel();
            Q_EMIT shownChanged();
        };
        connect(source, &QAbstractItemModel::rowsInserted, this, redo);
        connect(source, &QAbstractItemModel::rowsRemoved, this, redo);
        connect(source, &QAbstractItemModel::rowsMoved, this, redo);
        connect(source, &QAbstractItemModel::columnsInserted, this, redo);
        connect(source, &QAbstractItemModel::columnsRemoved, this, redo);
        connect(source, &QAbstractItemModel::layoutChanged, this, redo);
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    rebuild();
    endResetModel();
    Q_EMIT shownChanged();
}

void SearchSortModel::setColumnKind(int column, Export::Kind kind)
{
    if (column < 0)
        return;
    // Grows the list with Text for any columns in between; a negative column is ignored.
    if (m_kinds.size() <= column)
        m_kinds.resize(column + 1, Export::Kind::Text);
    m_kinds[column] = kind;
}

Export::Kind SearchSortModel::columnKind(int column) const
{
    return column >= 0 && column < m_kinds.size() ? m_kinds.at(column) : Export::Kind::Text;
}

QByteArray SearchSortModel::fold(QStringView text)
{
    const auto& table = foldTable();
    // One output unit per input unit, so the folded text keeps the input's length until it is
    // turned into UTF-8.
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // Units below the table's end are looked up; a surrogate half is kept as it is, since a
        // lone half has no decomposition; anything else is folded on the spot.
        out[i] = u < kTableEnd ? QChar(table[u]) : (QChar::isSurrogate(u) ? QChar(u) : baseLetter(QChar(u)));
    }
    return folded.toUtf8();
}

QList<QByteArray> SearchSortModel::searchWords(const QString& text)
{
    QList<QByteArray> words;
    // Words are parted by any run of white space. A word with a letter anywhere is folded whole,
    // so "1a" stays "1a"; one with no digit, such as "-", is folded too.
    for (const QString& word : text.simplified().split(u' ', Qt::SkipEmptyParts)) {
        bool digits = false;
        bool onlyDigitsAndMarks = true;
        QByteArray bare;
        for (const QChar c : word) {
            if (isDigit(c)) {
                digits = true;
                bare += char(c.unicode());
            } else if (c.isLetterOrNumber()) {
                onlyDigitsAndMarks = false;
                break;
            }
        }
        const QByteArray w = digits && onlyDigitsAndMarks ? bare : fold(word);
        // A repeated word would only repeat the same test, so each is kept once.
        if (!words.contains(w))
            words.append(w);
    }
    return words;
}

QByteArray SearchSortModel::rowText(const QStringList& columns)
{
    QByteArray text;
    QByteArray digits;
    for (const QString& column : columns) {
        // Each column's own text comes first, so a punctuated word such as "1a-2" is found as
        // shown.
        text += fold(column);
        text += kColumnEnd;
        // Only columns where punctuation parts the digits need their digits apart.
        QByteArray bare;
        bool parted = false;
        // A column is parted when a non-digit follows a digit: "12.345" is, "ab12" is not, since
        // its digits already stand together in the folded text.
        for (const QChar c : column) {
            if (isDigit(c))
                bare += char(c.unicode());
            else if (!bare.isEmpty())
                parted = true;
        }
        if (parted) {
            digits += bare;
            digits += kColumnEnd;
        }
    }
    // Columns "Ana" and "12.345" give "ana", column end, "12.345", column end, then the digits
    // start, "12345" and a column end.
    if (!digits.isEmpty()) {
        text += kDigitsStart;
        text += digits;
    }
    return text;
}

QByteArray SearchSortModel::textOf(int sourceRow) const
{
    QStringList columns;
    const int n = sourceModel()->columnCount();
    columns.reserve(n);
    for (int c = 0; c < n; ++c)
        columns.append(sourceModel()->index(sourceRow, c).data(Qt::DisplayRole).toString());
    return rowText(columns);
}

QByteArrayView SearchSortModel::storedText(int sourceRow) const
{
    // A row changed after it was folded is read from its own copy; any other row from its slice of
    // the block, which needs the row already folded.
    if (const auto changed = m_changed.find(sourceRow); changed != m_changed.end())
        return changed->second;
    const int start = m_starts[sourceRow];
    return QByteArrayView(m_texts.constData() + start, m_starts[sourceRow + 1] - start);
}

void SearchSortModel::ensureTexts()
{
    if (m_starts.empty())
        m_starts.push_back(0);
    // m_starts holds one more entry than the rows folded, so folding resumes at the first row not
    // yet folded, wherever the idle steps stopped.
    for (int r = int(m_starts.size()) - 1; r < m_sourceRows; ++r) {
        m_texts += textOf(r);
        m_starts.push_back(int(m_texts.size()));
    }
}

void SearchSortModel::buildSomeTexts(int generation)
{
    // A rebuild raises the generation, so steps scheduled for an older list stop here; they also
    // stop once every row is folded.
    if (generation != m_buildGeneration || textsBuilt())
        return;
    // Small steps: each one holds the window up for a few milliseconds only.
    constexpr int kRowsPerStep = 500;
    if (m_starts.empty())
        m_starts.push_back(0);
    // With 1200 rows this folds 500, 500 and then 200 rows, one step for each pass of the event
    // loop.
    const int end = std::min(m_sourceRows, int(m_starts.size()) - 1 + kRowsPerStep);
    for (int r = int(m_starts.size()) - 1; r < end; ++r) {
        m_texts += textOf(r);
        m_starts.push_back(int(m_texts.size()));
    }
    if (!textsBuilt())
        QTimer::singleShot(0, this, [this, generation] { buildSomeTexts(generation); });
}

bool SearchSortModel::matches(int sourceRow) const
{
    const QByteArrayView text = storedText(sourceRow);
    for (const QByteArray& w : m_words)
        if (!text.contains(w))
            return false;
    return true;
}

// The longest word is looked for through the whole block at once; each row it is found in is then
// tested for the other words.
void SearchSortModel::searchAll()
{
    // The block is scanned whole, so every row must be folded first.
    ensureTexts();
    std::fill(m_match.begin(), m_match.end(), 0);
    const QByteArray& scan =
        *std::max_element(m_words.begin(), m_words.end(),
                          [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); });
    const QByteArrayView all(m_texts);
    qsizetype from = 0;
    while (from < all.size()) {
        const qsizetype at = all.indexOf(scan, from);
        if (at < 0)
            break;
        // The row holding a hit is the last one starting at or before it: with starts 0, 10 and
        // 25, a hit at 12 is in row 1.
        const int row =
            int(std::upper_bound(m_starts.begin(), m_starts.end(), int(at)) - m_starts.begin()) - 1;
        // Rows held apart are skipped here, since the block still holds their old text; they are
        // judged by their new text below.
        if (!m_changed.count(row) && matches(row))
            m_match[row] = 1;
        // The scan resumes at the next row's start, so each row is tested once however often the
        // word appears in it.
        from = m_starts[row + 1];
    }
    for (const auto& [row, text] : m_changed)
        m_match[row] = matches(row) ? 1 : 0;
}

void SearchSortModel::applySearch(bool narrowing)
{
    m_match.resize(m_sourceRows);
    // An empty search shows every row, so searchAll is reached only with at least one word.
    if (m_words.isEmpty()) {
        std::fill(m_match.begin(), m_match.end(), 1);
        return;
    }
    if (!narrowing) {
        searchAll();
        return;
    }
    // Narrowing tests only rows found before; the rest stay hidden without being read.
    for (int r = 0; r < m_sourceRows; ++r)
        if (m_match[r])
            m_match[r] = matches(r) ? 1 : 0;
}

void SearchSortModel::computeOrder()
{
    m_order.resize(m_sourceRows);
    std::iota(m_order.begin(), m_order.end(), 0);
    // With no sort column, or one the source no longer has, the rows keep the source's order.
    if (m_sortColumn < 0 || !sourceModel() || m_sortColumn >= sourceModel()->columnCount())
        return;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const auto textAt = [this](int r) {
        return sourceModel()->index(r, m_sortColumn).data(Qt::DisplayRole).toString();
    };
    // Ties keep the rows' own order, either way.
    const auto sortBy = [&](auto compare) {
        std::sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            const int c = compare(a, b);
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return a < b;
        });
    };
    const Export::Kind kind = columnKind(m_sortColumn);
    // A column with no text but a check state, judged by its first row, sorts by check state as a
    // number.
    const bool ticks = m_sourceRows > 0 &&
                       !sourceModel()->index(0, m_sortColumn).data(Qt::DisplayRole).isValid() &&
                       sourceModel()->index(0, m_sortColumn).data(Qt::CheckStateRole).isValid();
    if (ticks || kind == Export::Kind::Date || kind == Export::Kind::Amount || kind == Export::Kind::Code) {
        // Keys are worked out once per row, so the sort's comparisons never go back to the source
        // model.
        std::vector<qint64> keys(m_sourceRows);
        for (int r = 0; r < m_sourceRows; ++r) {
            if (ticks)
                keys[r] = sourceModel()->index(r, m_sortColumn).data(Qt::CheckStateRole).toInt();
            else if (kind == Export::Kind::Date)
                keys[r] = dateKey(textAt(r));
            else if (kind == Export::Kind::Amount)
                keys[r] = amountKey(textAt(r));
            else
                keys[r] = codeKey(textAt(r));
        }
        sortBy([&keys](int a, int b) { return keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0); });
    } else if (kind == Export::Kind::Document) {
        std::vector<QString> keys(m_sourceRows);
        for (int r = 0; r < m_sourceRows; ++r)
            keys[r] = documentKey(textAt(r));
        sortBy([&keys](int a, int b) { return keys[a].compare(keys[b]); });
    } else {
        // Names compare by Brazilian Portuguese collation keys rather than by character codes.
        QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
        std::vector<QCollatorSortKey> keys;
        keys.reserve(m_sourceRows);
        for (int r = 0; r < m_sourceRows; ++r)
            keys.push_back(collator.sortKey(textAt(r)));
        sortBy([&keys](int a, int b) { return keys[a].compare(keys[b]); });
    }
}

void SearchSortModel::fillShown()
{
    m_shown.clear();
    m_position.assign(m_sourceRows, -1);
    // Walking the sort order gives the shown rows already sorted.
    for (const int r : m_order) {
        // The kept row is shown even when the search does not find it.
        if (m_match[r] || r == m_kept) {
            m_position[r] = int(m_shown.size());
            m_shown.append(r);
        }
    }
}

void SearchSortModel::rebuild()
{
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    // The quick path needs the same row count, every row already folded, both callbacks set and
    // the second one saying only the kept row changed.
    if (rows == m_sourceRows && textsBuilt() && keptRow && onlyKeptRowChanged && onlyKeptRowChanged()) {
        const int kept = keptRow();
        if (kept >= 0 && kept < rows) {
            // Only the kept row is folded again; the other rows keep their texts, matches and
            // places, and the order is not worked out again, so the kept row keeps its place even
            // if its sort key changed.
            m_changed[kept] = textOf(kept);
            // Under an empty search every row is shown anyway, so no row is pinned.
            m_kept = m_words.isEmpty() ? -1 : kept;
            if (!m_words.isEmpty())
                m_match[kept] = matches(kept) ? 1 : 0;
            fillShown();
            return;
        }
    }
    m_sourceRows = rows;
    // Otherwise every folded text is dropped and folding starts over in idle steps under a new
    // generation.
    m_texts.clear();
    m_starts.clear();
    m_changed.clear();
    const int generation = ++m_buildGeneration;
    if (m_sourceRows > 0)
        QTimer::singleShot(0, this, [this, generation] { buildSomeTexts(generation); });
    // A row is pinned only while a search is set, and only if it still lies within the source.
    m_kept = keptRow && !m_words.isEmpty() ? keptRow() : -1;
    if (m_kept >= m_sourceRows)
        m_kept = -1;
    computeOrder();
    // With a search set this folds every remaining row at once, through searchAll.
    applySearch(false);
    fillShown();
}

void SearchSortModel::sourceAboutToReset()
{
    // Paired with sourceReset, which rebuilds and ends the reset the source began.
    beginResetModel();
}

void SearchSortModel::sourceReset()
{
    rebuild();
    endResetModel();
    Q_EMIT shownChanged();
}

void SearchSortModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    for (int r = topLeft.row(); r <= bottomRight.row() && r < m_sourceRows; ++r) {
        // Only rows already folded need their new text held apart; rows not yet folded will be
        // folded from their current data.
        if (r < int(m_starts.size()) - 1)
            m_changed[r] = textOf(r);
        if (!m_words.isEmpty()) {
            // A changed row that is shown stays shown until the search changes; the next search
            // judges it by what it holds now.
            const bool wasShown = m_position[r] >= 0;
            // matches reads rows from the block, so every row must be folded first.
            ensureTexts();
            m_match[r] = matches(r) ? 1 : 0;
            // The shown list is not rebuilt here, so a hidden row that now matches appears only at
            // the next search, sort or reset; only one row is held, a later one replacing an
            // earlier.
            if (wasShown && !m_match[r])
                m_kept = r;
        }
        const int shown = m_position[r];
        // Hidden rows report nothing; a shown one is reported at its own row with the source's
        // column range and roles.
        if (shown >= 0)
            Q_EMIT dataChanged(index(shown, topLeft.column()), index(shown, bottomRight.column()), roles);
    }
}

void SearchSortModel::setSearch(const QString& text)
{
    const QList<QByteArray> words = searchWords(text);
    // Kept even when the words are the same, so search() returns the text as last typed, extra
    // spaces included.
    m_search = text;
    if (words == m_words)
        return;
    // Every row a longer search finds, the shorter one found too: only those are searched again.
    bool narrowing = !m_words.isEmpty() && !words.isEmpty();
    // Each old word must lie inside some new word: from "ana" to "anas 12" narrows, from "ana 12"
    // to "ana" does not. An empty search on either side searches all.
    for (const QByteArray& old : std::as_const(m_words)) {
        bool inSome = false;
        for (const QByteArray& w : words)
            inSome = inSome || w.contains(old);
        narrowing = narrowing && inSome;
    }
    beginResetModel();
    m_words = words;
    // A new search frees the kept row.
    m_kept = -1;
    applySearch(narrowing);
    fillShown();
    endResetModel();
    Q_EMIT shownChanged();
}

void SearchSortModel::sort(int column, Qt::SortOrder order)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are saved by their source rows, since the sort changes only where each
    // row appears.
    const QModelIndexList before = persistentIndexList();
    QVector<int> sourceRows;
    sourceRows.reserve(before.size());
    for (const QModelIndex& i : before)
        sourceRows.append(sourceRow(i.row()));
    m_sortColumn = column;
    m_sortOrder = order;
    computeOrder();
    fillShown();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int shown = shownRow(sourceRows.at(i));
        // A row the search hides has no place, so its persistent index becomes invalid.
        after.append(shown >= 0 ? index(shown, before.at(i).column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    // The search is not run again; only the order and the shown list change.
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT shownChanged();
}

int SearchSortModel::shownRow(int sourceRow) const
{
    // A row outside the source, -1 included, has no shown row.
    return sourceRow >= 0 && sourceRow < int(m_position.size()) ? m_position[sourceRow] : -1;
}

QModelIndex SearchSortModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= m_shown.size())
        return {};
    return sourceModel()->index(m_shown.at(proxyIndex.row()), proxyIndex.column());
}

QModelIndex SearchSortModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int shown = shownRow(sourceIndex.row());
    return shown >= 0 ? index(shown, sourceIndex.column()) : QModelIndex();
}

QModelIndex SearchSortModel::index(int row, int column, const QModelIndex& parent) const
{
    // The list is flat: any index with a parent, or outside the shown rows and the source's
    // columns, is invalid.
    if (parent.isValid() || row < 0 || column < 0 || row >= m_shown.size() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SearchSortModel::parent(const QModelIndex&) const
{
    return {};
}

int SearchSortModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int SearchSortModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QVariant SearchSortModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
    // Vertical captions number the shown rows from 1, whatever source row each one holds.
    return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
}
