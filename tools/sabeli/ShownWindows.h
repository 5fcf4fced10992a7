#pragma once
// `sabeli --show=NAME`: one window of the program, drawn with the home
// folder's knowledge base, for a look or a screenshot. Each window that can be
// shown alone is one entry of the table; the main window is shown by the
// program's own start-up.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace sabeli {
class AnswerCore;
class IndexBuilder;
class MessageSink;
}

struct ShowContext {
    sabeli::AnswerCore &core;        // the home's knowledge base, open
    sabeli::IndexBuilder &index;     // the home's full-text index
    sabeli::MessageSink &messages;
};

struct ShownWindow {
    QString name;
    QString what;  // one line for the usage
    std::function<std::unique_ptr<QWidget>(ShowContext &)> make;
};

// The name of the main window, which the table leaves to the start-up.
inline const QString kMainWindowName = QStringLiteral("main");

const std::vector<ShownWindow> &shownWindows();

// The known names, main first, for messages.
QStringList shownWindowNames();
