#pragma once
// Lines of a list that are wider than the list: the whole line shows as the
// tooltip of the line under the mouse, so no line is ever cut for good.
class QListWidget;

namespace sabeli::ui {

// Shows the whole text of a line that does not fit as its tooltip.
void showCutLinesAsTooltips(QListWidget *list);

} // namespace sabeli::ui
