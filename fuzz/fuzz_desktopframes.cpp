// Frames from the stand-in chat client's socket, cut out of a byte stream
// that arrives in pieces, and the window trees they carry.
#include "FuzzSupport.h"

#include "platform/DesktopProtocol.h"
#include "platform/WindowTree.h"

using namespace sabeli;

namespace {

// An accepted tree is whole: every parent known, every child pointing back,
// and its wire form gives the same tree again.
void checkTree(const QJsonObject &frame) {
    WindowTree tree;
    if (!tree.fromJson(frame))
        return;
    FUZZ_CHECK(tree.size() <= WindowTree::kMaxWindows);
    for (const WindowId top : tree.topLevels())
        FUZZ_CHECK(tree.contains(top) && tree.find(top)->parent == kNoWindow);
    const QJsonObject wire = tree.toJson();
    WindowTree again;
    FUZZ_CHECK(again.fromJson(wire));
    FUZZ_CHECK(again.toJson() == wire);
    for (const WindowId top : tree.topLevels()) {
        for (const WindowId child : tree.find(top)->children) {
            const WindowInfo *info = tree.find(child);
            FUZZ_CHECK(info && info->parent == top);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte says how the stream is cut into arrivals.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray stream = fuzzsupport::bytes(data + 1, size - 1);
    FrameReader reader;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.append(stream.mid(at, piece));
        for (;;) {
            QJsonObject frame;
            const FrameReader::Result r = reader.next(frame);
            if (r == FrameReader::Result::NeedMore)
                break;
            if (r == FrameReader::Result::Bad)
                return 0;  // the connection ends here
            if (frame.value(QStringLiteral("ev")).toString() == QLatin1String("tree"))
                checkTree(frame);
            // What is read is written back the same way.
            FrameReader echo;
            echo.append(encodeFrame(frame));
            QJsonObject back;
            FUZZ_CHECK(echo.next(back) == FrameReader::Result::Frame && back == frame);
        }
    }
    return 0;
}
