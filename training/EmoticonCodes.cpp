/*
 * Maps indexes and picker points to the chat client's emoticon codes, which are kept as one string
 * where each code starts with "/:". emoticonAt turns a point into a column, a row and then an
 * index, and emoticonCode walks the string mark by mark to cut that code out.
 */
#include "training/EmoticonCodes.h"

namespace sabeli {

const QString &emoticonCodeList() {
    static const QString list = QStringLiteral(
        "/:^_^/:^$^/:Q/:815/:809/:^O^/:081/:087/:086/:H/:012"
        "/:806/:b/:^x^/:814/:^W^/:080/:066/:807/:805/:071/:072"
        "/:065/:804/:813/:818/:015/:084/:801/:811/:?/:077/:083"
        "/:817/:!/:068/:079/:028/:026/:007/:816/:'\"\"/:802/:027"
        "/:(Zz...)/:*&*/:810/:>_</:018/:>O</:020/:044/:819/:085/:812"
        "/:\"/:>M</:>@</:076/:069/:O/:067/:043/:P/:808/:>W<"
        "/:073/:008/:803/:074/:(OK)/:O=O/:036/:039/:045/:046/:048"
        "/:047/:girl/:man/:052/:8*8/:)-(/:lip/:-F/:-W/:Y/:qp"
        "/:$/:%/:(&)/:@/:~B/:U*U/:clock/:R/:C/:plane/:075");
    return list;
}

QString emoticonCode(int index) {
    if (index < 0)
        return QString();
    const QString &list = emoticonCodeList();
    const QString mark = QStringLiteral("/:");
    qsizetype pos = 0;
    // Index n takes n hops to the n-th mark, and searching from pos + 1 skips the mark at pos;
    // index 0 makes no hop and starts at 0.
    for (int i = 0; i < index; ++i) {
        pos = list.indexOf(mark, pos + 1);
        if (pos < 0)
            return QString();
    }
    const qsizetype next = list.indexOf(mark, pos + 1);
    return list.mid(pos, next < 0 ? -1 : next - pos);
}

EmoticonCell emoticonAt(QPoint point) {
    EmoticonCell cell;
    // C++ division truncates toward zero, as the grid's arithmetic does.
    cell.column = (point.x() - kEmoticonOrigin) / kEmoticonCell;
    cell.row = (point.y() - kEmoticonOrigin) / kEmoticonCell;
    // Example: point (45, 70) gives column 1 and row 2, so the index is 1 + 11 * 2 = 23.
    cell.code = emoticonCode(cell.column + kEmoticonColumns * cell.row);
    return cell;
}

} // namespace sabeli
