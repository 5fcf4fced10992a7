#pragma once
// The chat client's emoticon codes and the picker's grid: 99 codes, each
// beginning with "/:", shown 11 to a row in 30 x 30-pixel cells from (8, 8).
#include <QPoint>
#include <QString>

namespace sabeli {

// The 99 codes written one after another.
const QString &emoticonCodeList();

inline constexpr int kEmoticonCount = 99;
inline constexpr int kEmoticonColumns = 11;
inline constexpr int kEmoticonCell = 30;
inline constexpr int kEmoticonOrigin = 8;

struct EmoticonCell {
    int row = 0;     // 0-based
    int column = 0;  // 0-based; 11 and beyond continue on the next row
    QString code;    // empty when the point lies past the last code
};

// The cell under a point of the picker's client area: column and row divide
// truncating toward zero, so pixels 0 to 37 are column (row) 0.
EmoticonCell emoticonAt(QPoint point);

// The code of index n (0-based); empty when there is none.
QString emoticonCode(int index);

} // namespace sabeli
